#include "SourceAdapters/EditorTaskHistory/EditorTaskHistorySupport.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"

namespace tolva::EditorTaskHistorySupport {

namespace fs = std::filesystem;

namespace {

using Keys = std::initializer_list<std::string_view>;

constexpr int kTaskSearchDepth = 6;
constexpr std::size_t kTitleLimit = 100;

// The first of the keys whose value is a text that is not empty (blanks count as text).
std::optional<std::string> string(const Json& object, Keys keys) {
    for (std::string_view key : keys) {
        const Json* value = jsonMember(object, key);
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty())
            return value->get<std::string>();
    }
    return std::nullopt;
}

// The first of the keys holding a boolean, or a number (true unless zero); other values are passed
// over. False when there is none.
bool boolean(const Json& object, Keys keys) {
    for (std::string_view key : keys) {
        const Json* value = jsonMember(object, key);
        if (!value) continue;
        if (value->is_boolean()) return value->get<bool>();
        if (value->is_number()) return value->get<double>() != 0;
    }
    return false;
}

std::optional<Date> isoDate(const Json& object, Keys keys) {
    return AdapterSupport::dateFromISO8601(string(object, keys));
}

// A message's time: its first ISO time text when that parses, else its "ts" as a number of seconds
// or milliseconds, else the fallback.
Date date(const Json& entry, Date fallback) {
    if (auto parsed = isoDate(entry, {"timestamp", "createdAt", "updatedAt", "date"})) return *parsed;
    return AdapterSupport::dateFrom(jsonMember(entry, "ts"), fallback);
}

// The element as an object: itself, or the object a text element holds as JSON (kept in `parsed`);
// null for anything else.
const Json* dictionary(const Json& element, std::optional<Json>& parsed) {
    if (element.is_object()) return &element;
    if (!element.is_string()) return nullptr;
    parsed = parseJsonDocument(element.get_ref<const std::string&>());
    return parsed && parsed->is_object() ? &*parsed : nullptr;
}

// The text of the first content key present, whatever it holds; a null there carries no text.
std::string contentText(const Json& entry) {
    for (std::string_view key : {"displayContent", "content", "text", "message", "partialText", "body"}) {
        const Json* value = jsonMember(entry, key);
        if (!value) continue;
        if (value->is_null()) return {};
        return text::trimmed(AdapterSupport::extractText(value));
    }
    return {};
}

bool containsAny(std::string_view word, Keys parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return word.find(part) != std::string_view::npos; });
}

// The editors' UI messages say who spoke in their subtype: {"type": "say"|"ask", "say"|"ask": …}.
// Read by the kind word alone, every "ask" (the extension asking for approval, or showing a
// command's output) would be the user's and the user's own task and replies the assistant's. The
// task is the "task" entry or, in newer versions, the "text" that opens the list; "user_feedback"
// entries are the user's later replies.
std::optional<ConversationRole> uiMessageRole(const Json& entry, bool opensTheList) {
    const Json* type = jsonMember(entry, "type");
    if (!type || !type->is_string()) return std::nullopt;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind != "say" && kind != "ask") return std::nullopt;
    const Json* subtype = jsonMember(entry, kind);
    if (!subtype || !subtype->is_string()) return std::nullopt;
    const std::string& said = subtype->get_ref<const std::string&>();
    if (said == "task" || said.starts_with("user_feedback") ||
        (kind == "say" && said == "text" && opensTheList))
        return ConversationRole::user;
    if (containsAny(said, {"tool", "command", "browser", "mcp"})) return ConversationRole::tool;
    return ConversationRole::assistant;
}

// Besides the dialogue, the UI list holds the extension's own bookkeeping: the record of each API
// request (the whole request as JSON text), the model's reasoning, progress checklists and
// checkpoints. They are internal activity, shown apart from what was said.
const char* uiBookkeepingKind(const Json& entry) {
    const Json* type = jsonMember(entry, "type");
    if (!type || !type->is_string()) return nullptr;
    const std::string& kind = type->get_ref<const std::string&>();
    if (kind != "say" && kind != "ask") return nullptr;
    const Json* subtype = jsonMember(entry, kind);
    if (!subtype || !subtype->is_string()) return nullptr;
    const std::string& said = subtype->get_ref<const std::string&>();
    if (said == "reasoning") return TolvaTranscriptMetadata::reasoning;
    if (said == "task_progress") return TolvaTranscriptMetadata::agentPlanning;
    if (said.starts_with("api_req_") || said.starts_with("checkpoint_") ||
        said.starts_with("condense_context") || said == "deleted_api_reqs" ||
        said == "shell_integration_warning")
        return TolvaTranscriptMetadata::genericActivity;
    return nullptr;
}

