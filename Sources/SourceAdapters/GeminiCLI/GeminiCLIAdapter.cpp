#include "SourceAdapters/GeminiCLI/GeminiCLIAdapter.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdapters/Support/TokenFigures.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

ConversationRole messageRole(const std::optional<std::string>& type) {
    if (!type) return ConversationRole::assistant;
    if (*type == "user") return ConversationRole::user;
    if (*type == "info" || *type == "warning" || *type == "error") return ConversationRole::system;
    return ConversationRole::assistant;
}

std::optional<Date> isoDate(const Json& object, std::string_view key) {
    return AdapterSupport::dateFromISO8601(jsonString(object, key));
}

Json valueOrNull(const Json& object, std::string_view key) {
    const Json* value = jsonMember(object, key);
    return value ? *value : Json(nullptr);
}

// The first element of "directories" when it is a non-empty array of texts.
std::optional<std::string> firstDirectory(const Json& session) {
    const Json* directories = jsonMember(session, "directories");
    if (!directories || !directories->is_array() || directories->empty()) return std::nullopt;
    for (const Json& directory : *directories) {
        if (!directory.is_string()) return std::nullopt;
    }
    return directories->front().get<std::string>();
}

bool isChatLog(const fs::path& file) { return paths::extension(file.string()) == "jsonl"; }

// "chats" folders at most three folders below "tmp", and every "*.json" or "*.jsonl" file below each
// of them, each file once.
std::vector<fs::path> sessionFiles(const fs::path& tmpFolder) {
    using FileScanner::UnlistableFolders;
    std::vector<fs::path> found;
    std::set<std::string> seen;
    const auto chatFolders = FileScanner::recursiveDirectories(
        tmpFolder, 3, [](const fs::path& folder) { return paths::lastComponent(folder.string()) == "chats"; },
        UnlistableFolders::fail);
    for (const auto& chats : chatFolders) {
        for (auto& file : FileScanner::recursiveFiles(
                 chats,
                 [](const fs::path& path) {
                     return paths::extension(path.string()) == "json" || isChatLog(path);
                 },
                 UnlistableFolders::fail)) {
            if (seen.insert(file.string()).second) found.push_back(std::move(file));
        }
    }
    return found;
}

// Resuming a session kept in the whole-file form makes Gemini CLI copy it into a log of the same name
// ending in "l" and carry on there, leaving the old file behind: the log holds everything the old
// file did and more, and reading both would pair up different messages under one ordinal.
bool isSupersededByLog(const fs::path& file, const std::set<std::string>& listed) {
    return !isChatLog(file) && listed.count(file.string() + "l") > 0;
}

// A chat log folds into the whole-file form: the header (the first line) and "$set" lines give the
// session's fields, later ones over earlier ones; message lines (those with an "id" text) replace an
// earlier line of the same id in its place or else come last; "$rewindTo" drops the named message
// and every later one (a name it does not know drops nothing). An update's "messages" list is the
// model's rewritten context (after compression or masking) and may leave out what was said, so once
// there are message lines the messages are theirs. Absent when no line is a JSON object.
std::optional<Json> sessionFromChatLog(std::string_view text) {
    Json header = Json::object();
    std::vector<Json> messages;
    // Each message's id by position, so that a rewind forgets exactly the ids it drops: every
    // message is forgotten at most once, and a log of many rewinds costs no more than its lines.
    std::vector<std::string> idAt;
    std::unordered_map<std::string, std::size_t> positions;
    bool sawObject = false;
    bool sawMessage = false;
    JSONLineReader::forEachTextLine(text, [&](std::string_view line) {
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& record, std::string_view) {
            sawObject = true;
            if (auto rewindTo = jsonString(record, "$rewindTo")) {
                const auto found = positions.find(*rewindTo);
                if (found == positions.end()) return true;
                const std::size_t keep = found->second;
                for (std::size_t i = keep; i < idAt.size(); ++i) positions.erase(idAt[i]);
                idAt.resize(keep);
                messages.resize(keep);
            } else if (auto id = jsonString(record, "id")) {
                sawMessage = true;
                const auto [entry, isNew] = positions.try_emplace(*id, messages.size());
                if (isNew) {
                    messages.push_back(std::move(record));
                    idAt.push_back(std::move(*id));
                } else {
                    messages[entry->second] = std::move(record);
                }
            } else if (const Json* update = jsonMember(record, "$set"); update && update->is_object()) {
                header.update(*update);
            } else {
                header.update(record);
            }
            return true;
        });
    });
    if (!sawObject) return std::nullopt;
    if (sawMessage) header["messages"] = Json(std::move(messages));
    return header;
}

// The session a file holds in either form; absent when it is no JSON object (respectively holds
// none).
std::optional<Json> sessionFromFile(const fs::path& file, const std::string& bytes) {
    if (isChatLog(file)) return sessionFromChatLog(bytes);
    auto session = parseJsonDocument(bytes);
    if (!session || !session->is_object()) return std::nullopt;
    return session;
}

