#pragma once
// Pictures the sources keep as base64 (an image block's data, a data URL
// "data:image/png;base64,…") are no text: a payload of megabytes in a message's text would fill the
// library's search index, be found by searches for a run of its letters, and show as a title or a
// preview. A message's text holds kPlaceholder where a picture stood; the picture itself stays in
// the message's raw JSON, where the transcript finds it (payloadTexts). Pure functions; every scan
// is linear in its text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::ImagePayloads {

// What a message's text says in place of a picture.
inline constexpr std::string_view kPlaceholder = "[Image]";

// Bare base64 shorter than this is never taken for a picture.
inline constexpr std::size_t kMinimumBareBase64Characters = 48;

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
// first break).
struct TextRange {
    std::size_t start;
    std::size_t end;
    bool operator==(const TextRange&) const = default;
};
std::vector<TextRange> dataURLRanges(std::string_view text);

// Whether the text, trimmed, is a bare base64 picture: at least kMinimumBareBase64Characters of
// the alphabet (white space between them allowed), whose first bytes are a picture's signature.
bool isBareBase64Picture(std::string_view text);

// The text with each picture payload in it replaced by kPlaceholder: every data URL, and every run
// of base64 characters (with its "=" padding) of at least kMinimumBareBase64Characters whose first
// bytes are a picture's signature. Absent when the text holds none, so that nothing is copied.
std::optional<std::string> textWithoutPayloads(std::string_view text);

// The pictures the text values of a JSON document hold, in document order: each data URL in a
// text, and each text that is a bare base64 picture as a whole. JSON that does not parse (or nests
// too deep) gives none.
std::vector<std::string> payloadTexts(std::string_view json);

}  // namespace tolva::ImagePayloads
