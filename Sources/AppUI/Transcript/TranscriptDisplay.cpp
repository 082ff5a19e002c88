#include "AppUI/Transcript/TranscriptDisplay.h"

#include <array>
#include <initializer_list>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "AppUI/Transcript/TranscriptJsonSignals.h"
#include "AppUI/Transcript/TranscriptText.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

using Kind = TranscriptInternalActivityKind;
using Mark = TranscriptJsonMark;

TranscriptJsonSignals signalsOf(const std::optional<std::string>& json) {
    return json ? scanTranscriptJson(*json) : TranscriptJsonSignals{};
}

// Set-up context that tools inject as if the user had written it.
bool beginsWithSetupMarker(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kMarkers = {
        "# agents.md instructions", "<environment_context>", "<permissions instructions>", "<app-context>",
        "<collaboration_mode>",     "<skills_instructions>", "<plugins_instructions>"};
    // Only the opening matters: lower-case no more than the longest marker can span.
    const std::string_view opening = transcript_text::leadingTrimmedView(text);
    const std::size_t cut = transcript_text::codePointBoundaryAtOrBefore(opening, 4 * 26);
    const std::string lower = text::lowercased(opening.substr(0, cut));
    for (std::string_view marker : kMarkers) {
        if (std::string_view(lower).starts_with(marker)) return true;
    }
    return false;
}

// --- Display text: a rare fallback, read from a document (the parser caps its depth, so these
// walks recurse at most 512 levels). ---

std::optional<std::string> nonEmptyTrimmed(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string trimmed = text::trimmed(value.get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> firstNonEmptyString(const Json& value,
                                               std::initializer_list<std::string_view> keys) {
    if (value.is_object()) {
        for (std::string_view key : keys) {
            if (const Json* member = jsonMember(value, key)) {
                if (auto text = nonEmptyTrimmed(*member)) return text;
            }
        }
    }
    if (value.is_object() || value.is_array()) {
        for (const Json& element : value) {
            if (auto found = firstNonEmptyString(element, keys)) return found;
        }
    }
    return std::nullopt;
}

bool isSummaryTextType(const Json& object) {
    const Json* type = jsonMember(object, "type");
    return type && type->is_string() &&
           text::lowercased(type->get_ref<const std::string&>()) == "summary_text";
}

std::optional<std::string> firstNonEmptySummaryText(const Json& value) {
    if (value.is_object() && !value.empty() && isSummaryTextType(value)) {
        if (const Json* member = jsonMember(value, "text")) {
            if (auto text = nonEmptyTrimmed(*member)) return text;
        }
    }
    if (value.is_object() || value.is_array()) {
        for (const Json& element : value) {
            if (auto found = firstNonEmptySummaryText(element)) return found;
        }
    }
    return std::nullopt;
}

template <class Find>
std::optional<std::string> firstInMessageJson(const MessageRecord& message, Find find) {
    for (const auto* json : {&message.rawJSON, &message.metadataJSON}) {
        if (!*json) continue;
        if (auto document = parseJsonDocument(**json)) {
            if (auto found = find(*document)) return found;
        }
    }
    return std::nullopt;
}

// --- Building ---

class ItemBuilder {
public:
    void add(const MessageRecord& message, const MessageSemantics& semantics) {
        if (semantics.internalKind) {
            const Kind kind = *semantics.internalKind;
            pending_.push_back({&message, kind, TranscriptDisplayBuilder::displayText(message, kind)});
        } else if (message.role != ConversationRole::user) {
            items_.push_back({TranscriptVisibleMessageItem{&message, drainPending()}});
        } else {
            // The activity before a user message waits for the next answer.
            items_.push_back({TranscriptVisibleMessageItem{&message, std::nullopt}});
        }
    }

    std::vector<TranscriptDisplayItem> finish() {
        attachLeftovers();
        return std::move(items_);
    }

private:
    std::optional<TranscriptInternalActivityGroup> drainPending() {
        if (pending_.empty()) return std::nullopt;
        TranscriptInternalActivityGroup group{std::move(pending_)};
        pending_.clear();
        return group;
    }

    void attachLeftovers() {
        std::optional<TranscriptInternalActivityGroup> group = drainPending();
        if (!group) return;
        TranscriptVisibleMessageItem* target = lastVisible(/*nonUserOnly=*/true);
        if (!target) target = lastVisible(/*nonUserOnly=*/false);
        if (!target) {
            items_.push_back({std::move(*group)});
            return;
        }
        target->internalActivityGroup =
            target->internalActivityGroup ? target->internalActivityGroup->merged(*group) : std::move(*group);
    }

    TranscriptVisibleMessageItem* lastVisible(bool nonUserOnly) {
        for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
            auto* visible = std::get_if<TranscriptVisibleMessageItem>(&it->value);
            if (visible && (!nonUserOnly || visible->message->role != ConversationRole::user)) return visible;
        }
        return nullptr;
    }

    std::vector<TranscriptDisplayItem> items_;
    std::vector<TranscriptInternalActivityEntry> pending_;
};

}  // namespace

std::string_view label(TranscriptInternalActivityKind kind) {
    static constexpr std::array<std::string_view, 7> kLabels = {
        "Setup",     "Developer prompt", "Tool call",        "Tool result",
        "Reasoning", "Agent planning",   "Internal activity"};
    return kLabels[static_cast<std::size_t>(kind)];
}

