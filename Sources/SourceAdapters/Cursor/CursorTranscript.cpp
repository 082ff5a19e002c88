#include "SourceAdapters/Cursor/CursorTranscript.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva::CursorTranscript {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTitleLimit = 100;

struct ToolInputKey {
    const char* key;
    const char* label;  // nullptr: the value alone, and only text qualifies
};
constexpr std::array<ToolInputKey, 14> kToolInputKeys = {{{"description", nullptr},
                                                          {"explanation", nullptr},
                                                          {"command", "Command: "},
                                                          {"path", "Path: "},
                                                          {"target_directory", "Target: "},
                                                          {"working_directory", "Working directory: "},
                                                          {"file_path", "Path: "},
                                                          {"glob_pattern", "Glob: "},
                                                          {"pattern", "Pattern: "},
                                                          {"query", "Query: "},
                                                          {"search_term", "Search: "},
                                                          {"url", "URL: "},
                                                          {"offset", "Offset: "},
                                                          {"limit", "Limit: "}}};

const Json* member(const Json& object, std::string_view key) {
    return object.is_object() ? jsonMember(object, key) : nullptr;
}

std::optional<std::string> textMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string itemType(const Json& item) { return text::lowercased(textMember(item, "type").value_or("")); }

// The member `key` of a line being read, which its reading may change.
Json* lineMember(Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

// The item list of a content value: a text is one text item, an object the one item, an array its
// objects and texts. Objects are pointed to where they stand; items made of texts are kept in `made`.
std::vector<Json*> contentItems(Json* content, std::deque<Json>& made) {
    auto textItem = [&](const Json& text) {
        return &made.emplace_back(Json{{"type", "text"}, {"text", text}});
    };
    if (!content) return {};
    if (content->is_string()) return {textItem(*content)};
    if (content->is_object()) return {content};
    std::vector<Json*> items;
    if (!content->is_array()) return items;
    for (Json& element : *content) {
        if (element.is_object()) items.push_back(&element);
        if (element.is_string()) items.push_back(textItem(element));
    }
    return items;
}

std::optional<std::string> toolInputValue(const Json& value, bool textOnly) {
    if (value.is_string()) return text::trimmed(value.get_ref<const std::string&>());
    if (textOnly) return std::nullopt;
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) return numbers::shortestText(value.get<double>());
    return std::nullopt;
}

std::string formattedToolUseText(const Json& item) {
    std::vector<std::string> lines;
    if (auto name = textMember(item, "name"); name && !text::isBlank(*name))
        lines.push_back(text::trimmed(*name));
    if (const Json* input = member(item, "input"); input && input->is_object()) {
        for (const ToolInputKey& key : kToolInputKeys) {
            const Json* value = member(*input, key.key);
            auto shown = value ? toolInputValue(*value, key.label == nullptr) : std::nullopt;
            if (shown && !shown->empty()) lines.push_back(std::string(key.label ? key.label : "") + *shown);
        }
    }
    if (lines.empty()) return AdapterSupport::extractText(item);
    std::string joined = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) joined += "\n" + lines[i];
    return joined;
}

std::string displayText(const Json& item) {
    const std::string type = itemType(item);
    if (type == "tool_use") return formattedToolUseText(item);
    if (type == "tool_result") return AdapterSupport::extractText(member(item, "content"));
    if (type == "thinking") return textMember(item, "thinking").value_or("");
    return AdapterSupport::extractText(item);
}

// Writes the object as compact JSON (keys in byte order, as the writer orders them) with the value
// of member `key` left out: `before` receives the text up to that value, `after` the rest. A member
// the object lacks is added in its place in key order.
void writeAround(const Json& object, const std::string& key, std::string& before, std::string& after) {
    std::string* out = &before;
    bool any = false;
    const auto name = [&](const std::string& member) {
        if (any) out->push_back(',');
        appendJsonString(*out, member);
        out->push_back(':');
        any = true;
    };
    out->push_back('{');
    bool placed = false;
    for (const auto& [member, value] : object.items()) {
        if (!placed && member >= key) {
            name(key);
            placed = true;
            out = &after;
            if (member == key) continue;
        }
        name(member);
        *out += writeJsonCompact(value);
    }
    if (!placed) {
        name(key);
        out = &after;
    }
    out->push_back('}');
}

