#pragma once
// Text rules shared by the transcript's display code, on slices of message text so that a
// multi-megabyte message is never copied to be measured. Plain C++ over Platform's Unicode rules.
#include <cstddef>
#include <string_view>

namespace tolva::transcript_text {

// The text without leading and trailing white space and newlines (Platform's set), as a slice.
std::string_view trimmedView(std::string_view s);
// The text without leading white space and newlines, as a slice.
std::string_view leadingTrimmedView(std::string_view s);

// A line break is a character that is exactly a line feed: the LF of a CR LF pair belongs to one
// character with the CR and breaks nothing.
bool isLineBreakAt(std::string_view s, std::size_t index);
// Where the text's `n`-th line break (counting from 1) starts, or npos when it has fewer.
std::size_t nthLineBreak(std::string_view s, std::size_t n);
// More than `limit` lines (pieces between line breaks, empty ones included)?
inline bool hasMoreLinesThan(std::string_view s, std::size_t limit) {
    return limit == 0 || nthLineBreak(s, limit) != std::string_view::npos;
}

// More than `limit` user-perceived characters? Costs time in proportion to `limit`, not to the
// text.
bool hasMoreCharactersThan(std::string_view s, std::size_t limit);
// At most `limit` user-perceived characters from the start, as a slice.
std::string_view prefixCharacters(std::string_view s, std::size_t limit);

// The largest index at or below `index` that starts a UTF-8 sequence (or the text's end).
std::size_t codePointBoundaryAtOrBefore(std::string_view s, std::size_t index);

}  // namespace tolva::transcript_text
