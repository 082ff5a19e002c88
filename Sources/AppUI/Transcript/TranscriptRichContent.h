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

#include "AppCore/ImagePayloads.h"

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
    // The same for a message's text with its raw JSON: a text that says a picture stood in its place
    // (ImagePayloads::kPlaceholder) shows the pictures the raw JSON holds there, in order, each
    // placeholder the next picture; placeholders without one stay text, and the texts between the
    // pictures are trimmed. Otherwise imageBlocks(text).
    std::optional<std::vector<TranscriptRichContentBlock>> imageBlocks(std::string_view text,
                                                                       std::string_view rawJSON) const;

private:
    std::optional<TranscriptInlineImage> imageFromDataURL(std::string_view candidate) const;
    std::vector<TranscriptRichContentBlock> dataURLBackedBlocks(std::string_view text) const;
    std::optional<TranscriptInlineImage> standaloneBase64Image(std::string_view text) const;
    std::optional<TranscriptInlineImage> inlineImage(std::string bytes, std::optional<std::string> mimeType,
                                                     std::string_view rawPayload) const;

    ImageMeasurer measurer_;
};

// The steps below are the splitter's own, shared with the import (which keeps pictures' payloads out
// of messages' texts); named here for their tests.
namespace TranscriptRichContentSteps {

using ImagePayloads::dataURLRanges;
using ImagePayloads::decodedBase64Data;
using ImagePayloads::detectedImageMIMEType;
using ImagePayloads::TextRange;

}  // namespace TranscriptRichContentSteps

}  // namespace tolva
