#pragma once
// The transcript's display rules: which messages are the dialogue and which are the assistant's
// internal work (tool calls and results, reasoning, planning, injected set-up and developer
// prompts), and how each run of internal work folds into a labelled group under the visible
// message it leads up to. Plain C++ over the records; no Qt.
//
// Items point into the message list they were built from: keep that list alive and unchanged for
// as long as the items are used.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AppCore/EnumText.h"
#include "AppCore/Kinds.h"
#include "AppCore/Records.h"

namespace tolva {

// What a piece of internal activity is; raw value = the marker the adapters write.
enum class TranscriptInternalActivityKind {
    setup,
    developerPrompt,
    toolCall,
    toolResult,
    reasoning,
    agentPlanning,
    generic
};
template <>
struct EnumText<TranscriptInternalActivityKind> {
    static constexpr std::array<std::string_view, 7> raw = {
        "setup",     "developer_prompt", "tool_call",        "tool_result",
        "reasoning", "agent_planning",   "internal_activity"};
};
// "Setup", "Developer prompt", "Tool call", "Tool result", "Reasoning", "Agent planning",
// "Internal activity".
std::string_view label(TranscriptInternalActivityKind kind);

// Visible, or internal activity of a kind.
struct MessageSemantics {
    std::optional<TranscriptInternalActivityKind> internalKind;

    bool isVisible() const { return !internalKind; }
    static MessageSemantics visible() { return {}; }
    static MessageSemantics internal(TranscriptInternalActivityKind kind) { return {kind}; }
    bool operator==(const MessageSemantics&) const = default;
};

// One hidden message of a group.
struct TranscriptInternalActivityEntry {
    const MessageRecord* message = nullptr;
    TranscriptInternalActivityKind kind = TranscriptInternalActivityKind::generic;
    std::string displayText;

    const std::string& id() const { return message->stableID; }
    bool operator==(const TranscriptInternalActivityEntry& other) const;
};

// A run of internal activity, in transcript order.
struct TranscriptInternalActivityGroup {
    std::vector<TranscriptInternalActivityEntry> entries;

    // "internal-activity:<first id>:<last id>", or "internal-activity:empty" without entries.
    std::string id() const;
    // "1 item", else "<n> items".
    std::string itemCountLabel() const;
    // The first three kinds met, each "<count>x <label>", joined by " | "; empty without entries.
    std::string summaryLabel() const;
    // This group's entries followed by the other's.
    TranscriptInternalActivityGroup merged(const TranscriptInternalActivityGroup& other) const;
    bool operator==(const TranscriptInternalActivityGroup&) const = default;
};

// A message shown as such, with the internal activity folded under it.
struct TranscriptVisibleMessageItem {
    const MessageRecord* message = nullptr;
    std::optional<TranscriptInternalActivityGroup> internalActivityGroup;

    const std::string& id() const { return message->stableID; }
    bool operator==(const TranscriptVisibleMessageItem& other) const;
};

// One row of the transcript: a visible message, or a group that has no visible message to hang
// under (only when the transcript has none).
struct TranscriptDisplayItem {
    std::variant<TranscriptVisibleMessageItem, TranscriptInternalActivityGroup> value;

    std::string id() const;
    const TranscriptVisibleMessageItem* visibleMessage() const {
        return std::get_if<TranscriptVisibleMessageItem>(&value);
    }
    const TranscriptInternalActivityGroup* internalActivityGroup() const {
        return std::get_if<TranscriptInternalActivityGroup>(&value);
    }
    bool operator==(const TranscriptDisplayItem&) const = default;
};

namespace TranscriptDisplayBuilder {

// One item per visible message, in the given order, each carrying the internal activity that led
// up to it; activity before a user message waits for the next visible message that is not the
// user's; activity left over at the end goes under the last visible non-user message, else the
// last visible message, else into one standalone group. One linear pass; pure.
std::vector<TranscriptDisplayItem> buildItems(const std::vector<MessageRecord>& messages,
                                              SourceKind sourceKind);
// The same with the messages' semantics already known (one per message, same order), for callers
// that keep them between builds.
std::vector<TranscriptDisplayItem> buildItems(const std::vector<MessageRecord>& messages,
                                              const std::vector<MessageSemantics>& semantics);

// Classifies one message; first rule wins: the adapter's metadata marker, then the types, roles,
// finishes, phases and tool names found at any depth of its raw and metadata JSON, then set-up
// prompts recognised by their opening, then Codex's own rules. Each JSON text is read in one
// streaming pass without building a document; unreadable JSON (malformed, a scalar, nested deeper
// than 512 levels, invalid UTF-8, an overflowing number) contributes nothing.
MessageSemantics semantics(const MessageRecord& message, SourceKind sourceKind);

// The text shown for an internal entry: the trimmed message text unless it is empty or "<null>";
// else a tool call's tool name or a reasoning entry's summary found in its JSON; else the kind's
// label.
std::string displayText(const MessageRecord& message, TranscriptInternalActivityKind kind);

}  // namespace TranscriptDisplayBuilder

}  // namespace tolva
