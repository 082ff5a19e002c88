/*
 * Finds base64 pictures in text and JSON by decoding only the first 16 base64 characters of a
 * candidate and matching the bytes against known file signatures. dataURLRanges finds data URLs,
 * and pictureRanges adds bare base64 runs found in the gaps between them. Its ranges therefore
 * come out sorted and disjoint, which lets textWithoutPayloads splice kPlaceholder in one
 * left-to-right pass. payloadTexts walks a parsed JSON document with an explicit stack and applies
 * the data-URL and whole-text tests to each string.
 */
#include "AppCore/ImagePayloads.h"

#include <cstdint>

#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva::ImagePayloads {
namespace {

constexpr std::string_view kDataImagePrefix = "data:image/";
constexpr std::string_view kBase64Marker = ";base64,";
// Base64 of a picture's first 12 bytes, enough to tell its signature.
constexpr std::size_t kSignatureCharacters = 16;

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isMIMETypeCharacter(char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '+' || c == '-'; }
bool isBase64Digit(char c) { return isAsciiAlphanumeric(c) || c == '+' || c == '/'; }
bool isBase64Character(char c) { return isBase64Digit(c) || c == '='; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The six bits of a base64 digit, or -1.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Whether base64 digits (at least kMinimumBareBase64Characters of them) begin with a picture's
// signature: only their start is decoded.
bool startsWithPicture(std::string_view digits) {
    // A run shorter than the minimum is rejected before any decoding, so short words and
    // identifiers made of base64 letters cost nothing.
    if (digits.size() < kMinimumBareBase64Characters) return false;
    // A run of at least 48 has "=" only in its last two places, so these 16 characters are four
    // full groups that decode to exactly 12 bytes, the most detectedImageMIMEType reads.
    const auto head = decodedBase64Data(digits.substr(0, kSignatureCharacters));
    return head && detectedImageMIMEType(*head);
}

// The end of the run of base64 digits from `at`, with its "=" padding (two at most).
std::size_t base64RunEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && isBase64Digit(text[at])) ++at;
    // Two "=" at most, as decodedBase64Data accepts; a third "=" is left outside the run.
    for (int padding = 0; padding < 2 && at < text.size() && text[at] == '='; ++padding) ++at;
    return at;
}

void appendBarePictures(std::string_view text, std::vector<TextRange>& ranges, std::size_t offset) {
    for (std::size_t at = 0; at < text.size();) {
        // Non-digits are stepped over one at a time; a stray "=" is among them, so a run never
        // starts with padding.
        if (!isBase64Digit(text[at])) {
            ++at;
            continue;
        }
        // Each run is tested once and the scan resumes at its end, which keeps the pass linear;
        // `offset` maps slice positions back to the whole text.
        const std::size_t end = base64RunEnd(text, at);
        if (startsWithPicture(text.substr(at, end - at))) ranges.push_back({offset + at, offset + end});
        at = end;
    }
}

// Every picture payload of the text, in order: data URLs, and bare base64 runs between them.
std::vector<TextRange> pictureRanges(std::string_view text) {
    std::vector<TextRange> ranges;
    std::size_t cursor = 0;
    for (const TextRange& url : dataURLRanges(text)) {
        // The gap before each data URL is searched first, so the ranges stay in text order and
        // never overlap a URL.
        appendBarePictures(text.substr(cursor, url.start - cursor), ranges, cursor);
        ranges.push_back(url);
        cursor = url.end;
    }
    appendBarePictures(text.substr(cursor), ranges, cursor);
    return ranges;
}

}  // namespace

std::optional<std::string> decodedBase64Data(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    // Missing "=" are counted as if appended: for "QUI" padding is 1, so trailingEquals is 1 and
    // digits is 3.
    const std::size_t padding = (4 - payload.size() % 4) % 4;
    const std::size_t length = payload.size() + padding;
    std::size_t trailingEquals = padding;
    for (std::size_t i = payload.size(); i > 0 && payload[i - 1] == '='; --i) ++trailingEquals;
    // A length of the form 4n+1 needs three pads and so always fails here, as does text ending in
    // more than two "=".
    if (trailingEquals > 2) return std::nullopt;

    std::string bytes;
    bytes.reserve(length / 4 * 3);
    std::uint32_t group = 0;
    // trailingEquals is at least padding, so digits never exceeds the payload's length and only
    // real characters are read.
    const std::size_t digits = length - trailingEquals;
    for (std::size_t i = 0; i < digits; ++i) {
        const int value = base64Value(payload[i]);
        if (value < 0) return std::nullopt;  // also an "=" before the end
        group = (group << 6) | static_cast<std::uint32_t>(value);
        // Every fourth digit completes 24 bits, written as three bytes from the high end; each
        // char cast keeps the low eight bits of its shift.
        if (i % 4 == 3) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
        }
    }
    // The last group: two digits give one byte, three give two (the padding bits are not checked).
    if (trailingEquals == 2) {
        bytes += static_cast<char>(group >> 4);
    } else if (trailingEquals == 1) {
        // For "QUI", Q=16, U=20 and I=8 make group 66824; shifting by 10 gives 65 ('A'), and
        // shifting by 2 gives a value whose low byte is 66 ('B'), so the result is "AB".
        bytes += static_cast<char>(group >> 10);
        bytes += static_cast<char>(group >> 2);
    }
    return bytes;
}

