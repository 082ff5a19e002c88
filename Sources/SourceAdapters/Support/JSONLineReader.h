#pragma once
// Line-delimited JSON, from text in memory or streamed from a file of any size. Part of
// AdapterSupport (include AdapterSupport.h).
//
// Lines end at line feed, carriage return (CR LF is one break), vertical tab or form feed; empty
// lines are dropped and lines are not trimmed. A line that does not parse as a JSON object as a
// whole but holds U+0085, U+2028 or U+2029 is also tried piece by piece between those characters,
// so objects separated by them are found while objects whose strings contain them are not lost.
// Lines longer than the cap are skipped without being held in memory.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace tolva::JSONLineReader {

// The longest line handed to a visitor or parsed; longer lines are skipped.
inline constexpr std::size_t kMaximumJSONLineBytes = std::size_t{64} << 20;

// What a streamed read saw.
struct LineReadSummary {
    std::size_t lines = 0;           // non-empty lines handed to the visitor
    std::size_t oversizedLines = 0;  // lines skipped for exceeding the cap
    bool stoppedEarly = false;       // the visitor asked to stop
};

// Visits each non-empty line of the text, in order; `visit` returns false to stop.
LineReadSummary forEachTextLine(std::string_view text,
                                const std::function<bool(std::string_view line)>& visit,
                                std::size_t maximumLineBytes = kMaximumJSONLineBytes);

// The same over a regular file, read in chunks with memory bounded by the line cap (a FIFO or
// device is refused, never waited on). A last line without a line end is visited too. Absent when
// the file cannot be opened or is not a regular file; a read error part-way ends the read with the
// lines seen so far. The line views are valid only during the call of `visit`.
std::optional<LineReadSummary> forEachFileLine(const std::filesystem::path& file,
                                               const std::function<bool(std::string_view line)>& visit,
                                               std::size_t maximumLineBytes = kMaximumJSONLineBytes);

// Visits each line of the file that parses as a JSON object (depth and UTF-8 rules of
// parseJsonDocument), with the object and its line text; other lines are skipped silently.
// `visit` may move from the object and returns false to stop. Absent as for forEachFileLine.
std::optional<LineReadSummary> forEachJSONObjectLine(
    const std::filesystem::path& file, const std::function<bool(Json& object, std::string_view line)>& visit,
    std::size_t maximumLineBytes = kMaximumJSONLineBytes);

// Visits the JSON objects of one line as the readers above find them: the whole line, else (when it
// holds U+0085, U+2028 or U+2029) each piece between those characters. Returns false once `visit`
// asked to stop. For callers that walk lines themselves (forEachTextLine, forEachFileLine) and need each
// line's place.
bool forEachJSONObjectInLine(std::string_view line,
                             const std::function<bool(Json& object, std::string_view line)>& visit);

// Does the line hold U+0085, U+2028 or U+2029? forEachJSONObjectInLine tries such a line piece by
// piece, and the lines of a stored copy break there too.
bool holdsUnicodeLineEnd(std::string_view line);

// The text cut into slices of whole lines, each of at least `sliceBytes` but the last, for parts
// read side by side: a slice ends right after a line feed, where a line ends whatever came before.
std::vector<std::string_view> wholeLineSlices(std::string_view text, std::size_t sliceBytes);

// The lines of the text that parse as JSON objects, in order; arrays, scalars and broken lines are
// skipped silently. Holds every parsed object at once: prefer forEachJSONObjectLine for big files.
std::vector<Json> parseJSONLines(std::string_view text);

}  // namespace tolva::JSONLineReader
