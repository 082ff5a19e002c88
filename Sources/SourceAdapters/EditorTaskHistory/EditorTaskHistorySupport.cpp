#include "SourceAdapters/EditorTaskHistory/EditorTaskHistorySupport.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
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

// A message's own time: its first ISO time text when that parses, else its "ts" as a number of
// seconds or milliseconds; absent when it has neither.
std::optional<Date> entryDate(const Json& entry) {
    if (auto parsed = isoDate(entry, {"timestamp", "createdAt", "updatedAt", "date"})) return *parsed;
    const Date numeric = AdapterSupport::dateFrom(jsonMember(entry, "ts"), kDistantPast);
    return numeric == kDistantPast ? std::nullopt : std::optional(numeric);
}

// The element as an object: itself, or the object a text element holds as JSON (kept in `parsed`);
// null for anything else.
const Json* dictionary(const Json& element, std::optional<Json>& parsed) {
    if (element.is_object()) return &element;
    if (!element.is_string()) return nullptr;
    parsed = parseJsonDocument(element.get_ref<const std::string&>());
    return parsed && parsed->is_object() ? &*parsed : nullptr;
}

// The value of the first content key present, whatever it holds.
const Json* contentValue(const Json& entry) {
    for (std::string_view key : {"displayContent", "content", "text", "message", "partialText", "body"}) {
        if (const Json* value = jsonMember(entry, key)) return value;
    }
    return nullptr;
}

// The text of a content value; a null carries none.
std::string contentText(const Json* value) {
    if (!value || value->is_null()) return {};
    return text::trimmed(AdapterSupport::extractText(value));
}

// The content blocks of the messages API that are the assistant's work, not what was said.
bool isActivityBlock(const Json& block) {
    const auto type = jsonString(block, "type");
    return type && (*type == "thinking" || *type == "redacted_thinking" || *type == "tool_use" ||
                    *type == "tool_result");
}

std::string_view withoutLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// How the extensions hand a tool's result back to the model as text in the user's turn:
// "[read_file for 'a.cs'] Result:" or "[attempt_completion] Result:", the result after it in the same
// block or in the blocks that follow.
bool handsBackToolResult(std::string_view text) {
    text = withoutLeadingBlanks(text);
    if (!text.starts_with('[')) return false;
    std::size_t nameEnd = 1;
    while (nameEnd < text.size() &&
           ((text[nameEnd] >= 'a' && text[nameEnd] <= 'z') ||
            (text[nameEnd] >= '0' && text[nameEnd] <= '9') || text[nameEnd] == '_' || text[nameEnd] == '-'))
        ++nameEnd;
    if (nameEnd == 1) return false;
    const std::string_view rest = text.substr(nameEnd);
    return rest.starts_with("] Result:") ||
           (rest.starts_with(" for ") && rest.find("] Result:") != std::string_view::npos);
}

// What a content block of an API history entry is to the transcript.
enum class HistoryBlockKind {
    said,        // text or an image of the turn's speaker
    activity,    // a messages-API activity block: thinking, a tool's use or result
    toolResult,  // user text handing back a tool's result, with the said blocks after it
    context,     // the editor's state the extension adds to each user turn: no one's words
};

HistoryBlockKind historyBlockKind(const Json& block, bool userTurn) {
    if (!block.is_object()) return HistoryBlockKind::said;
    if (isActivityBlock(block)) return HistoryBlockKind::activity;
    const Json* text = jsonMember(block, "text");
    if (!userTurn || jsonString(block, "type") != "text" || !text || !text->is_string())
        return HistoryBlockKind::said;
    const std::string& said = text->get_ref<const std::string&>();
    if (handsBackToolResult(said)) return HistoryBlockKind::toolResult;
    if (withoutLeadingBlanks(said).starts_with("<environment_details>")) return HistoryBlockKind::context;
    return HistoryBlockKind::said;
}

// One message's worth of an entry's content blocks: a run of what was said, one activity or
// context block, or a tool's result handed back.
struct BlockRun {
    std::size_t first;  // the index of its first block
    std::vector<const Json*> blocks;
    HistoryBlockKind kind;
};