// The raw JSON of each message of a line: the line with its content reduced to the one item. The
// rest of the line is written once, so a line of many items costs its size once rather than once
// an item. Lines come parsed under the depth cap, so every one can be written.
class ItemRawJSON {
public:
    ItemRawJSON(const Json& line, const Json* body) {
        if (body) {
            std::string bodyBefore, bodyAfter;
            writeAround(line, "message", before_, after_);
            writeAround(*body, "content", bodyBefore, bodyAfter);
            before_ += bodyBefore;
            after_.insert(0, bodyAfter);
        } else {
            writeAround(line, "content", before_, after_);
        }
        before_.push_back('[');
        after_.insert(after_.begin(), ']');
    }

    std::string operator()(const Json& item) const {
        const std::string itemText = writeJsonCompact(item);
        std::string text;
        text.reserve(before_.size() + itemText.size() + after_.size());
        text.append(before_).append(itemText).append(after_);
        return text;
    }

private:
    std::string before_, after_;
};

std::optional<std::string> metadataJSON(const std::string& type, ConversationRole lineRole,
                                        bool toolActivity) {
    const char* kind = nullptr;
    if (type == "tool_use") kind = "tool_call";
    if (type == "tool_result") kind = "tool_result";
    if (type == "thinking") kind = "reasoning";
    if (type == "text" && lineRole == ConversationRole::assistant && toolActivity) kind = "agent_planning";
    if (!kind) return std::nullopt;
    return AdapterSupport::jsonString(Json{{TolvaTranscriptMetadata::internalActivityKindKey, kind}});
}

ConversationRole lineRole(const Json& line, const Json* body) {
    auto word = textMember(line, "role");
    if (!word && body) word = textMember(*body, "role");
    return AdapterSupport::roleFrom(word, ConversationRole::assistant);
}

// The line's date: the first present of its date keys decides.
Date lineDate(const Json& line, Date fallback) {
    for (const char* key : {"timestamp", "createdAt", "updatedAt"}) {
        if (const Json* value = member(line, key)) return AdapterSupport::dateFrom(value, fallback);
    }
    return fallback;
}

std::string titleCandidate(const std::vector<MessageRecord>& messages) {
    for (const MessageRecord& message : messages) {
        if (message.role != ConversationRole::user && message.role != ConversationRole::assistant) continue;
        std::string cleaned = cleanedTranscriptTitleCandidate(message.text);
        if (!cleaned.empty()) return text::prefixGraphemes(cleaned, kTitleLimit);
    }
    return text::prefixGraphemes(cleanedTranscriptTitleCandidate(messages.front().text), kTitleLimit);
}

std::string messageIDText(const std::string& conversationID, std::int64_t ordinal) {
    return AdapterSupport::stableMessageID(SourceKind::cursor, conversationID, ordinal);
}

}  // namespace

bool isArchived(const Json& project) {
    for (const char* key : {"isArchived", "archived"}) {
        if (const Json* value = member(project, key); value && value->is_boolean()) return value->get<bool>();
    }
    return false;
}

// Tag pairs are found by plain search rather than by a lazy regular expression, which a prompt of
// many unclosed tags would make quadratic: the first opening tag with a closing tag after it, and
// the first such closing tag, are what the lazy match would take.
std::string cleanedTranscriptTitleCandidate(std::string_view text) {
    constexpr std::string_view kQueryOpen = "<user_query>", kQueryClose = "</user_query>";
    constexpr std::string_view kImagesOpen = "<image_files>", kImagesClose = "</image_files>";
    constexpr std::string_view kImageMarker = "[Image]";
    if (const auto open = text.find(kQueryOpen); open != std::string_view::npos) {
        const auto begin = open + kQueryOpen.size();
        if (const auto close = text.find(kQueryClose, begin); close != std::string_view::npos) {
            std::string query = text::trimmed(text.substr(begin, close - begin));
            if (!query.empty()) return query;
        }
    }
    std::string rest;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find(kImagesOpen, at);
        const auto close =
            open == std::string_view::npos ? open : text.find(kImagesClose, open + kImagesOpen.size());
        if (close == std::string_view::npos) break;
        rest.append(text.substr(at, open - at));
        at = close + kImagesClose.size();
    }
    rest.append(text.substr(std::min(at, text.size())));
    // The markers are left out as the rest is copied once: removing them one by one would move the
    // text after each, which many markers make quadratic.
    std::string cleaned;
    cleaned.reserve(rest.size());
    for (std::size_t from = 0; from < rest.size();) {
        const std::size_t marker = rest.find(kImageMarker, from);
        if (marker == std::string::npos) {
            cleaned.append(rest, from);
            break;
        }
        cleaned.append(rest, from, marker - from);
        from = marker + kImageMarker.size();
    }
    return text::trimmed(cleaned);
}