bool TranscriptInternalActivityEntry::operator==(const TranscriptInternalActivityEntry& other) const {
    return *message == *other.message && kind == other.kind && displayText == other.displayText;
}

bool TranscriptVisibleMessageItem::operator==(const TranscriptVisibleMessageItem& other) const {
    return *message == *other.message && internalActivityGroup == other.internalActivityGroup;
}

std::string TranscriptInternalActivityGroup::id() const {
    if (entries.empty()) return "internal-activity:empty";
    return "internal-activity:" + entries.front().id() + ":" + entries.back().id();
}

std::string TranscriptInternalActivityGroup::itemCountLabel() const {
    return entries.size() == 1 ? "1 item" : std::to_string(entries.size()) + " items";
}

std::string TranscriptInternalActivityGroup::summaryLabel() const {
    constexpr std::size_t kShownKinds = 3;
    std::array<std::size_t, 7> counts{};
    std::vector<Kind> order;
    for (const auto& entry : entries) {
        if (counts[static_cast<std::size_t>(entry.kind)]++ == 0) order.push_back(entry.kind);
    }
    std::string summary;
    for (std::size_t i = 0; i < order.size() && i < kShownKinds; ++i) {
        if (i > 0) summary += " | ";
        summary +=
            std::to_string(counts[static_cast<std::size_t>(order[i])]) + "x " + std::string(label(order[i]));
    }
    return summary;
}

TranscriptInternalActivityGroup TranscriptInternalActivityGroup::merged(
    const TranscriptInternalActivityGroup& other) const {
    TranscriptInternalActivityGroup group{entries};
    group.entries.insert(group.entries.end(), other.entries.begin(), other.entries.end());
    return group;
}

std::string TranscriptDisplayItem::id() const {
    if (const auto* visible = visibleMessage()) return visible->id();
    return internalActivityGroup()->id();
}

namespace TranscriptDisplayBuilder {

std::vector<TranscriptDisplayItem> buildItems(const std::vector<MessageRecord>& messages,
                                              SourceKind sourceKind) {
    ItemBuilder builder;
    for (const auto& message : messages) builder.add(message, semantics(message, sourceKind));
    return builder.finish();
}

std::vector<TranscriptDisplayItem> buildItems(const std::vector<MessageRecord>& messages,
                                              const std::vector<MessageSemantics>& semantics) {
    ItemBuilder builder;
    for (std::size_t i = 0; i < messages.size(); ++i) builder.add(messages[i], semantics.at(i));
    return builder.finish();
}

MessageSemantics semantics(const MessageRecord& message, SourceKind sourceKind) {
    const TranscriptJsonSignals metadata = signalsOf(message.metadataJSON);
    if (metadata.activityKindMarker) {
        if (auto kind = enumFromRaw<Kind>(*metadata.activityKindMarker))
            return MessageSemantics::internal(*kind);
    }
    const TranscriptJsonSignals raw = signalsOf(message.rawJSON);
    // Hook values count from the metadata only.
    const std::uint32_t marks = (raw.marks & ~static_cast<std::uint32_t>(Mark::hookValue)) | metadata.marks;
    const auto has = [marks](Mark mark) { return (marks & static_cast<std::uint32_t>(mark)) != 0; };

    if (has(Mark::finishToolCalls)) return MessageSemantics::internal(Kind::agentPlanning);
    if (has(Mark::typeToolResult)) return MessageSemantics::internal(Kind::toolResult);
    if (has(Mark::typeToolCall)) return MessageSemantics::internal(Kind::toolCall);
    if (has(Mark::typeReasoning)) return MessageSemantics::internal(Kind::reasoning);
    if (has(Mark::typeHookProgress) || has(Mark::nameMcp) || has(Mark::hookValue))
        return MessageSemantics::internal(Kind::toolCall);
    if (has(Mark::roleDeveloper)) return MessageSemantics::internal(Kind::developerPrompt);
    if (message.role == ConversationRole::tool) return MessageSemantics::internal(Kind::toolCall);
    if (beginsWithSetupMarker(message.text)) return MessageSemantics::internal(Kind::setup);
    if (sourceKind == SourceKind::codex) {
        if (message.role == ConversationRole::assistant && has(Mark::phaseCommentary))
            return MessageSemantics::internal(Kind::agentPlanning);
        if (message.role == ConversationRole::unknown) return MessageSemantics::internal(Kind::setup);
    }
    return MessageSemantics::visible();
}

std::string displayText(const MessageRecord& message, TranscriptInternalActivityKind kind) {
    const std::string_view trimmed = transcript_text::trimmedView(message.text);
    if (!trimmed.empty() && trimmed != "<null>") return std::string(trimmed);
    std::optional<std::string> found;
    if (kind == Kind::toolCall) {
        found = firstInMessageJson(message, [](const Json& json) {
            return firstNonEmptyString(json, {"name", "tool_name", "toolName"});
        });
    } else if (kind == Kind::reasoning) {
        found = firstInMessageJson(message, [](const Json& json) { return firstNonEmptySummaryText(json); });
    }
    return found ? std::move(*found) : std::string(label(kind));
}

}  // namespace TranscriptDisplayBuilder

}  // namespace tolva
