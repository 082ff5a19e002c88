/*
 * Splits message text into text blocks and decoded image blocks. `blocks` and `imageBlocks` try
 * three shapes in turn: the whole trimmed text as one data URL, data URLs embedded in the text
 * (ranges found by ImagePayloads), and the whole text as a bare base64 blob. Each candidate is
 * decoded by ImagePayloads and then handed to `inlineImage`, so it only becomes a picture when the
 * measurer returns a pixel size. The raw-JSON overload pairs placeholders in the text with
 * payloads from the JSON, and `normalized` tidies the resulting text blocks.
 */
#include "AppUI/Transcript/TranscriptRichContent.h"

#include <cmath>
#include <iterator>

#include "AppUI/Transcript/TranscriptText.h"
#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

using Block = TranscriptRichContentBlock;

// Matched ignoring ASCII case, so "DATA:Image/png,…" also starts a whole-text data URL.
constexpr std::string_view kDataImagePrefix = "data:image/";
constexpr std::size_t kMinimumBareBase64Characters = ImagePayloads::kMinimumBareBase64Characters;

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isBase64Character(char c) { return isAsciiAlphanumeric(c) || c == '+' || c == '/' || c == '='; }

// Every occurrence of `lowerLiteral` removed in one left-to-right pass, ignoring ASCII case.
std::string removingAll(std::string_view text, std::string_view lowerLiteral) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text::hasASCIILiteralAt(text, i, lowerLiteral)) {
            i += lowerLiteral.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

// The text without white space; absent when `allowed` refuses any other character.
template <class Allowed>
std::optional<std::string> withoutWhitespace(std::string_view text, Allowed allowed) {
    std::string compact;
    compact.reserve(text.size());
    // The text is walked by code point, so a multi-byte character is refused whole by the `c >=
    // 0x80` test rather than byte by byte; spaces and newlines are skipped, not copied.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = text::nextCodePoint(text, i);
        if (text::isWhitespaceOrNewline(c)) continue;
        if (c >= 0x80 || !allowed(static_cast<char>(c))) return std::nullopt;
        compact.append(text.substr(start, i - start));
    }
    return compact;
}

// A size as a whole number, the fraction dropped.
std::string wholeNumber(double value) {
    // Casting a non-finite or out-of-range double to long long is undefined, so such values print
    // as "0"; 9.0e18 stays below the long long maximum. For example, 1280.7 becomes "1280".
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return "0";
    return std::to_string(static_cast<long long>(value));
}

// Drops empty text blocks and joins neighbouring text blocks; one empty text block when nothing
// is left.
std::vector<Block> normalized(std::vector<Block> blocks) {
    std::vector<Block> result;
    for (Block& block : blocks) {
        const std::string* text = block.textValue();
        if (!text) {
            result.push_back(std::move(block));
        } else if (!text->empty()) {
            // A text only joins the previous block when that block is text; empty texts were
            // already dropped, so "a", "", "b" becomes "ab", while an image between them keeps
            // them apart.
            std::string* last = result.empty() ? nullptr : std::get_if<std::string>(&result.back().value);
            if (last) {
                *last += *text;
            } else {
                result.push_back(std::move(block));
            }
        }
    }
    if (result.empty()) result.push_back(Block::text(""));
    return result;
}

bool holdsImage(const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
        if (block.imageValue()) return true;
    }
    return false;
}

}  // namespace

// --- TranscriptInlineImage ---

std::string TranscriptInlineImage::formatLabel() const {
    std::string_view type = mimeType;
    std::string_view last;
    std::size_t start = 0;
    // Each pass takes the piece up to the next slash, and the last pass ends with start past the
    // end. "image/png" leaves last = "png", giving "PNG"; "image/" skips its empty tail and gives
    // "IMAGE"; an empty type stays empty.
    while (start <= type.size()) {
        std::size_t slash = type.find('/', start);
        if (slash == std::string_view::npos) slash = type.size();
        if (slash > start) last = type.substr(start, slash - start);
        start = slash + 1;
    }
    return text::uppercased(last.empty() ? type : last);
}

std::string TranscriptInlineImage::dimensionsLabel() const {
    if (!pixelSize) return {};
    return wholeNumber(pixelSize->width) + "\u00D7" + wholeNumber(pixelSize->height);
}

bool TranscriptInlineImage::operator==(const TranscriptInlineImage& other) const {
    // Compares the decoded bytes by content, so two images decoded separately from the same
    // payload are equal even though their shared buffers differ.
    return bytes() == other.bytes() && mimeType == other.mimeType && rawPayload == other.rawPayload &&
           pixelSize == other.pixelSize;
}

// --- TranscriptRichContent ---

TranscriptRichContent::TranscriptRichContent(ImageMeasurer measurer) : measurer_(std::move(measurer)) {}

std::vector<Block> TranscriptRichContent::blocks(std::string_view text) const {
    if (auto withImages = imageBlocks(text)) return std::move(*withImages);
    return {Block::text(std::string(text))};
}

bool TranscriptRichContent::containsRenderableImage(std::string_view text) const {
    return imageBlocks(text).has_value();
}

std::optional<std::vector<Block>> TranscriptRichContent::imageBlocks(std::string_view text) const {
    const std::string_view trimmed = transcript_text::trimmedView(text);
    // Only this whole-URL check uses the trimmed text; if it fails to give a picture, the text
    // still goes through the embedded and bare-blob checks.
    if (text::hasASCIILiteralAt(trimmed, 0, kDataImagePrefix)) {
        if (auto image = imageFromDataURL(trimmed))
            return std::vector<Block>{Block::image(std::move(*image))};
    }
    std::vector<Block> embedded = dataURLBackedBlocks(text);
    // An embedded URL that does not decode stays a text block, but the split is kept only when at
    // least one URL became an image.
    if (holdsImage(embedded)) return normalized(std::move(embedded));
    if (auto image = standaloneBase64Image(text)) return std::vector<Block>{Block::image(std::move(*image))};
    return std::nullopt;
}