// The tool calls of a reply, each as the transcript shows a tool call (its name, then the
// arguments that say what it did), separated by blank lines; "" when it made none.
std::string toolCallsText(const Json& message) {
    const Json* calls = jsonMember(message, "toolCalls");
    if (!calls || !calls->is_array()) return "";
    std::string joined;
    for (const Json& call : *calls) {
        if (!call.is_object()) continue;
        Json use{{"name", jsonString(call, "name").value_or("")}};
        if (const Json* arguments = jsonMember(call, "args"); arguments && arguments->is_object())
            use["input"] = *arguments;
        const std::string text = text::trimmed(ClaudeCodeTranscriptLines::formattedToolUseText(use));
        if (text.empty()) continue;
        if (!joined.empty()) joined += "\n\n";
        joined += text;
    }
    return joined;
}

// What a turn that hands tools' answers back to the model holds (parts that are all
// "functionResponse"), each as the tool's name and its output; nothing for any other content. Gemini
// CLI records such turns as the user's, but nobody typed them.
std::optional<std::string> functionResponsesText(const Json* content) {
    if (!content || !content->is_array() || content->empty()) return std::nullopt;
    std::string joined;
    for (const Json& part : *content) {
        const Json* response = part.is_object() ? jsonMember(part, "functionResponse") : nullptr;
        if (!response || !response->is_object()) return std::nullopt;
        std::string text = jsonString(*response, "name").value_or("");
        const Json* answer = jsonMember(*response, "response");
        const Json* output = answer && answer->is_object() ? jsonMember(*answer, "output") : nullptr;
        if (const Json* shown = output ? output : answer) {
            const std::string outputText = shown->is_string()
                                               ? shown->get<std::string>()
                                               : AdapterSupport::jsonString(*shown).value_or("");
            text += (text.empty() ? "" : "\n") + text::trimmed(outputText);
        }
        if (!joined.empty()) joined += "\n\n";
        joined += text::trimmed(text);
    }
    return joined;
}

// A message's metadata: the activity kind of a reply that only called tools, and the usage Gemini
// CLI records on a reply under the names the usage figures read. Its thoughts are output the model
// generated, as other tools count reasoning in their output; cached input is part of the input.
std::optional<std::string> messageMetadata(const Json& message, const char* activityKind) {
    Json metadata = Json::object();
    if (activityKind) metadata[TolvaTranscriptMetadata::internalActivityKindKey] = activityKind;
    const Json* tokens = jsonMember(message, "tokens");
    TokenFigures::add(metadata, "input_tokens", tokens, {"input"});
    TokenFigures::add(metadata, "output_tokens", tokens, {"output", "thoughts"});
    TokenFigures::add(metadata, "total_tokens", tokens, {"total"});
    TokenFigures::add(metadata, "cached_input_tokens", tokens, {"cached"});
    if (metadata.empty()) return std::nullopt;
    return AdapterSupport::jsonString(metadata);
}

// The earliest and latest dates the session's messages carry; nothing when none carries one.
std::optional<std::pair<Date, Date>> messageDates(const Json& session) {
    std::optional<std::pair<Date, Date>> range;
    const Json* list = jsonMember(session, "messages");
    if (!list || !list->is_array()) return range;
    for (const Json& element : *list) {
        const auto date = element.is_object() ? isoDate(element, "timestamp") : std::nullopt;
        if (!date) continue;
        if (!range) range.emplace(*date, *date);
        range->first = std::min(range->first, *date);
        range->second = std::max(range->second, *date);
    }
    return range;
}

std::vector<MessageRecord> sessionMessages(const Json& session, const std::string& conversationID,
                                           Date fallbackDate) {
    std::vector<MessageRecord> messages;
    const Json* list = jsonMember(session, "messages");
    if (!list || !list->is_array()) return messages;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const Json& element = (*list)[index];
        if (!element.is_object()) continue;
        // A present "displayContent" wins whatever it holds, even when it gives no text.
        const Json* content = jsonMember(element, "displayContent");
        if (!content) content = jsonMember(element, "content");
        const auto responses = functionResponsesText(content);
        std::string text = responses ? *responses : text::trimmed(AdapterSupport::extractText(content));
        // Tools' answers, and a reply that only called tools, are activity: the calls stand as the
        // reply's text.
        const char* activityKind = responses ? TolvaTranscriptMetadata::toolResult : nullptr;
        if (text.empty()) {
            text = toolCallsText(element);
            activityKind = TolvaTranscriptMetadata::toolCall;
        }
        if (text.empty()) continue;

        MessageRecord message;
        message.ordinal = static_cast<std::int64_t>(index);
        message.stableID =
            AdapterSupport::stableMessageID(SourceKind::gemini, conversationID, message.ordinal);
        message.conversationID = conversationID;
        message.sourceMessageID = jsonString(element, "id");
        message.role = responses ? ConversationRole::tool : messageRole(jsonString(element, "type"));
        message.text = std::move(text);
        message.createdAt = isoDate(element, "timestamp").value_or(fallbackDate);
        message.contentKind = MessageContentKind::text;
        message.rawJSON = AdapterSupport::jsonString(element);
        message.metadataJSON = messageMetadata(element, activityKind);
        messages.push_back(std::move(message));
    }
    return messages;
}

