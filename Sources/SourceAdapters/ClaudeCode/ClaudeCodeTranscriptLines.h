#pragma once
// One line of a Claude Code session transcript turned into messages: a "user" or "assistant" line
// carries a message whose content items (text, thinking, tool use, tool result) each become one
// message when they have visible text. Thinking and tool items are marked as assistant-internal
// activity in the message metadata so the transcript can fold them away. Pure functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactObservations.h"
#include "AppCore/Records.h"
#include "Platform/Json.h"

namespace tolva::ClaudeCodeTranscriptLines {

// The messages of one line object, in item order, with ordinals from `startingOrdinal` on and the
// date `timestamp`; none unless "type" is exactly "user" or "assistant" and "message" is an object.
// The line is consumed (its content items are moved into the messages' raw JSON, never copied).
// Each message's raw JSON is the whole line with the message's "content" holding only its item.
// With `observations`, each message's raw JSON is also handed to them as a value, the message
// being `firstMessageIndex` + its place among the line's messages in its conversation's list.
std::vector<MessageRecord> importedMessages(Json line, std::string_view conversationID,
                                            std::int64_t startingOrdinal, Date timestamp,
                                            FactObservations* observations = nullptr,
                                            std::size_t firstMessageIndex = 0);

// The content value as a list of item objects: a text becomes {"type": "text", "text": …}, an
// object is the only item, an array gives its objects and texts (other elements dropped); anything
// else gives none. The value is consumed.
std::vector<Json> normalizedContentItems(Json content);

// The item's text before trimming, chosen by its lower-cased "type": "thinking" gives its
// "thinking" text, "tool_use" formattedToolUseText, "tool_result" the text of its "content",
// anything else the shared text extraction of the whole item.
std::string displayText(const Json& item);

// A tool use as lines: its name; the input's "description"; "Command: ", "Path: ", "Pattern: ",
// "URL: " lines from the input's "command", "file_path", "path", "pattern", "url" (a "path" line
// that repeats an earlier line is left out); "Caller: " with the caller's type. Without any line,
// the shared text extraction of the whole item.
std::string formattedToolUseText(const Json& item);

// `tool` for tool use and tool result items, else `fallback` (the line's role).
ConversationRole role(const Json& item, ConversationRole fallback);

// {"tolva_internal_activity_kind": "reasoning" | "tool_call" | "tool_result"} for thinking, tool use
// and tool result items; absent for any other item.
std::optional<std::string> metadataJSON(const Json& item);

}  // namespace tolva::ClaudeCodeTranscriptLines