std::vector<MessageRecord> importedMessages(const Json& line, const std::string& conversationID,
                                            std::int64_t startingOrdinal, Date timestamp) {
    std::vector<MessageRecord> messages;
    Json read = line;
    appendMessages(read, conversationID, startingOrdinal, timestamp, messages);
    return messages;
}

void appendMessages(Json& line, const std::string& conversationID, std::int64_t startingOrdinal,
                    Date timestamp, std::vector<MessageRecord>& messages) {
    Json* body = lineMember(line, "message");
    if (body && !body->is_object()) body = nullptr;
    const ConversationRole role = lineRole(line, body);
    Json* content = body ? lineMember(*body, "content") : nullptr;
    if (!content) content = lineMember(line, "content");
    if (!content) content = lineMember(line, "text");
    std::deque<Json> madeItems;
    const std::vector<Json*> items = contentItems(content, madeItems);
    const bool toolActivity = std::any_of(items.begin(), items.end(), [](const Json* item) {
        const std::string type = itemType(*item);
        return type == "tool_use" || type == "tool_result";
    });
    const auto lineID = textMember(line, "id");
    // Room for the line's messages at once: growing by doubling would hold a line of many items'
    // records twice over while they move.
    if (messages.capacity() - messages.size() < items.size())
        messages.reserve(std::max(messages.size() + items.size(), 2 * messages.capacity()));

    // Written before any item goes: a line whose items stand under "text" keeps them in the rest.
    std::optional<ItemRawJSON> rawJSON;
    if (!items.empty()) rawJSON.emplace(line, body);
    const std::size_t first = messages.size();
    for (std::size_t position = 0; position < items.size(); ++position) {
        // Each item goes once its message is made, so that the line's parsed items and their
        // messages are not all held at once.
        Json& item = *items[position];
        std::string messageText = text::trimmed(displayText(item));
        if (messageText.empty()) {
            item = nullptr;
            continue;
        }
        const std::string type = itemType(item);
        const std::int64_t ordinal = startingOrdinal + static_cast<std::int64_t>(messages.size() - first);
        MessageRecord message;
        message.stableID = messageIDText(conversationID, ordinal);
        message.conversationID = conversationID;
        if (lineID)
            message.sourceMessageID = items.size() > 1 ? *lineID + ":" + std::to_string(position) : *lineID;
        message.role = (type == "tool_use" || type == "tool_result") ? ConversationRole::tool : role;
        message.text = std::move(messageText);
        message.createdAt = timestamp;
        message.ordinal = ordinal;
        message.contentKind = MessageContentKind::text;
        message.rawJSON = (*rawJSON)(item);
        message.metadataJSON = metadataJSON(type, role, toolActivity);
        messages.push_back(std::move(message));
        item = nullptr;
    }
}

std::string transcriptDirectoryName(const std::string& projectPath) {
    const std::string normalized =
        ConversationProjectGrouping::normalizedProjectPath(projectPath).value_or(projectPath);
    std::string name;
    std::size_t start = 0;
    while (start <= normalized.size()) {
        std::size_t end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        if (end > start) {
            if (!name.empty()) name += '-';
            name.append(normalized, start, end - start);
        }
        start = end + 1;
    }
    return name;
}

std::optional<Transcript> projectTranscript(const fs::path& file, const std::string& installationID,
                                            const Maps& maps) {
    auto contents = AdapterSupport::loadTextFile(file);
    if (!contents) return std::nullopt;
    return projectTranscript(file, std::move(*contents), installationID, maps);
}