constexpr std::string_view kKeptFilePrefix = "gemini-file-unreadable-";

// The conversation, messages and blob of one session file; nothing when it holds no JSON object.
// A file that cannot be read, or whole-file JSON that does not parse (cut short while Gemini CLI
// rewrites it), keeps what it gave before.
SessionLogSupport::FileRead importSessionFile(const fs::path& file, const std::string& installationID,
                                              SourceImportBatch& batch) {
    using SessionLogSupport::FileRead;
    FileRead outcome = FileRead::read;
    auto bytes = SessionLogSupport::loadSessionFile(file, SessionLogSupport::kMaximumSessionFileBytes,
                                                    kKeptFilePrefix, installationID, batch, outcome);
    if (!bytes) return outcome;
    const auto session = sessionFromFile(file, *bytes);
    if (!session && !isChatLog(file)) {
        batch.diagnostics.push_back(SessionLogSupport::keptFileWarning(kKeptFilePrefix, installationID, file,
                                                                       "it is not a whole JSON object"));
        return FileRead::kept;
    }
    if (!session) return FileRead::read;

    const std::string stem = file.stem().string();
    const std::string sessionID = jsonString(*session, "sessionId").value_or(stem);
    const std::string conversationID = AdapterSupport::stableConversationID(SourceKind::gemini, sessionID);
    // The session's own dates, else its messages' (a copied home keeps those), else the file's time.
    const auto dated = messageDates(*session);
    Date updatedAt = kDistantPast;
    if (auto lastUpdated = isoDate(*session, "lastUpdated")) {
        updatedAt = *lastUpdated;
    } else if (dated) {
        updatedAt = dated->second;
    } else if (const auto info = files::status(file); info.exists) {
        updatedAt = info.modificationTime;
    }
    const Date createdAt =
        isoDate(*session, "startTime").value_or(dated ? std::min(dated->first, updatedAt) : updatedAt);
    auto messages = sessionMessages(*session, conversationID, updatedAt);

    const auto firstUserText = AdapterSupport::firstUserText(messages);
    const auto kind = jsonString(*session, "kind");

    ConversationRecord conversation;
    conversation.stableID = conversationID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::gemini;
    conversation.sourceConversationID = sessionID;
    conversation.title = AdapterSupport::titleFrom({jsonString(*session, "summary"), firstUserText, stem},
                                                   "Gemini Session", 100);
    conversation.subtitle = kind;
    conversation.projectPath = firstDirectory(*session);
    conversation.sourceFilePath = file.string();
    conversation.createdAt = createdAt;
    conversation.updatedAt = updatedAt;
    conversation.isWritable = true;
    conversation.isBeta = false;
    conversation.isHidden = kind == "subagent";
    conversation.confidence = 0.95;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(Json{
        {"projectHash", valueOrNull(*session, "projectHash")},
        {"directories", valueOrNull(*session, "directories")},
        {"summary", valueOrNull(*session, "summary")},
        {"kind", valueOrNull(*session, "kind")},
    });

    batch.conversations.push_back(std::move(conversation));
    for (auto& message : messages) batch.messages.push_back(std::move(message));
    if (text::isValidUTF8(*bytes)) {
        // The two forms keep their own blobs, so a session that has both keeps both texts.
        const std::string blobType = isChatLog(file) ? "chat-jsonl" : "chat-json";
        batch.rawBlobs.push_back({conversationID + ":" + blobType, installationID, conversationID, blobType,
                                  file.string(), std::move(*bytes), updatedAt});
    }
    return FileRead::read;
}

}  // namespace

std::vector<SourceInstallation> GeminiCLIAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    const auto root =
        SessionLogSupport::existingDataFolder(SourceKind::gemini, "~/.gemini", settings, environment);
    if (!root) return {};
    return {SessionLogSupport::writableInstallation(SourceKind::gemini, *root, "Gemini CLI")};
}

std::vector<std::filesystem::path> GeminiCLIAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::gemini,
                                                      {"~/.gemini"});
}

std::vector<std::filesystem::path> GeminiCLIAdapter::watchedLocations(const SourceInstallation& installation,
                                                                      const AppRuntimeEnvironment&) const {
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"tmp"})};
}

SourceImportBatch GeminiCLIAdapter::importBatch(const SourceInstallation& installation,
                                                const SourceImportContext& context) const {
    const fs::path tmpFolder = paths::join(installation.rootPath, "tmp");
    const auto files = sessionFiles(tmpFolder);
    std::set<std::string> listed;
    for (const auto& file : files) listed.insert(file.string());

    // Version 3: replies carry their token usage, and replies that only called tools are kept.
    const SessionLogSupport::SessionFileSource source{
        "gemini-chat-files-v3", "gemini-empty-",
        "No Gemini CLI session files were found under " + tmpFolder.string() + ".",
        [&](const fs::path& file, SourceImportBatch& part) {
            return importSessionFile(file, installation.id, part);
        },
        [&](const fs::path& file) { return isSupersededByLog(file, listed); }};
    return SessionLogSupport::importSessionFiles(installation, context.existingCursor, files, source);
}

}  // namespace tolva