// An API history entry's content as the messages it makes: each run of blocks that say something
// (text, images) one message, each activity block (thinking with its signature, a tool's use or
// result) and each context block one of its own, and in a user turn each result handed back as
// text one with the said blocks that follow it. None unless the content is such a list with a
// block in it that is not said.
std::vector<BlockRun> blockRuns(const Json* content, bool userTurn) {
    std::vector<BlockRun> runs;
    if (!content || !content->is_array() ||
        std::all_of(content->begin(), content->end(), [&](const Json& block) {
            return historyBlockKind(block, userTurn) == HistoryBlockKind::said;
        }))
        return runs;
    for (std::size_t i = 0; i < content->size(); ++i) {
        const Json& block = (*content)[i];
        const HistoryBlockKind kind = historyBlockKind(block, userTurn);
        const bool joins =
            kind == HistoryBlockKind::said && !runs.empty() &&
            (runs.back().kind == HistoryBlockKind::said || runs.back().kind == HistoryBlockKind::toolResult);
        if (!joins) runs.push_back({i, {}, kind});
        runs.back().blocks.push_back(&block);
    }
    return runs;
}

// A run's text: an activity block's as Claude Code's transcripts show the same blocks (a thinking
// block's thinking alone, never its signature), the other blocks' texts joined.
std::string runText(const BlockRun& run) {
    if (run.kind != HistoryBlockKind::activity) {
        Json said = Json::array();
        for (const Json* block : run.blocks) said.push_back(*block);
        return text::trimmed(AdapterSupport::extractText(said));
    }
    const Json& block = *run.blocks.front();
    if (jsonString(block, "type") == "redacted_thinking") return {};
    return text::trimmed(ClaudeCodeTranscriptLines::displayText(block));
}

// The role and activity kind of a run's message; absent where the entry's own words decide.
std::pair<std::optional<ConversationRole>, std::optional<std::string>> runRoleAndMetadata(
    const BlockRun& run) {
    switch (run.kind) {
        case HistoryBlockKind::activity: {
            const Json& first = *run.blocks.front();
            return {ClaudeCodeTranscriptLines::role(first, ConversationRole::assistant),
                    ClaudeCodeTranscriptLines::metadataJSON(first)};
        }
        case HistoryBlockKind::toolResult:
            return {ConversationRole::tool,
                    AdapterSupport::activityMetadataJSON(TolvaTranscriptMetadata::toolResult)};
        case HistoryBlockKind::context:
            return {ConversationRole::system,
                    AdapterSupport::activityMetadataJSON(TolvaTranscriptMetadata::setup)};
        case HistoryBlockKind::said:
            break;
    }
    return {};
}

// The task as the person wrote it: the API history wraps the words that open it in <task> tags.
std::optional<std::string> withoutTaskTags(const std::optional<std::string>& text) {
    if (!text) return text;
    std::string_view task = withoutLeadingBlanks(*text);
    if (!task.starts_with("<task>")) return text;
    task.remove_prefix(std::string_view("<task>").size());
    return std::string(task.substr(0, task.find("</task>")));
}

