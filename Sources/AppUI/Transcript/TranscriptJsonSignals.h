#pragma once
// What the transcript's display rules read from one message JSON text (its raw source JSON or
// the metadata the adapter attached), gathered in one streaming pass: no document is built, and
// the pass keeps no stack, so nesting depth costs nothing but the cap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// Member values found at any depth, compared after full lower-casing; member names are matched
// ignoring case. Only a text value of an object member counts (array elements do not).
enum class TranscriptJsonMark : std::uint32_t {
    finishToolCalls = 1u << 0,   // "finish": "tool-calls"
    typeToolResult = 1u << 1,    // "type": "function_call_output" | "tool_result"
    typeToolCall = 1u << 2,      // "type": "function_call" | "tool_call" | "tool_use"
    typeReasoning = 1u << 3,     // "type": "reasoning" | "thinking"
    typeHookProgress = 1u << 4,  // "type": "hook_progress"
    nameMcp = 1u << 5,           // "name" | "tool_name" | "toolName" beginning "mcp__"
    hookValue = 1u << 6,         // "hookEvent" | "hookName" with any text
    roleDeveloper = 1u << 7,     // "role": "developer"
    phaseCommentary = 1u << 8,   // "phase": "commentary"
};

struct TranscriptJsonSignals {
    // The text is one object or array, strictly valid, nested at most 512 levels, with valid
    // UTF-8 and finite numbers. Unreadable text has no marks and no marker.
    bool readable = false;
    std::uint32_t marks = 0;
    // The text of the top-level member named exactly "tolva_internal_activity_kind" (the last
    // one when repeated; absent when its value is not text).
    std::optional<std::string> activityKindMarker;

    bool has(TranscriptJsonMark mark) const { return (marks & static_cast<std::uint32_t>(mark)) != 0; }
};

// Linear in the text; never throws.
TranscriptJsonSignals scanTranscriptJson(std::string_view text);

}  // namespace tolva
