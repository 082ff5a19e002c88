#pragma once
// Text and JSON objects recovered from cache files whose container format is not understood
// (browser and application storage). Part of AdapterSupport (include AdapterSupport.h). Pure
// functions, linear in their input.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Json.h"

namespace tolva::RecoveredText {

// Keeps tab, line feed, carriage return and the characters U+0020–U+007E, in order; drops every
// other character and every byte outside ASCII. One function serves text and raw bytes alike: on
// valid UTF-8 dropping non-ASCII characters and dropping non-ASCII bytes are the same thing.
std::string strippedPrintableText(std::string_view textOrBytes);

// Carriage returns become line breaks; in each line runs of spaces and tabs become one space and
// the line is trimmed; blank lines are dropped; the rest are joined with "\n\n".
std::string normalizedRecoveredText(std::string_view text);

// Runs of readable ASCII (letters, digits, white space and . , : ; ! ? - _ / @ # ( ) [ ] { } < > " ')
// of at least `minimumLength` user-perceived characters (CR LF counts once), in order, untrimmed;
// any other character or byte ends a run. At most the first 400 runs.
std::vector<std::string> readableSegments(std::string_view bytes, std::size_t minimumLength);

// Where those runs stand: (offset, length) of each, at most the first `maximumCount`.
std::vector<std::pair<std::size_t, std::size_t>> readableSegmentRanges(std::string_view bytes,
                                                                       std::size_t minimumLength,
                                                                       std::size_t maximumCount = 400);

// The outermost brace-balanced candidates in the text (braces inside JSON strings do not count)
// that parse as JSON objects, in the order they close. A candidate that does not parse is dropped
// with everything nested in it; an object still open at the end is dropped.
std::vector<Json> extractEmbeddedJSONObjects(std::string_view text);

// The same objects handed to `visit` one at a time as they close, so that no more than one is held.
void forEachEmbeddedJSONObject(std::string_view text, const std::function<void(Json& object)>& visit);

}  // namespace tolva::RecoveredText