std::optional<Transcript> projectTranscript(const fs::path& file, std::string contents,
                                            const std::string& installationID, const Maps& maps,
                                            std::size_t* oversizedLines) {
    Transcript transcript;
    const std::string path = file.string();
    std::string name = paths::lastComponent(path);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    transcript.transcriptID = name;
    std::string projectFolder = path;
    for (int i = 0; i < 3; ++i) projectFolder = paths::deletingLastComponent(projectFolder);
    projectFolder = paths::lastComponent(projectFolder);

    const auto membership = maps.localProjectMembership.find(transcript.transcriptID);
    const std::optional<std::string> mappedProjectID =
        membership != maps.localProjectMembership.end() ? std::optional(membership->second) : std::nullopt;
    const Json* project = nullptr;
    if (mappedProjectID) {
        if (auto found = maps.localProjectsByID.find(*mappedProjectID); found != maps.localProjectsByID.end())
            project = &found->second;
    }
    const std::string sourceID = mappedProjectID.value_or(transcript.transcriptID);
    const std::string stableID = AdapterSupport::stableConversationID(SourceKind::cursor, sourceID);

    const files::FileInfo info = files::status(file);
    Date createdAt = files::creationTime(file).value_or(kDistantPast);
    Date updatedAt = info.exists ? info.modificationTime : createdAt;
    const Date defaultLineDate = updatedAt;
    const auto read = JSONLineReader::forEachTextLine(contents, [&](std::string_view text) {
        JSONLineReader::forEachJSONObjectInLine(text, [&](Json& line, std::string_view) {
            const Date date = lineDate(line, defaultLineDate);
            const std::size_t before = transcript.messages.size();
            appendMessages(line, stableID, static_cast<std::int64_t>(before), date, transcript.messages);
            if (transcript.messages.size() == before) return true;
            createdAt = std::min(createdAt, date);
            updatedAt = std::max(updatedAt, date);
            return true;
        });
        return true;
    });
    if (oversizedLines) *oversizedLines = read.oversizedLines;
    if (transcript.messages.empty()) return std::nullopt;
    AdapterSupport::shrinkToFit(transcript.messages);

    ConversationRecord& conversation = transcript.conversation;
    conversation.stableID = stableID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::cursor;
    conversation.sourceConversationID = sourceID;
    conversation.title = AdapterSupport::titleFrom(
        {project ? textMember(*project, "name") : std::nullopt, titleCandidate(transcript.messages)},
        "Cursor Transcript", kTitleLimit);
    conversation.subtitle =
        project ? "Recovered from Cursor transcript" : "Recovered from Cursor local transcript";
    if (project)
        conversation.projectPath = CursorWorkspaceLocations::projectPath(*project, maps.workspaceMap);
    if (!conversation.projectPath) {
        if (auto found = maps.workspacePathsByTranscriptDirectory.find(projectFolder);
            found != maps.workspacePathsByTranscriptDirectory.end())
            conversation.projectPath = found->second;
    }
    conversation.sourceFilePath = path;
    conversation.createdAt = createdAt;
    conversation.updatedAt = updatedAt;
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = project ? isArchived(*project) : false;
    conversation.confidence = 0.98;
    conversation.messageCount = static_cast<std::int64_t>(transcript.messages.size());
    conversation.lastMessagePreview = transcript.messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(
        Json{{"transcriptConversationID", transcript.transcriptID},
             {"mappedProjectID", mappedProjectID ? Json(*mappedProjectID) : Json(nullptr)},
             {"transcriptProjectDirectory", projectFolder}});

    transcript.blob = RawSourceBlob{stableID + ":cursor-transcript",
                                    installationID,
                                    stableID,
                                    "cursor-jsonl",
                                    path,
                                    std::move(contents),
                                    updatedAt};
    return transcript;
}

void reassignStableID(ConversationRecord& conversation, std::vector<MessageRecord>& messages,
                      std::vector<RawSourceBlob>& blobs, const std::string& sourceID) {
    const std::string stableID = AdapterSupport::stableConversationID(SourceKind::cursor, sourceID);
    conversation.stableID = stableID;
    conversation.sourceConversationID = sourceID;
    for (MessageRecord& message : messages) {
        message.conversationID = stableID;
        message.stableID = messageIDText(stableID, message.ordinal);
    }
    for (RawSourceBlob& blob : blobs) {
        blob.id = stableID + ":cursor-transcript";
        blob.conversationID = stableID;
    }
}

}  // namespace tolva::CursorTranscript