std::optional<std::string> detectedImageMIMEType(std::string_view bytes) {
    const auto startsWith = [bytes](std::string_view magic) { return bytes.starts_with(magic); };
    if (startsWith("\x89PNG")) return "image/png";
    if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
    if (startsWith("GIF8")) return "image/gif";
    // The three signatures above need fewer than 12 bytes; the checks below read up to byte 12, so
    // shorter input stops here.
    if (bytes.size() < 12) return std::nullopt;
    if (bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
    // A non-ASCII byte in bytes 4 to 11 rules the format out before "ftyp" and the brand names are
    // searched for there.
    const std::string_view window = bytes.substr(4, 8);
    for (char c : window) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // not ASCII
    }
    if (window.find("ftyp") == std::string_view::npos) return std::nullopt;
    if (window.find("avif") != std::string_view::npos) return "image/avif";
    if (window.find("heic") != std::string_view::npos || window.find("heif") != std::string_view::npos)
        return "image/heic";
    return std::nullopt;
}

std::vector<TextRange> dataURLRanges(std::string_view text) {
    std::vector<TextRange> ranges;
    std::size_t from = 0;
    // The loop stops once fewer characters remain than the prefix holds, so the first byte test
    // never reads past the end.
    while (from + kDataImagePrefix.size() <= text.size()) {
        const std::size_t start = from;
        from = start + 1;
        // OR-ing 0x20 lowers an ASCII letter, so most positions are rejected with one comparison
        // before the full case-insensitive literal check.
        if ((text[start] | 0x20) != 'd' || !text::hasASCIILiteralAt(text, start, kDataImagePrefix)) continue;
        std::size_t at = start + kDataImagePrefix.size();
        const std::size_t typeStart = at;
        while (at < text.size() && isMIMETypeCharacter(text[at])) ++at;
        // `from` already sits one past `start`, so a rejected candidate resumes the scan at the
        // next character.
        if (at == typeStart || !text::hasASCIILiteralAt(text, at, kBase64Marker)) continue;
        at += kBase64Marker.size();
        const std::size_t payloadStart = at;
        while (at < text.size() && isBase64Character(text[at])) ++at;
        if (at == payloadStart) continue;
        ranges.push_back({start, at});
        // After a match the scan resumes past the payload, so ranges never overlap.
        from = at;
    }
    return ranges;
}

bool isBareBase64Picture(std::string_view text) {
    const std::string_view trimmed = text::trimmedView(text);
    if (trimmed.size() < kMinimumBareBase64Characters) return false;
    // The signature's digits, white space between them passed over; prose fails at its first
    // punctuation mark.
    std::string head;
    // The whole text is scanned, not just the head, so one non-base64 character anywhere rejects
    // it.
    for (char c : trimmed) {
        if (isSpace(c)) continue;
        if (!isBase64Character(c)) return false;
        if (head.size() < kSignatureCharacters) head += c;
    }
    const auto bytes = decodedBase64Data(head);
    return bytes && detectedImageMIMEType(*bytes);
}

std::optional<std::string> textWithoutPayloads(std::string_view text) {
    // Under 48 characters no bare run qualifies, and a data URL needs ":", so such text gives
    // absent at once; "hello" never reaches the scans.
    if (text.size() < kMinimumBareBase64Characters && text.find(':') == std::string_view::npos)
        return std::nullopt;
    const std::vector<TextRange> ranges = pictureRanges(text);
    if (ranges.empty()) return std::nullopt;
    std::string result;
    std::size_t cursor = 0;
    for (const TextRange& range : ranges) {
        result.append(text.substr(cursor, range.start - cursor));
        result.append(kPlaceholder);
        cursor = range.end;
    }
    result.append(text.substr(cursor));
    return result;
}

std::vector<std::string> payloadTexts(std::string_view json) {
    std::vector<std::string> payloads;
    // Only a document that holds a picture's marks is parsed.
    if (json.size() < kMinimumBareBase64Characters) return payloads;
    const auto document = parseJsonDocument(json);
    if (!document) return payloads;
    // An explicit stack replaces recursion; the pointers stay valid because `document` outlives
    // the loop.
    std::vector<const Json*> pending{&*document};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            const std::string& text = value->get_ref<const std::string&>();
            const std::vector<TextRange> urls = dataURLRanges(text);
            for (const TextRange& url : urls) payloads.push_back(text.substr(url.start, url.end - url.start));
            // A text holding data URLs gives only those URLs; only a text without any is tested as
            // a whole bare picture.
            if (urls.empty() && isBareBase64Picture(text)) payloads.push_back(text);
        } else if (value->is_structured()) {
            // Pushed last to first, so that they are visited in document order.
            std::vector<const Json*> children;
            for (const Json& child : *value) children.push_back(&child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }
    return payloads;
}

}  // namespace tolva::ImagePayloads
