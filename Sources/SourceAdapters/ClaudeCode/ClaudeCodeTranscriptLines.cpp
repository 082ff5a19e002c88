#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"

#include <algorithm>
#include <array>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"

namespace tolva::ClaudeCodeTranscriptLines {

namespace {

enum class ItemKind { thinking, toolUse, toolResult, other };

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

ItemKind itemKind(const Json& item) {
    auto type = jsonString(item, "type");
    if (!type) return ItemKind::other;
    std::string lowered;
    if (isASCII(*type)) {
        lowered = std::move(*type);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    } else {
        lowered = text::lowercased(*type);
    }
    if (lowered == "thinking") return ItemKind::thinking;
    if (lowered == "tool_use") return ItemKind::toolUse;
    if (lowered == "tool_result") return ItemKind::toolResult;
    return ItemKind::other;
}

bool isPlainASCIIByte(char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80;
}

// Trimming without a copy in the usual case of text that starts and ends with a visible ASCII
// character (tool results can be megabytes long).
std::string trimmed(std::string text) {
    if (!text.empty() && isPlainASCIIByte(text.front()) && isPlainASCIIByte(text.back())) return text;
    return text::trimmed(text);
}

Json textItem(Json text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }

ConversationRole lineRole(const Json& message, const std::string& type) {
    const auto roleText = jsonString(message, "role");
    if (auto role = enumFromRaw<ConversationRole>(roleText ? *roleText : type)) return *role;
    return type == "user" ? ConversationRole::user : ConversationRole::assistant;
}

std::optional<std::string> sourceMessageID(const std::optional<std::string>& uuid, std::size_t itemCount,
                                           std::size_t index) {
    if (!uuid) return std::nullopt;
    if (itemCount < 2) return uuid;
    return *uuid + ":" + std::to_string(index);
}

std::optional<std::string> activityMetadata(std::string_view kind) {
    Json object = Json::object();
    object[TolvaTranscriptMetadata::internalActivityKindKey] = kind;
    return AdapterSupport::jsonString(object);
}

}  // namespace

std::vector<Json> normalizedContentItems(Json content) {
    std::vector<Json> items;
    if (content.is_string()) {
        items.push_back(textItem(std::move(content)));
    } else if (content.is_object()) {
        items.push_back(std::move(content));
    } else if (content.is_array()) {
        items.reserve(content.size());
        for (Json& element : content) {
            if (element.is_object()) {
                items.push_back(std::move(element));
            } else if (element.is_string()) {
                items.push_back(textItem(std::move(element)));
            }
        }
    }
    return items;
}

std::string formattedToolUseText(const Json& item) {
    std::vector<std::string> lines;
    const auto addLine = [&](std::string_view prefix, const std::optional<std::string>& value) {
        if (!value || text::isBlank(*value)) return;
        lines.push_back(std::string(prefix) + *value);
    };
    if (auto name = jsonString(item, "name")) addLine("", text::trimmed(*name));

    const Json* input = jsonMember(item, "input");
    if (input && input->is_object()) {
        addLine("", jsonString(*input, "description"));
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> keyed = {{
            {"command", "Command: "},
            {"file_path", "Path: "},
            {"path", "Path: "},
            {"pattern", "Pattern: "},
            {"url", "URL: "},
        }};
        for (const auto& [key, prefix] : keyed) {
            auto value = jsonString(*input, key);
            if (key == "path" && value &&
                std::find(lines.begin(), lines.end(), std::string(prefix) + *value) != lines.end()) {
                continue;
            }
            addLine(prefix, value);
        }
    }
    const Json* caller = jsonMember(item, "caller");
    if (caller && caller->is_object()) {
        if (auto type = jsonString(*caller, "type")) addLine("Caller: ", text::trimmed(*type));
    }

    if (lines.empty()) return AdapterSupport::extractText(item);
    std::string joined;
    for (const auto& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

std::string displayText(const Json& item) {
    switch (itemKind(item)) {
        case ItemKind::thinking:
            return jsonString(item, "thinking").value_or("");
        case ItemKind::toolUse:
            return formattedToolUseText(item);
        case ItemKind::toolResult:
            return AdapterSupport::extractText(jsonMember(item, "content"));
        case ItemKind::other:
            break;
    }
    return AdapterSupport::extractText(item);
}

ConversationRole role(const Json& item, ConversationRole fallback) {
    const ItemKind kind = itemKind(item);
    return kind == ItemKind::toolUse || kind == ItemKind::toolResult ? ConversationRole::tool : fallback;
}

std::optional<std::string> metadataJSON(const Json& item) {
    switch (itemKind(item)) {
        case ItemKind::thinking:
            return activityMetadata("reasoning");
        case ItemKind::toolUse:
            return activityMetadata("tool_call");
        case ItemKind::toolResult:
            return activityMetadata("tool_result");
        case ItemKind::other:
            break;
    }
    return std::nullopt;
}

std::vector<MessageRecord> importedMessages(Json line, std::string_view conversationID,
                                            std::int64_t startingOrdinal, Date timestamp,
                                            FactObservations* observations, std::size_t firstMessageIndex) {
    std::vector<MessageRecord> messages;
    const auto type = jsonString(line, "type");
    if (!type || (*type != "user" && *type != "assistant")) return messages;
    auto messageIt = line.find("message");
    if (messageIt == line.end() || !messageIt->is_object()) return messages;
    Json& message = *messageIt;

    const ConversationRole fallbackRole = lineRole(message, *type);
    const auto uuid = jsonString(line, "uuid");
    auto contentIt = message.find("content");
    std::vector<Json> items =
        contentIt == message.end() ? std::vector<Json>{} : normalizedContentItems(std::move(*contentIt));

    for (std::size_t index = 0; index < items.size(); ++index) {
        Json& item = items[index];
        std::string text = trimmed(displayText(item));
        if (text.empty()) continue;

        MessageRecord record;
        record.ordinal = startingOrdinal + static_cast<std::int64_t>(messages.size());
        record.stableID = AdapterSupport::stableMessageID(SourceKind::claude, conversationID, record.ordinal);
        record.conversationID = std::string(conversationID);
        record.sourceMessageID = sourceMessageID(uuid, items.size(), index);
        record.role = role(item, fallbackRole);
        record.text = std::move(text);
        record.createdAt = timestamp;
        record.contentKind = MessageContentKind::text;
        record.metadataJSON = metadataJSON(item);
        // The line itself is the copy: its content is swapped for this one item while it is written.
        Json single = Json::array();
        single.push_back(std::move(item));
        message["content"] = std::move(single);
        record.rawJSON = AdapterSupport::jsonString(line);
        // The line as it stands is what the raw JSON parses back to. The activity metadata gives no
        // fact (no key or value of it is one a collector looks for), so it is not walked.
        if (observations && record.rawJSON)
            observations->addMessageJson(firstMessageIndex + messages.size(), line);
        messages.push_back(std::move(record));
    }
    return messages;
}

}  // namespace tolva::ClaudeCodeTranscriptLines