// One task file as read: its status, its bytes (absent when it cannot be read), and why a file
// that is there could not be used.
struct TaskFile {
    std::string path;
    files::FileInfo info;
    std::optional<std::string> bytes;
    std::optional<std::string> problem;
};

TaskFile taskFile(const fs::path& folder, std::string_view name) {
    TaskFile file{paths::join(folder.native(), name), {}, std::nullopt, std::nullopt};
    file.info = files::status(file.path);
    return file;
}

void load(TaskFile& file) {
    if (file.info.isGone()) return;
    files::ReadProblem problem;
    file.bytes =
        AdapterSupport::loadDataFile(file.path, SessionLogSupport::kMaximumSessionFileBytes, &problem);
    if (!file.bytes && !problem.gone) file.problem = problem.reason;
}

// Cut short while the extension rewrites it, most likely: what it held is not known.
constexpr const char* kNotWholeJSON = "it is not whole JSON";

// The metadata object, parsed whole: it is small. An empty object when the file holds none.
Json metadataDocument(TaskFile& file) {
    load(file);
    if (!file.bytes) return Json::object();
    auto document = parseJsonDocument(*file.bytes);
    if (!document) file.problem = kNotWholeJSON;
    return document && document->is_object() ? std::move(*document) : Json::object();
}

// The objects and texts at the top level of a JSON array, counted on its bytes: each makes at most
// one message. Whatever the text, a count: only the room made ahead depends on it.
std::size_t topLevelObjectsAndTexts(std::string_view json) {
    std::size_t count = 0;
    int depth = 0;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            count += depth == 1;
            for (++i; i < json.size() && json[i] != '"'; ++i) i += json[i] == '\\';  // to its end
        } else if (c == '{' || c == '[') {
            count += c == '{' && depth == 1;
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return count;
}

// Reads a message list one element at a time, so that a list of many megabytes never stands as a
// whole parsed document beside the messages made from it.
class MessageListReader {
public:
    MessageListReader(const std::string& conversationID, SourceKind sourceKind, Date fallbackDate)
        : conversationID_(conversationID), sourceKind_(sourceKind), fallbackDate_(fallbackDate) {}

    void add(const Json& element);

    // Reads the list file whole for its problem and, until a list is chosen, for its messages. A list
    // that turns out not to be whole JSON gives none.
    void read(TaskFile& file) {
        load(file);
        if (!file.bytes) return;
        const std::size_t before = messages_.size();
        // Room for the list's messages at once: grown by doubling, then fitted, a list of many
        // messages would have its records held twice over at the last move. Elements take 32 bytes
        // and more as a rule, which bounds the room that elements making no message can claim.
        if (!chosen_) {
            messages_.reserve(before +
                              std::min(topLevelObjectsAndTexts(*file.bytes), file.bytes->size() / 32));
        }
        bool hadElements = false;
        const bool whole = forEachArrayElement(*file.bytes, [&](Json& element) {
            hadElements = true;
            if (!chosen_) add(element);
        });
        if (whole) {
            chosen_ = chosen_ || hadElements;
            return;
        }
        messages_.resize(before);
        // Not an array: whole JSON of another kind (used by nothing), or not whole JSON.
        if (!parseJsonDocument(*file.bytes)) file.problem = kNotWholeJSON;
    }

    std::vector<MessageRecord> take() {
        AdapterSupport::shrinkToFit(messages_);
        return std::move(messages_);
    }

private:
    const std::string& conversationID_;
    SourceKind sourceKind_;
    Date fallbackDate_;
    bool chosen_ = false;  // a list with elements was read: the first such list is the transcript
    std::vector<MessageRecord> messages_;
};