// Cline names a task's folder by the time the task began, in milliseconds ("1769053680585"): that
// time, when the name is such a number, the time is plausible and not after the task's files were
// last written.
std::optional<Date> folderNameDate(std::string_view name, std::optional<Date> newestModification) {
    if (name.empty() || name.size() > 16 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::optional<double> number = numbers::parseDouble(name);
    if (!number || *number <= 9999999999.0) return std::nullopt;
    const Date date = AdapterSupport::dateFrom(*number, kDistantPast);
    if (date == kDistantPast || (newestModification && date > *newestModification)) return std::nullopt;
    return date;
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

// What a task's message lists give: every message at the end (whole), pieces of them as they are
// read, or nothing but whether the lists are whole (an outline).
enum class ListReading { whole, pieces, outline };

// Reads a message list one element at a time, so that a list of many megabytes never stands as a
// whole parsed document beside the messages made from it.
class MessageListReader {
public:
    using Piece = std::function<void(std::vector<MessageRecord>)>;

    MessageListReader(const std::string& conversationID, SourceKind sourceKind, Date fallbackDate,
                      ListReading reading = ListReading::whole, const Piece* piece = nullptr)
        : conversationID_(conversationID),
          sourceKind_(sourceKind),
          fallbackDate_(fallbackDate),
          reading_(reading),
          piece_(piece) {}

    // One element of the chosen list: its own time, and unless in an outline its messages.
    void add(const Json& element);

    // Reads the list file whole for its problem and, until a list is chosen, for its messages. A list
    // that turns out not to be whole JSON gives none (read in pieces: none more).
    void read(TaskFile& file) {
        load(file);
        if (!file.bytes) return;
        const std::size_t before = messages_.size();
        // Room for the list's messages at once: grown by doubling, then fitted, a list of many
        // messages would have its records held twice over at the last move. Elements take 32 bytes
        // and more as a rule, which bounds the room that elements making no message can claim.
        if (!chosen_ && reading_ == ListReading::whole) {
            messages_.reserve(before +
                              std::min(topLevelObjectsAndTexts(*file.bytes), file.bytes->size() / 32));
        }
        bool hadElements = false;
        const std::optional<Date> earliestBefore = earliest_, latestBefore = latest_;
        const bool whole = forEachArrayElement(*file.bytes, [&](Json& element) {
            hadElements = true;
            if (!chosen_) add(element);
        });
        if (whole) {
            chosen_ = chosen_ || hadElements;
            return;
        }
        messages_.resize(before);
        earliest_ = earliestBefore;
        latest_ = latestBefore;
        // Not an array: whole JSON of another kind (used by nothing), or not whole JSON.
        if (!parseJsonDocument(*file.bytes)) file.problem = kNotWholeJSON;
    }

    std::vector<MessageRecord> take() {
        if (reading_ == ListReading::pieces) {
            handOver();
            return {};
        }
        AdapterSupport::shrinkToFit(messages_);
        handed_ += messages_.size();
        return std::exchange(messages_, {});
    }

    // Of every message read: how many, the text of the first of the user's and (in pieces) of the last.
    std::size_t count() const { return handed_ + messages_.size(); }
    // The first and last own times of the chosen list's entries (an outline's too); absent when none
    // has one.
    const std::optional<Date>& earliest() const { return earliest_; }
    const std::optional<Date>& latest() const { return latest_; }
    const std::optional<std::string>& firstUserText() const { return firstUserText_; }
    const std::optional<std::string>& lastText() const { return lastText_; }

private:
    // A piece is handed over at this many messages or record bytes, whichever comes first.
    static constexpr std::size_t kPieceMessages = 4096;
    static constexpr std::size_t kPieceBytes = 4u << 20;

    // One message of the entry; its text is not empty.
    void addMessage(const Json& entry, std::string text, const std::optional<std::string>& sourceID,
                    std::optional<ConversationRole> role, std::optional<std::string> metadataJSON,
                    std::optional<std::string> rawJSON, Date date);

    void handOver() {
        if (messages_.empty()) return;
        handed_ += messages_.size();
        pieceBytes_ = 0;
        lastText_ = messages_.back().text;
        (*piece_)(std::exchange(messages_, {}));
    }

    const std::string& conversationID_;
    SourceKind sourceKind_;
    Date fallbackDate_;
    ListReading reading_;
    const Piece* piece_;
    bool chosen_ = false;  // a list with elements was read: the first such list is the transcript
    std::vector<MessageRecord> messages_;
    std::size_t handed_ = 0;  // messages handed over in pieces
    std::size_t pieceBytes_ = 0;
    std::optional<std::string> firstUserText_, lastText_;
    std::optional<Date> earliest_, latest_;
};

void MessageListReader::add(const Json& element) {
    std::optional<Json> parsed;
    const Json* entry = dictionary(element, parsed);
    if (!entry) return;
    // An entry without a time of its own follows the one before it; before any, the files' time.
    const std::optional<Date> own = entryDate(*entry);
    const Date date = own.value_or(latest_.value_or(fallbackDate_));
    if (own) {
        earliest_ = std::min(earliest_.value_or(*own), *own);
        latest_ = std::max(latest_.value_or(*own), *own);
    }
    if (reading_ == ListReading::outline) return;
    const Json* content = contentValue(*entry);
    const std::vector<BlockRun> runs = blockRuns(content, jsonString(*entry, "role") == "user");
    const auto sourceID = string(*entry, {"id", "uuid"});
    if (runs.empty()) {
        if (std::string text = contentText(content); !text.empty())
            addMessage(*entry, std::move(text), sourceID, std::nullopt, std::nullopt,
                       AdapterSupport::jsonString(*entry), date);
    }
    for (const BlockRun& run : runs) {
        std::string text = runText(run);
        if (text.empty()) continue;
        const std::optional<std::string> runID =
            sourceID && runs.size() > 1 ? std::optional(*sourceID + ":" + std::to_string(run.first))
                                        : sourceID;
        // The entry as it stands, with only the run's blocks: each message's JSON holds what it shows.
        Json raw = *entry;
        Json blocks = Json::array();
        for (const Json* block : run.blocks) blocks.push_back(*block);
        for (std::string_view key : {"displayContent", "content", "text", "message", "partialText", "body"}) {
            if (auto value = raw.find(std::string(key)); value != raw.end()) {
                *value = std::move(blocks);
                break;
            }
        }
        auto [role, metadataJSON] = runRoleAndMetadata(run);
        addMessage(*entry, std::move(text), runID, role, std::move(metadataJSON),
                   AdapterSupport::jsonString(raw), date);
    }
}

void MessageListReader::addMessage(const Json& entry, std::string text,
                                   const std::optional<std::string>& sourceID,
                                   std::optional<ConversationRole> role,
                                   std::optional<std::string> metadataJSON,
                                   std::optional<std::string> rawJSON, Date date) {
    const auto kindWord = string(entry, {"role", "type", "say", "speaker", "source"});
    MessageRecord message;
    message.ordinal = static_cast<std::int64_t>(count());
    message.stableID = AdapterSupport::stableMessageID(sourceKind_, conversationID_, message.ordinal);
    message.conversationID = conversationID_;
    message.sourceMessageID = sourceID;
    message.role = role ? *role : uiMessageRole(entry, count() == 0).value_or(inferredRole(kindWord, text));
    message.text = std::move(text);
    message.createdAt = date;
    message.contentKind = MessageContentKind::text;
    message.rawJSON = std::move(rawJSON);
    message.metadataJSON = std::move(metadataJSON);
    if (const char* kind = uiBookkeepingKind(entry)) {
        message.metadataJSON = AdapterSupport::activityMetadataJSON(kind);
    }
    if (message.role == ConversationRole::user && !firstUserText_) firstUserText_ = message.text;
    if (reading_ == ListReading::pieces)
        pieceBytes_ +=
            sizeof(message) + message.text.size() + (message.rawJSON ? message.rawJSON->size() : 0);
    messages_.push_back(std::move(message));
    if (reading_ == ListReading::pieces && (messages_.size() >= kPieceMessages || pieceBytes_ >= kPieceBytes))
        handOver();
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

namespace {

// What every way of reading a task folder shares. `storedAs`: the conversation id to store it under
// in place of the task's own (empty: its own). Read in pieces, a task file that cannot be used
// stops the reading at once (what it gives is not stored).
ImportedConversation readTask(const fs::path& taskDirectory, SourceKind sourceKind,
                              std::string_view installationID, UnreadableTaskFile* unreadable,
                              ListReading reading, const std::string& storedAs = {},
                              const MessageListReader::Piece* piece = nullptr) {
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
    // Read before the files' times: those of a copied folder are the copy's.
    const std::optional<Date> namedDate = folderNameDate(folderName, newestModification);
    const std::string ownID = string(metadata, {"id", "taskId", "uuid"}).value_or(folderName);
    ImportedConversation imported;
    ConversationRecord& conversation = imported.conversation;
    conversation.stableID = AdapterSupport::stableConversationID(sourceKind, ownID);
    const bool moved = !storedAs.empty() && storedAs != conversation.stableID;
    if (moved) conversation.stableID = storedAs;
    const std::string sourceID = moved ? std::string(sourceIDOf(sourceKind, storedAs)) : ownID;
    MessageListReader lists(conversation.stableID, sourceKind, namedDate.value_or(modifiedAt), reading,
                            piece);
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (reading == ListReading::pieces && files[0].problem) break;
        lists.read(files[i]);
        if (reading == ListReading::pieces && files[i].problem) break;
    }
    for (const TaskFile& file : files) {
        if (unreadable && file.problem && unreadable->file.empty()) *unreadable = {file.path, *file.problem};
    }
    imported.messages = lists.take();

    conversation.installationID = std::string(installationID);
    conversation.sourceKind = sourceKind;
    conversation.sourceConversationID = sourceID;
    conversation.title = AdapterSupport::titleFrom({string(metadata, {"task", "title", "name", "prompt"}),
                                                    withoutTaskTags(lists.firstUserText()), folderName},
                                                   folderName, kTitleLimit);
    conversation.subtitle = string(metadata, {"mode", "provider", "model"});
    conversation.projectPath =
        string(metadata, {"cwd", "projectPath", "workspacePath", "root", "directory", "basePath"});
    conversation.sourceFilePath = taskDirectory.native();
    // Without dates in the metadata, the messages' own dates, so that a copy of the folder dates it
    // alike, else the time its name gives; the files' times only when there is neither.
    conversation.createdAt =
        isoDate(metadata, {"createdAt", "created_at"})
            .value_or(lists.earliest().value_or(namedDate.value_or(oldestCreation.value_or(modifiedAt))));
    conversation.updatedAt = isoDate(metadata, {"updatedAt", "updated_at"})
                                 .value_or(lists.latest().value_or(namedDate.value_or(modifiedAt)));
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = boolean(metadata, {"isSubtask", "isHidden", "hidden", "isArchived", "archived"});
    conversation.confidence = lists.count() == 0 ? 0.35 : 0.8;
    conversation.messageCount = static_cast<std::int64_t>(lists.count());
    if (!imported.messages.empty()) {
        conversation.lastMessagePreview = imported.messages.back().text;
    } else if (lists.lastText()) {
        conversation.lastMessagePreview = lists.lastText();
    }
    conversation.rawMetadataJSON = AdapterSupport::jsonString(metadata).value_or("{}");

    for (std::size_t i = 0; i < files.size(); ++i) {
        TaskFile& file = files[i];
        if (!file.bytes || !text::isValidUTF8(*file.bytes)) continue;
        const std::string name(taskFileNames[i]);
        // An outline's blobs say only which there are.
        std::string content = reading == ListReading::outline ? std::string() : std::move(*file.bytes);
        std::optional<std::string>().swap(file.bytes);
        imported.rawBlobs.push_back({conversation.stableID + ":" + name, std::string(installationID),
                                     conversation.stableID, name, file.path, std::move(content), modifiedAt});
    }
    return imported;
}

}  // namespace

ImportedConversation importTaskDirectory(const fs::path& taskDirectory, SourceKind sourceKind,
                                         std::string_view installationID, UnreadableTaskFile* unreadable) {
    return readTask(taskDirectory, sourceKind, installationID, unreadable, ListReading::whole);
}

ImportedConversation taskOutline(const fs::path& taskDirectory, SourceKind sourceKind,
                                 std::string_view installationID, UnreadableTaskFile* unreadable) {
    return readTask(taskDirectory, sourceKind, installationID, unreadable, ListReading::outline);
}

std::optional<ImportedConversation> importTaskDirectoryInPieces(
    const fs::path& taskDirectory, SourceKind sourceKind, std::string_view installationID,
    const std::string& conversationID, const std::function<void(std::vector<MessageRecord>)>& piece,
    UnreadableTaskFile* unreadable) {
    UnreadableTaskFile problem;
    ImportedConversation imported = readTask(taskDirectory, sourceKind, installationID, &problem,
                                             ListReading::pieces, conversationID, &piece);
    if (problem.file.empty()) return imported;
    if (unreadable) *unreadable = std::move(problem);
    return std::nullopt;
}

std::size_t messageListBytes(const fs::path& taskDirectory) {
    std::size_t bytes = 0;
    for (std::size_t i = 1; i < taskFileNames.size(); ++i) {
        const files::FileInfo info = files::status(paths::join(taskDirectory.native(), taskFileNames[i]));
        if (info.exists) bytes += static_cast<std::size_t>(info.size);
    }
    return bytes;
}

}  // namespace tolva::EditorTaskHistorySupport
