#pragma once
// Pictures carried inside message text as base64: a message that is one data URL, data URLs
// embedded in prose (often as Markdown images), or a bare base64 blob. `blocks` splits a message
// text into text blocks and decoded image blocks; the rest of the text stays text, exactly as
// written. Plain C++: whether decoded bytes are a picture, and how large, is asked of an
// ImageMeasurer (the window's reads only the image header, see InlineImageDecoding).
//
// Every scan is linear in the text: the embedded-URL search is a hand-written scanner (no
// backtracking regular expression over multi-megabyte base64).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolva {

struct PixelSize {
    double width = 0;
    double height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Reads the pixel size of image bytes without decoding the picture; absent when the bytes are no
// picture it can read. Must be safe to call from any thread.
using ImageMeasurer = std::function<std::optional<PixelSize>(std::string_view bytes)>;

struct TranscriptInlineImage {
    std::shared_ptr<const std::string> data;  // the decoded bytes, shared by copies of the value
    std::string mimeType;                     // the data URL's declared type, or the sniffed type, or "image"
    std::string rawPayload;                   // the text it was decoded from
    std::optional<PixelSize> pixelSize;

    std::string_view bytes() const { return data ? std::string_view(*data) : std::string_view(); }
    std::size_t byteCount() const { return bytes().size(); }
    // The last non-empty "/" piece of the type, upper-cased: "image/png" → "PNG".
    std::string formatLabel() const;
    // The dimensions as whole numbers, "1280×720"; empty without a size.
    std::string dimensionsLabel() const;
    bool operator==(const TranscriptInlineImage& other) const;
};

struct TranscriptRichContentBlock {
    std::variant<std::string, TranscriptInlineImage> value;

    static TranscriptRichContentBlock text(std::string text) { return {std::move(text)}; }
    static TranscriptRichContentBlock image(TranscriptInlineImage image) { return {std::move(image)}; }
    const std::string* textValue() const { return std::get_if<std::string>(&value); }
    const TranscriptInlineImage* imageValue() const { return std::get_if<TranscriptInlineImage>(&value); }
    bool operator==(const TranscriptRichContentBlock&) const = default;
};

class TranscriptRichContent {
public:
    explicit TranscriptRichContent(ImageMeasurer measurer);

    // The text's blocks in order; never empty. The first of these that yields a picture wins: the
    // whole trimmed text as one data URL; data URLs embedded in the text; the whole trimmed text as
    // one bare base64 blob of 48 characters or more; otherwise one text block holding the text.
    std::vector<TranscriptRichContentBlock> blocks(std::string_view text) const;
    // Whether `blocks` of the text holds an image block.
    bool containsRenderableImage(std::string_view text) const;
    // `blocks` when they hold an image block; absent (and nothing copied) for a text without one,
    // whose blocks are the one text block of the text.
    std::optional<std::vector<TranscriptRichContentBlock>> imageBlocks(std::string_view text) const;

private:
    std::optional<TranscriptInlineImage> imageFromDataURL(std::string_view candidate) const;
    std::vector<TranscriptRichContentBlock> dataURLBackedBlocks(std::string_view text) const;
    std::optional<TranscriptInlineImage> standaloneBase64Image(std::string_view text) const;
    std::optional<TranscriptInlineImage> inlineImage(std::string bytes, std::optional<std::string> mimeType,
                                                     std::string_view rawPayload) const;

    ImageMeasurer measurer_;
};

// The steps below are the splitter's own; they are public for their tests.
namespace TranscriptRichContentSteps {

// Strict standard base64 (RFC 4648, no URL-safe alphabet), after padding the length up to a
// multiple of 4 with "=": any other character, "=" before the end, more than two "=" or an empty
// payload give nothing.
std::optional<std::string> decodedBase64Data(std::string_view payload);

// "image/png", "image/jpeg", "image/gif", "image/webp", "image/avif" or "image/heic" from the
// first 12 bytes; absent for anything else.
std::optional<std::string> detectedImageMIMEType(std::string_view bytes);

// Where "data:image/<type>;base64,<payload>" occurs, left to right and not overlapping: the
// literal parts matched ignoring ASCII case, the type made of [A-Za-z0-9.+-], the payload the
// longest run of [A-Za-z0-9+/=] (no white space, so a payload broken over lines ends at the
// first break). These are the matches of the regular expression
// "data:image/[a-zA-Z0-9.+-]+;base64,[A-Za-z0-9+/=]+" with the case-insensitive option, except
// that only ASCII letters stand for its letters.
struct TextRange {
    std::size_t start;
    std::size_t end;
    bool operator==(const TextRange&) const = default;
};
std::vector<TextRange> dataURLRanges(std::string_view text);

}  // namespace TranscriptRichContentSteps

}  // namespace tolva
