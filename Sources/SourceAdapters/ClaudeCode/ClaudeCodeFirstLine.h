#pragma once
// What the first line of a Claude Code transcript says about the transcript's session. Every
// import asks it of every transcript, changed or not, so the common line is answered by one pass
// over its bytes without building a JSON value; a line that pass cannot settle with certainty
// (escapes in the members it reads, a "\u" escape, an exponent, a byte-order mark, deep nesting)
// is parsed whole, so the answer is always the one the full parse gives. Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace tolva::ClaudeCodeFirstLine {

// The top-level "sessionId" text of a line that is wholly one JSON object (parsed as
// parseJsonDocument does) whose top-level "isSidechain" is not true; absent for anything else.
// Of repeated members the last counts, as in the parsed object. Cost: one pass over the line.
std::optional<std::string> sessionID(std::string_view line);

// The same answer from the full parse alone (the reference the single pass must agree with).
std::optional<std::string> sessionIDByParsing(std::string_view line);

}  // namespace tolva::ClaudeCodeFirstLine