void MessageListReader::add(const Json& element) {
    std::optional<Json> parsed;
    const Json* entry = dictionary(element, parsed);
    if (!entry) return;
    std::string text = contentText(*entry);
    if (text.empty()) return;

    const auto kindWord = string(*entry, {"role", "type", "say", "speaker", "source"});
    MessageRecord message;
    message.ordinal = static_cast<std::int64_t>(messages_.size());
    message.stableID = AdapterSupport::stableMessageID(sourceKind_, conversationID_, message.ordinal);
    message.conversationID = conversationID_;
    message.sourceMessageID = string(*entry, {"id", "uuid"});
    message.role = uiMessageRole(*entry, messages_.empty()).value_or(inferredRole(kindWord, text));
    message.text = std::move(text);
    message.createdAt = date(*entry, fallbackDate_);
    message.contentKind = MessageContentKind::text;
    message.rawJSON = AdapterSupport::jsonString(*entry);
    if (const char* kind = uiBookkeepingKind(*entry)) {
        message.metadataJSON =
            AdapterSupport::jsonString(Json{{TolvaTranscriptMetadata::internalActivityKindKey, kind}});
    }
    messages_.push_back(std::move(message));
}

// The source's own id within a conversation id of the kind ("cline:<id>").
std::string_view sourceIDOf(SourceKind sourceKind, std::string_view conversationID) {
    return conversationID.substr(std::min(conversationID.size(), rawValue(sourceKind).size() + 1));
}

}  // namespace

std::vector<fs::path> taskDirectories(const fs::path& taskRoot) {
    return FileScanner::recursiveDirectories(
        taskRoot, kTaskSearchDepth,
        [](const fs::path& folder) {
            return std::any_of(taskFileNames.begin(), taskFileNames.end(), [&](std::string_view name) {
                return files::status(paths::join(folder.native(), name)).exists;
            });
        },
        FileScanner::UnlistableFolders::fail);
}

std::string distinctConversationID(SourceKind sourceKind, std::string_view conversationID,
                                   const fs::path& taskDirectory) {
    return AdapterSupport::stableConversationID(
        sourceKind, std::string(sourceIDOf(sourceKind, conversationID)) + ":" + taskDirectory.native());
}

void moveToConversation(SourceImportBatch& part, SourceKind sourceKind, const std::string& conversationID,
                        const std::string& distinctID) {
    for (ConversationRecord& conversation : part.conversations) {
        if (conversation.stableID != conversationID) continue;
        conversation.stableID = distinctID;
        conversation.sourceConversationID = sourceIDOf(sourceKind, distinctID);
    }
    for (MessageRecord& message : part.messages) {
        if (message.conversationID != conversationID) continue;
        message.conversationID = distinctID;
        message.stableID = AdapterSupport::stableMessageID(sourceKind, distinctID, message.ordinal);
    }
    for (RawSourceBlob& blob : part.rawBlobs) {
        if (blob.conversationID != conversationID) continue;
        blob.conversationID = distinctID;
        blob.id = distinctID + ":" + blob.blobType;
    }
}

std::string taskDirectoryFingerprint(const fs::path& taskDirectory) {
    std::string fingerprint;
    for (std::string_view name : taskFileNames) {
        if (!fingerprint.empty()) fingerprint += ' ';
        const files::FileInfo info = files::status(paths::join(taskDirectory.native(), name));
        fingerprint += info.exists ? FileFingerprint::fileFingerprint(info, /*includeFileSize=*/true) : "-";
    }
    return fingerprint;
}

ConversationRole inferredRole(std::optional<std::string_view> kindWord, std::string_view text) {
    const std::string word = text::lowercased(kindWord.value_or(""));
    if (containsAny(word, {"user", "human", "ask"})) return ConversationRole::user;
    if (containsAny(word, {"tool", "command", "browser", "mcp"})) return ConversationRole::tool;
    if (containsAny(word, {"cline", "roo", "assistant", "response", "say"}))
        return ConversationRole::assistant;
    if (text.starts_with("$ ") || text.starts_with("> ")) return ConversationRole::tool;
    return AdapterSupport::roleFrom(kindWord, ConversationRole::assistant);
}