std::optional<std::vector<Block>> TranscriptRichContent::imageBlocks(std::string_view text,
                                                                     std::string_view rawJSON) const {
    constexpr std::string_view placeholder = ImagePayloads::kPlaceholder;
    std::size_t at = text.find(placeholder);
    if (at == std::string_view::npos || rawJSON.empty()) return imageBlocks(text);
    const std::vector<std::string> payloads = ImagePayloads::payloadTexts(rawJSON);
    std::vector<Block> blocks;
    std::size_t cursor = 0;
    // A payload that does not read leaves cursor unchanged, so the next search finds the same
    // placeholder again and tries the next payload. The loop ends when either the placeholders or
    // the payloads run out.
    for (std::size_t next = 0; at != std::string_view::npos && next < payloads.size();
         at = text.find(placeholder, cursor)) {
        auto picture = imageBlocks(payloads[next++]);
        if (!picture) continue;  // the placeholder takes the next picture that reads
        // The blank lines that joined the texts around the picture part them from its card already.
        blocks.push_back(
            Block::text(std::string(transcript_text::trimmedView(text.substr(cursor, at - cursor)))));
        std::move(picture->begin(), picture->end(), std::back_inserter(blocks));
        cursor = at + placeholder.size();
    }
    // When no payload gave a picture, the whole text, placeholders included, is scanned as plain
    // text instead.
    if (!holdsImage(blocks)) return imageBlocks(text);
    // The tail after the last placed picture keeps any placeholders that found no picture, as
    // text.
    blocks.push_back(Block::text(std::string(transcript_text::trimmedView(text.substr(cursor)))));
    return normalized(std::move(blocks));
}

std::optional<TranscriptInlineImage> TranscriptRichContent::imageFromDataURL(
    std::string_view candidate) const {
    const std::size_t comma = candidate.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // "data:image/png;base64" loses "data:" and then ";base64", leaving "image/png"; any other
    // parameters stay in the type.
    const std::string type = removingAll(removingAll(candidate.substr(0, comma), "data:"), ";base64");
    // A character outside the alphabet would fail the decoding anyway.
    const auto payload = withoutWhitespace(candidate.substr(comma + 1), isBase64Character);
    // An absent payload (a character outside the base64 alphabet) or bytes that fail to decode
    // both end with no image.
    auto bytes = payload ? ImagePayloads::decodedBase64Data(*payload) : std::nullopt;
    if (!bytes) return std::nullopt;
    return inlineImage(std::move(*bytes), type, candidate);
}

std::vector<Block> TranscriptRichContent::dataURLBackedBlocks(std::string_view text) const {
    const auto ranges = ImagePayloads::dataURLRanges(text);
    // Without ranges the result is one text block, which `holdsImage` rejects, so the caller moves
    // on to the bare-blob check.
    if (ranges.empty()) return {Block::text(std::string(text))};
    std::vector<Block> blocks;
    std::size_t cursor = 0;
    for (const ImagePayloads::TextRange& range : ranges) {
        if (cursor < range.start)
            blocks.push_back(Block::text(std::string(text.substr(cursor, range.start - cursor))));
        const std::string_view url = text.substr(range.start, range.end - range.start);
        if (auto image = imageFromDataURL(url)) {
            blocks.push_back(Block::image(std::move(*image)));
        } else {
            blocks.push_back(Block::text(std::string(url)));
        }
        cursor = range.end;
    }
    if (cursor < text.size()) blocks.push_back(Block::text(std::string(text.substr(cursor))));
    return blocks;
}

std::optional<TranscriptInlineImage> TranscriptRichContent::standaloneBase64Image(
    std::string_view text) const {
    const std::string_view trimmed = transcript_text::trimmedView(text);
    // The byte-size test is cheap and rejects short texts before any scan.
    if (trimmed.size() < kMinimumBareBase64Characters) return std::nullopt;
    // The cheap refusals first: prose fails at its first punctuation mark.
    auto compact = withoutWhitespace(trimmed, isBase64Character);
    if (!compact || compact->empty()) return std::nullopt;
    // A second bound on characters rather than bytes, checked only after the alphabet scan has
    // passed.
    if (!transcript_text::hasMoreCharactersThan(trimmed, kMinimumBareBase64Characters - 1))
        return std::nullopt;
    auto bytes = ImagePayloads::decodedBase64Data(*compact);
    if (!bytes) return std::nullopt;
    // Absent when the bytes match no known signature; `inlineImage` then labels the type "image".
    auto sniffed = ImagePayloads::detectedImageMIMEType(*bytes);
    return inlineImage(std::move(*bytes), std::move(sniffed), trimmed);
}

std::optional<TranscriptInlineImage> TranscriptRichContent::inlineImage(std::string bytes,
                                                                        std::optional<std::string> mimeType,
                                                                        std::string_view rawPayload) const {
    // Without a measurer, or when it cannot read the bytes, nothing counts as a picture, and the
    // caller keeps the text.
    auto size = measurer_ ? measurer_(bytes) : std::nullopt;
    if (!size) return std::nullopt;
    TranscriptInlineImage image;
    // Held in a shared pointer so that copies of the block share one decoded buffer.
    image.data = std::make_shared<const std::string>(std::move(bytes));
    image.mimeType = mimeType ? std::move(*mimeType) : "image";
    image.rawPayload = std::string(rawPayload);
    image.pixelSize = size;
    return image;
}

}  // namespace tolva
