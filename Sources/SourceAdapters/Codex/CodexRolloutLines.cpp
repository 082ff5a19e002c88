#include "SourceAdapters/Codex/CodexRolloutLines.h"

#include <algorithm>
#include <array>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva::CodexRolloutLines {

namespace {

// A payload's "type", "role" or "phase": its text, or "" when missing or of another JSON type.
std::string member(const Json& payload, std::string_view key) {
    return jsonString(payload, key).value_or("");
}

std::string normalized(std::string_view value) { return text::lowercased(text::trimmed(value)); }

// The text under the key; none for JSON null, which Codex writes where there is nothing to say
// (the content of a reasoning item whose thoughts it keeps encrypted).
std::string textOf(const Json& payload, std::string_view key) {
    const Json* value = jsonMember(payload, key);
    if (value && value->is_null()) return "";
    return AdapterSupport::extractText(value);
}

// The arguments of a function call as an object: the value itself, or a text holding one.
std::optional<Json> parsedJSONObject(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_object()) return *value;
    if (!value->is_string()) return std::nullopt;
    auto parsed = parseJsonDocument(value->get_ref<const std::string&>());
    if (parsed && parsed->is_object()) return parsed;
    return std::nullopt;
}

// A tool call as lines: its name, then the arguments that say what it did; its arguments text
// alone when there is no such line. `argumentsKey` names the arguments: "arguments" of a function
// call, "input" of a custom tool call (an apply-patch edit gives its patch there).
std::string formattedFunctionCallText(const Json& payload, std::string_view argumentsKey) {
    struct Labelled {
        std::string_view key;
        std::string_view label;
    };
    static constexpr std::array<Labelled, 9> argumentLines = {{
        {"cmd", "Command: "},
        {"command", "Command: "},
        {"description", ""},
        {"path", "Path: "},
        {"file_path", "Path: "},
        {"pattern", "Pattern: "},
        {"query", "Query: "},
        {"url", "URL: "},
        {"justification", "Justification: "},
    }};

    std::vector<std::string> lines;
    if (auto name = jsonString(payload, "name")) {
        std::string trimmedName = text::trimmed(*name);
        if (!trimmedName.empty()) lines.push_back(std::move(trimmedName));
    }
    const Json* arguments = jsonMember(payload, argumentsKey);
    if (auto object = parsedJSONObject(arguments)) {
        for (const Labelled& line : argumentLines) {
            auto value = jsonString(*object, line.key);
            if (!value) continue;
            std::string trimmedValue = text::trimmed(*value);
            if (!trimmedValue.empty()) lines.push_back(std::string(line.label) + trimmedValue);
        }
    }
    if (lines.empty() && arguments && arguments->is_string()) {
        lines.push_back(text::trimmed(arguments->get_ref<const std::string&>()));
    }

    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

// Function calls and the custom tool calls that carry free-form input (apply-patch edits), and
// their outputs: tool activity alike. `type` is lower-cased.
bool isToolCall(std::string_view type) { return type == "function_call" || type == "custom_tool_call"; }
bool isToolOutput(std::string_view type) {
    return type == "function_call_output" || type == "custom_tool_call_output";
}

std::string displayText(const Json& payload) {
    const std::string type = text::lowercased(member(payload, "type"));
    if (type == "message") return textOf(payload, "content");
    if (type == "reasoning") {
        std::string summary = text::trimmed(textOf(payload, "summary"));
        return summary.empty() ? textOf(payload, "content") : summary;
    }
    if (type == "function_call") return formattedFunctionCallText(payload, "arguments");
    if (type == "custom_tool_call") return formattedFunctionCallText(payload, "input");
    if (isToolOutput(type)) return textOf(payload, "output");
    for (const char* key : {"content", "output", "arguments"}) {
        if (payload.contains(key)) return textOf(payload, key);
    }
    return AdapterSupport::extractText(nullptr);
}

// A developer prompt is instructions, as another source's system line is; reasoning is the
// assistant's, as another source's thinking is. Either keeps its activity kind in the metadata.
ConversationRole role(const Json& payload) {
    const std::string type = text::lowercased(member(payload, "type"));
    if (isToolCall(type) || isToolOutput(type)) return ConversationRole::tool;
    if (auto role = enumFromRaw<ConversationRole>(member(payload, "role"))) return *role;
    if (normalized(member(payload, "role")) == "developer") return ConversationRole::system;
    if (normalized(type) == "reasoning") return ConversationRole::assistant;
    return ConversationRole::unknown;
}

// The first `count` code points of valid UTF-8 text. Lower-casing maps each code point on its own
// to at least one code point, so lower-casing this prefix gives a prefix of the lower-cased whole
// text: enough to test the short setup prefixes without lower-casing a long tool output.
std::string_view leadingCodePoints(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    std::size_t seen = 0;
    while (end < text.size()) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if ((byte & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
        ++end;
    }
    return text.substr(0, end);
}

bool beginsWithSetupPrefix(std::string_view messageText) {
    static constexpr std::array<std::string_view, 7> setupPrefixes = {
        "# agents.md instructions", "<environment_context>", "<permissions instructions>", "<app-context>",
        "<collaboration_mode>",     "<skills_instructions>", "<plugins_instructions>"};
    const std::string lowered = text::lowercased(leadingCodePoints(messageText, 32));
    for (std::string_view prefix : setupPrefixes) {
        if (lowered.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

bool isInjectedContext(std::string_view messageText) {
    return beginsWithSetupPrefix(messageText) ||
           text::lowercased(leadingCodePoints(messageText, 32)).starts_with("<user_instructions>");
}

namespace {

const char* internalActivityKind(const Json& payload, std::string_view messageText) {
    const std::string type = normalized(member(payload, "type"));
    const std::string role = normalized(member(payload, "role"));
    if (isToolCall(type)) return TolvaTranscriptMetadata::toolCall;
    if (isToolOutput(type)) return TolvaTranscriptMetadata::toolResult;
    if (role == "developer") return TolvaTranscriptMetadata::developerPrompt;
    if (type == "reasoning") return TolvaTranscriptMetadata::reasoning;
    if (role == "assistant" && normalized(member(payload, "phase")) == "commentary") {
        return TolvaTranscriptMetadata::agentPlanning;
    }
    if (beginsWithSetupPrefix(messageText)) return TolvaTranscriptMetadata::setup;
    return nullptr;
}

std::optional<std::string> transcriptMetadata(const Json& payload, std::string_view messageText) {
    const char* kind = internalActivityKind(payload, messageText);
    if (!kind) return std::nullopt;
    return AdapterSupport::activityMetadataJSON(kind);
}

// Only a line holding the name of an event read here can be one, unless it spells that name with
// \u escapes; every other line is counted but never parsed.
bool mayBeReadEvent(std::string_view line) {
    for (std::string_view name : {"response_item", "turn_context", "session_meta", "token_count", "\\u"}) {
        if (line.find(name) != std::string_view::npos) return true;
    }
    return false;
}

void noteModel(const Json& payload, std::vector<std::string>& models) {
    std::string model = text::trimmed(member(payload, "model"));
    if (!model.empty() && std::find(models.begin(), models.end(), model) == models.end())
        models.push_back(std::move(model));
}

// The running totals of a token count event's payload, when it has them.
const Json* tokenTotals(const Json& payload) {
    const Json* info = jsonMember(payload, "info");
    const Json* totals = info && info->is_object() ? jsonMember(*info, "total_token_usage") : nullptr;
    return totals && totals->is_object() ? totals : nullptr;
}

void noteDate(std::optional<Date> date, Rollout& rollout) {
    if (!date) return;
    if (!rollout.firstDate || *date < *rollout.firstDate) rollout.firstDate = date;
    if (!rollout.lastDate || *date > *rollout.lastDate) rollout.lastDate = date;
}

// Takes in one event of the kinds read, and its date among the rollout's.
void readEvent(const Json& event, const Thread& thread, Rollout& rollout) {
    const Json* payload = jsonMember(event, "payload");
    if (!payload || !payload->is_object()) return;
    const std::string type = member(event, "type");
    const bool tokenCount = type == "event_msg" && member(*payload, "type") == "token_count";
    if (type != "response_item" && type != "session_meta" && type != "turn_context" && !tokenCount) return;
    const std::optional<Date> date = AdapterSupport::carriedDate(jsonMember(event, "timestamp"));
    if (type == "response_item") {
        const auto ordinal = static_cast<std::int64_t>(rollout.messages.size());
        if (auto message = importedMessage(*payload, thread, ordinal, date))
            rollout.messages.push_back(std::move(*message));
    } else if (tokenCount) {
        if (const Json* totals = tokenTotals(*payload)) rollout.tokenUsage = *totals;
    } else {
        noteModel(*payload, rollout.models);
    }
    noteDate(date, rollout);
}

}  // namespace

std::optional<MessageRecord> importedMessage(const Json& payload, const Thread& thread, std::int64_t ordinal,
                                             std::optional<Date> date) {
    std::string messageText = text::trimmed(displayText(payload));
    if (messageText.empty()) return std::nullopt;
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(SourceKind::codex, thread.conversationID, ordinal);
    message.conversationID = thread.conversationID;
    message.sourceMessageID = thread.threadID + ":" + std::to_string(ordinal);
    message.role = role(payload);
    message.createdAt = date.value_or(thread.fallbackDate);
    message.ordinal = ordinal;
    message.contentKind = MessageContentKind::text;
    message.rawJSON = AdapterSupport::jsonString(payload);
    message.metadataJSON = transcriptMetadata(payload, messageText);
    message.text = std::move(messageText);
    return message;
}

std::optional<Rollout> readRollout(const std::filesystem::path& file, const Thread& thread) {
    Rollout rollout;
    const auto summary = JSONLineReader::forEachFileLine(file, [&](std::string_view line) {
        if (!mayBeReadEvent(line)) return true;
        for (const Json& event : JSONLineReader::parseJSONLines(line)) readEvent(event, thread, rollout);
        return true;
    });
    if (!summary) return std::nullopt;
    rollout.eventCount = summary->lines;
    rollout.oversizedLines = summary->oversizedLines;
    return rollout;
}

std::optional<Json> sessionMeta(const std::filesystem::path& file) {
    std::optional<Json> found;
    JSONLineReader::forEachFileLine(file, [&](std::string_view line) {
        for (Json& event : JSONLineReader::parseJSONLines(line)) {
            const auto payload = event.find("payload");
            if (member(event, "type") == "session_meta" && payload != event.end() && payload->is_object())
                found = std::move(*payload);
        }
        return false;
    });
    return found;
}

std::optional<MessageRecord> pendingUserMessage(std::string_view firstUserMessage, const Thread& thread,
                                                Date createdAt,
                                                const std::vector<MessageRecord>& existingMessages) {
    if (firstUserMessage.empty()) return std::nullopt;
    for (const MessageRecord& message : existingMessages) {
        if (message.role == ConversationRole::user) return std::nullopt;
    }
    const Json raw = {{"type", "message"},
                      {"role", "user"},
                      {"source", "thread_metadata"},
                      {"content", Json::array({Json{{"type", "input_text"}, {"text", firstUserMessage}}})}};
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(SourceKind::codex, thread.conversationID, -1);
    message.conversationID = thread.conversationID;
    message.sourceMessageID = thread.threadID + ":pending-user";
    message.role = ConversationRole::user;
    message.text = std::string(firstUserMessage);
    message.createdAt = createdAt;
    message.ordinal = -1;
    message.contentKind = MessageContentKind::text;
    message.rawJSON = AdapterSupport::jsonString(raw);
    return message;
}

}  // namespace tolva::CodexRolloutLines