std::vector<MessageRecord> messageRecords(const Json& uiMessages, const Json& apiHistory,
                                          const Json& taskHistory, const std::string& conversationID,
                                          SourceKind sourceKind, Date fallbackDate) {
    // The lists are never merged: the first that has elements is the transcript, whatever they hold.
    const auto hasElements = [](const Json& list) { return list.is_array() && !list.empty(); };
    const Json& chosen = hasElements(uiMessages)   ? uiMessages
                         : hasElements(apiHistory) ? apiHistory
                                                   : taskHistory;
    MessageListReader reader(conversationID, sourceKind, fallbackDate);
    if (chosen.is_array()) {
        for (const Json& element : chosen) reader.add(element);
    }
    return reader.take();
}

ImportedConversation importTaskDirectory(const fs::path& taskDirectory, SourceKind sourceKind,
                                         std::string_view installationID, UnreadableTaskFile* unreadable) {
    std::array<TaskFile, taskFileNames.size()> files;
    for (std::size_t i = 0; i < files.size(); ++i) files[i] = taskFile(taskDirectory, taskFileNames[i]);

    // The files' own dates stand in for those the metadata does not give.
    std::optional<Date> newestModification, oldestCreation;
    for (const TaskFile& file : files) {
        if (!file.info.exists) continue;
        newestModification =
            std::max(newestModification.value_or(file.info.modificationTime), file.info.modificationTime);
        if (const auto created = files::creationTime(file.path))
            oldestCreation = std::min(oldestCreation.value_or(*created), *created);
    }
    const Date modifiedAt = newestModification.value_or(kDistantPast);

    const Json metadata = metadataDocument(files[0]);
    const std::string folderName = paths::lastComponent(taskDirectory.native());
    const std::string sourceID = string(metadata, {"id", "taskId", "uuid"}).value_or(folderName);
    ImportedConversation imported;
    ConversationRecord& conversation = imported.conversation;
    conversation.stableID = AdapterSupport::stableConversationID(sourceKind, sourceID);
    MessageListReader lists(conversation.stableID, sourceKind, modifiedAt);
    for (std::size_t i = 1; i < files.size(); ++i) lists.read(files[i]);
    for (const TaskFile& file : files) {
        if (unreadable && file.problem && unreadable->file.empty()) *unreadable = {file.path, *file.problem};
    }
    imported.messages = lists.take();
    const std::vector<MessageRecord>& messages = imported.messages;

    conversation.installationID = std::string(installationID);
    conversation.sourceKind = sourceKind;
    conversation.sourceConversationID = sourceID;
    conversation.title = AdapterSupport::titleFrom({string(metadata, {"task", "title", "name", "prompt"}),
                                                    SessionLogSupport::firstUserText(messages), folderName},
                                                   folderName, kTitleLimit);
    conversation.subtitle = string(metadata, {"mode", "provider", "model"});
    conversation.projectPath =
        string(metadata, {"cwd", "projectPath", "workspacePath", "root", "directory", "basePath"});
    conversation.sourceFilePath = taskDirectory.native();
    conversation.createdAt =
        isoDate(metadata, {"createdAt", "created_at"}).value_or(oldestCreation.value_or(modifiedAt));
    conversation.updatedAt = isoDate(metadata, {"updatedAt", "updated_at"}).value_or(modifiedAt);
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = boolean(metadata, {"isSubtask", "isHidden", "hidden", "isArchived", "archived"});
    conversation.confidence = messages.empty() ? 0.35 : 0.8;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = AdapterSupport::jsonString(metadata).value_or("{}");

    for (std::size_t i = 0; i < files.size(); ++i) {
        TaskFile& file = files[i];
        if (!file.bytes || !text::isValidUTF8(*file.bytes)) continue;
        const std::string name(taskFileNames[i]);
        imported.rawBlobs.push_back({conversation.stableID + ":" + name, std::string(installationID),
                                     conversation.stableID, name, file.path, std::move(*file.bytes),
                                     modifiedAt});
    }
    return imported;
}

}  // namespace tolva::EditorTaskHistorySupport
