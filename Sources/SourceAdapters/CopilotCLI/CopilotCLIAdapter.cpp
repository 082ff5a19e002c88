#include "SourceAdapters/CopilotCLI/CopilotCLIAdapter.h"

#include <array>
#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kTextKeys = {"message", "delta", "content", "text", "response"};
// Inside "data" a tool's output and a failure's report carry text under keys of their own.
constexpr std::array<std::string_view, 7> kDataTextKeys = {"message",  "delta",  "content", "text",
                                                           "response", "result", "error"};

// The value of the first of `keys` the object has, whatever it holds; nullptr when it has none.
template <std::size_t N>
const Json* firstPresentMember(const Json& object, const std::array<std::string_view, N>& keys) {
    for (std::string_view key : keys) {
        if (const Json* value = jsonMember(object, key)) return value;
    }
    return nullptr;
}

std::optional<std::string> memberText(const Json* object, std::string_view key) {
    if (!object || !object->is_object()) return std::nullopt;
    return jsonString(*object, key);
}

// Copilot CLI 1.0 writes each event as its "type", "id", "timestamp" and "parentId" with everything
// else in a "data" object. That object is the event's body when the event has none of the text keys
// itself, so an event that carries its text at the top level reads as it always did.
const Json* dataBody(const Json& event) {
    if (firstPresentMember(event, kTextKeys)) return nullptr;
    const Json* data = jsonMember(event, "data");
    return data && data->is_object() ? data : nullptr;
}

std::optional<ConversationRole> namedRole(const std::optional<std::string>& text) {
    const ConversationRole role = AdapterSupport::roleFrom(text, ConversationRole::unknown);
    if (role == ConversationRole::unknown) return std::nullopt;
    return role;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// Steps 1 to 6: the role words of the event's own fields.
std::optional<ConversationRole> roleFromFields(const Json& event) {
    const Json* author = jsonMember(event, "author");
    const Json* message = jsonMember(event, "message");
    for (const auto& text : {jsonString(event, "role"), jsonString(event, "author"),
                             memberText(author, "role"), jsonString(event, "actor")}) {
        if (auto role = namedRole(text)) return role;
    }
    if (message && message->is_object()) {
        auto text = jsonString(*message, "role");
        if (!text) text = memberText(jsonMember(*message, "author"), "role");
        if (!text) text = jsonString(*message, "author");
        if (auto role = namedRole(text)) return role;
    }
    return namedRole(memberText(jsonMember(event, "delta"), "role"));
}

// Steps 7 and 8: words in the "event" and "type" texts (the two test "tool" in different places).
std::optional<ConversationRole> roleFromWords(const Json& event) {
    if (auto name = jsonString(event, "event")) {
        const std::string word = text::lowercased(*name);
        if (containsAny(word, {"user"})) return ConversationRole::user;
        if (containsAny(word, {"tool"})) return ConversationRole::tool;
        if (containsAny(word, {"assistant", "agent", "response"})) return ConversationRole::assistant;
    }
    if (auto type = jsonString(event, "type")) {
        const std::string word = text::lowercased(*type);
        if (containsAny(word, {"user"})) return ConversationRole::user;
        if (containsAny(word, {"assistant", "agent", "response"})) return ConversationRole::assistant;
        if (containsAny(word, {"tool"})) return ConversationRole::tool;
    }
    return std::nullopt;
}

// The role the family of a dotted event type names: "user.message", "assistant.message",
// "tool.execution_complete", and the session's own notices ("session.info", "session.error",
// "system.message").
std::optional<ConversationRole> roleFromTypeFamily(const Json& event) {
    const auto type = jsonString(event, "type");
    if (!type) return std::nullopt;
    const auto dot = type->find('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string family = text::lowercased(std::string_view(*type).substr(0, dot));
    if (family == "user") return ConversationRole::user;
    if (family == "assistant") return ConversationRole::assistant;
    if (family == "tool") return ConversationRole::tool;
    if (family == "session" || family == "system") return ConversationRole::system;
    return std::nullopt;
}

std::string lastFolderName(const fs::path& file) {
    return paths::lastComponent(paths::deletingLastComponent(file.string()));
}

std::optional<std::string> namedDirectory(const Json* object) {
    if (!object || !object->is_object()) return std::nullopt;
    for (std::string_view key : {"cwd", "sessionDirectory", "workspacePath"}) {
        if (auto text = jsonString(*object, key)) return text;
    }
    return memberText(jsonMember(*object, "workspace"), "path");
}

// The working folder an event names, untrimmed: at its top level, else in its "data", else in the
// "context" inside that (where a session's start records it).
std::optional<std::string> workingDirectory(const Json& event) {
    if (auto directory = namedDirectory(&event)) return directory;
    const Json* data = jsonMember(event, "data");
    if (auto directory = namedDirectory(data)) return directory;
    return data && data->is_object() ? namedDirectory(jsonMember(*data, "context")) : std::nullopt;
}

std::optional<MessageRecord> makeMessage(const Json& event, const std::string& conversationID,
                                         const std::string& sourceMessageIDPrefix, Date fallbackDate,
                                         std::int64_t ordinal) {
    const Json* data = dataBody(event);
    std::string text = text::trimmed(AdapterSupport::extractText(
        data ? firstPresentMember(*data, kDataTextKeys) : firstPresentMember(event, kTextKeys)));
    if (text.empty()) return std::nullopt;
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(SourceKind::copilot, conversationID, ordinal);
    message.conversationID = conversationID;
    message.sourceMessageID = sourceMessageIDPrefix + ":" + std::to_string(ordinal);
    message.role = CopilotCLIAdapter::inferredRole(event);
    message.text = std::move(text);
    const auto timestamp = AdapterSupport::dateFromISO8601(jsonString(event, "timestamp"));
    message.createdAt =
        timestamp ? *timestamp : AdapterSupport::dateFrom(jsonMember(event, "created_at"), fallbackDate);
    message.ordinal = ordinal;
    message.contentKind = MessageContentKind::text;
    message.rawJSON = AdapterSupport::jsonString(event);
    return message;
}

// A log that cannot be read (or is past the size cap) keeps what it gave before; one that is not
// UTF-8 gives nothing.
SessionLogSupport::FileRead importEventLog(const fs::path& file, const std::string& installationID,
                                           SourceImportBatch& batch) {
    using SessionLogSupport::FileRead;
    FileRead outcome = FileRead::read;
    auto text =
        SessionLogSupport::loadSessionFile(file, SessionLogSupport::kMaximumSessionFileBytes,
                                           "copilot-file-unreadable-", installationID, batch, outcome);
    if (!text) return outcome;
    if (!text::isValidUTF8(*text)) return FileRead::read;
    const files::FileInfo info = files::status(file);
    const Date fileDate = info.exists ? info.modificationTime : kDistantPast;
    const std::string sessionName = lastFolderName(file);
    const std::string conversationID = AdapterSupport::stableConversationID(SourceKind::copilot, sessionName);

    std::vector<MessageRecord> messages;
    std::optional<std::string> directory;
    std::int64_t eventCount = 0;
    JSONLineReader::forEachTextLine(std::string_view(*text), [&](std::string_view line) {
        return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& event, std::string_view) {
            ++eventCount;
            if (!directory) directory = workingDirectory(event);
            const auto ordinal = static_cast<std::int64_t>(messages.size());
            if (auto message = makeMessage(event, conversationID, sessionName, fileDate, ordinal)) {
                messages.push_back(std::move(*message));
            }
            return true;
        });
    });

    const auto firstUserText = AdapterSupport::firstUserText(messages);
    ConversationRecord conversation;
    conversation.stableID = conversationID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::copilot;
    conversation.sourceConversationID = sessionName;
    conversation.title = AdapterSupport::titleFrom({firstUserText, sessionName}, "Copilot Session", 100);
    conversation.subtitle = directory;
    conversation.projectPath = directory;
    conversation.sourceFilePath = file.string();
    conversation.createdAt = messages.empty() ? fileDate : messages.front().createdAt;
    conversation.updatedAt = messages.empty() ? fileDate : messages.back().createdAt;
    conversation.isWritable = true;
    conversation.isBeta = true;
    conversation.isHidden = false;
    conversation.confidence = messages.empty() ? 0.3 : 0.7;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(Json{
        {"sessionDirectory", paths::deletingLastComponent(file.string()) + "/"},
        {"eventCount", eventCount},
    });

    const Date updatedAt = conversation.updatedAt;
    batch.conversations.push_back(std::move(conversation));
    for (auto& message : messages) batch.messages.push_back(std::move(message));
    batch.rawBlobs.push_back({conversationID + ":events", installationID, conversationID, "events-jsonl",
                              file.string(), std::move(*text), updatedAt});
    return FileRead::read;
}

}  // namespace

