#pragma once
// The message-metadata key that marks assistant-internal activity (tool calls and results,
// reasoning, set-up context) so the transcript display can fold it away from the dialogue.
namespace tolva::TolvaTranscriptMetadata {

// Key inside a message's metadataJSON object; its text value is one of the kinds below.
inline constexpr const char* internalActivityKindKey = "tolva_internal_activity_kind";

inline constexpr const char* toolCall = "tool_call";
inline constexpr const char* toolResult = "tool_result";
inline constexpr const char* reasoning = "reasoning";
inline constexpr const char* developerPrompt = "developer_prompt";
inline constexpr const char* agentPlanning = "agent_planning";
inline constexpr const char* setup = "setup";
// Activity of no more particular kind (an editor extension's request and checkpoint records).
inline constexpr const char* genericActivity = "internal_activity";

}  // namespace tolva::TolvaTranscriptMetadata