ConversationRole CopilotCLIAdapter::inferredRole(const Json& event) {
    if (auto role = roleFromFields(event)) return *role;
    const Json* data = dataBody(event);
    if (data) {
        if (auto role = roleFromFields(*data)) return *role;
        if (auto role = roleFromTypeFamily(event)) return *role;
    }
    if (auto role = roleFromWords(event)) return *role;
    static constexpr std::array<std::string_view, 3> kRoleTextKeys = {"message", "content", "text"};
    const std::string text =
        text::trimmed(AdapterSupport::extractText(firstPresentMember(data ? *data : event, kRoleTextKeys)));
    return text.starts_with("$ ") || text.starts_with("> ") ? ConversationRole::tool
                                                            : ConversationRole::assistant;
}

std::vector<SourceInstallation> CopilotCLIAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    const auto root =
        SessionLogSupport::existingDataFolder(SourceKind::copilot, "~/.copilot", settings, environment);
    if (!root) return {};
    return {SessionLogSupport::writableInstallation(SourceKind::copilot, *root, "GitHub Copilot CLI")};
}

std::vector<std::filesystem::path> CopilotCLIAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::copilot,
                                                      {"~/.copilot"});
}

std::vector<std::filesystem::path> CopilotCLIAdapter::watchedLocations(const SourceInstallation& installation,
                                                                       const AppRuntimeEnvironment&) const {
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"session-state"})};
}

SourceImportBatch CopilotCLIAdapter::importBatch(const SourceInstallation& installation,
                                                 const SourceImportContext& context) const {
    const fs::path sessionState = paths::join(installation.rootPath, "session-state");
    const std::vector<fs::path> logs = FileScanner::recursiveFiles(
        sessionState, 4,
        [](const fs::path& file) { return paths::lastComponent(file.string()) == "events.jsonl"; },
        FileScanner::UnlistableFolders::fail);
    const SessionLogSupport::SessionFileSource source{
        "copilot-session-state-v2",
        "copilot-empty-",
        "No GitHub Copilot CLI session logs were found under " + sessionState.string() + ".",
        [&](const fs::path& log, SourceImportBatch& part) {
            return importEventLog(log, installation.id, part);
        },
        {}};
    return SessionLogSupport::importSessionFiles(installation, context.existingCursor, logs, source);
}

}  // namespace tolva
