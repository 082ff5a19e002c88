#include "SourceAdapters/Codex/CodexRolloutsAlone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Codex/CodexRolloutLines.h"
#include "SourceAdapters/Codex/CodexThreads.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/BatchOrdering.h"
#include "SourceAdapters/Support/FileScanner.h"

namespace tolva::CodexRolloutsAlone {

namespace fs = std::filesystem;
using namespace CodexThreads;

namespace {

// The rollout files, each with the thread it gave.
constexpr const char* kCursorKey = "codex-rollouts-v1";

bool isRolloutName(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("rollout-") && paths::extension(name) == "jsonl";
}

// The thread id a rollout's name ends with ("rollout-<time>-<uuid>.jsonl"), else its name after
// "rollout-", for a rollout written before Codex recorded its session in it.
std::string threadIDFromName(const fs::path& file) {
    const std::string stem = file.stem().string();
    constexpr std::size_t uuidLength = 36;
    if (stem.size() >= uuidLength) {
        const std::string_view tail = std::string_view(stem).substr(stem.size() - uuidLength);
        bool isUUID = true;
        for (std::size_t i = 0; i < uuidLength && isUUID; ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            isUUID = dash ? tail[i] == '-' : std::isxdigit(static_cast<unsigned char>(tail[i])) != 0;
        }
        if (isUUID) return std::string(tail);
    }
    return stem.substr(std::string_view("rollout-").size());
}

// The session Codex records in the rollout names its thread, else the rollout's name does. A
// rollout that names none ("rollout-.jsonl" without a session id) is a thread of its own under its
// path below the root, so that it never merges with another.
std::string threadIDOf(const Json& session, const fs::path& file, const fs::path& root) {
    if (auto id = jsonString(session, "id"); id && !text::trimmed(*id).empty()) return *id;
    std::string named = threadIDFromName(file);
    return named.empty() ? file.lexically_relative(root).string() : named;
}

// The session's source as the state database keeps it: a text as it is, anything else (a
// sub-agent's source object) as its JSON text.
std::string sessionSource(const Json& session) {
    const Json* source = jsonMember(session, "source");
    if (!source || source->is_null()) return "";
    if (source->is_string()) return source->get<std::string>();
    return AdapterSupport::jsonString(*source).value_or("");
}

// Codex moves the rollouts of archived threads into this folder of its home.
bool isArchived(const fs::path& file, const fs::path& root) {
    const fs::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() == "archived_sessions";
}

// What one rollout gave its thread, kept until every rollout is read.
struct RolloutThread {
    ThreadRecord record;  // its raw metadata without what the rollout adds (describeRollout)
    bool archived = false;
    bool hasAgentRole = false;
    CodexRolloutLines::Rollout rollout;
};

// The rollouts read in this import, by path: a thread's rollouts in the order they are listed.
using ReadRollouts = std::map<fs::path, RolloutThread>;

// One rollout of a home without a state database: the session Codex records first gives the
// thread's id, folder and source (the long instruction texts are left out of the raw metadata);
// the events give its dates, the file's time standing in only when none has one. It goes into
// `read`; `part` takes a conversation record that only names its thread, for the import to know
// which rollouts go together (buildThreadConversations builds the records).
SessionLogSupport::FileRead importRolloutAlone(const fs::path& file, const fs::path& root,
                                               const std::string& installationID, SourceImportBatch& part,
                                               ReadRollouts& read) {
    using SessionLogSupport::FileRead;
    const std::optional<Json> meta = CodexRolloutLines::sessionMeta(file);
    const Json session = meta.value_or(Json::object());
    RolloutThread thread;
    ThreadRecord& record = thread.record;
    record.threadID = threadIDOf(session, file, root);
    record.conversationID = AdapterSupport::stableConversationID(SourceKind::codex, record.threadID);
    const auto started = AdapterSupport::dateFromISO8601(jsonString(session, "timestamp"));
    const Date fileTime = files::status(file).modificationTime;
    auto rollout = CodexRolloutLines::readRollout(
        file, {record.conversationID, record.threadID, started.value_or(fileTime)});
    if (!rollout) {
        const auto reason = unreadableReason(file.string());
        if (!reason) return FileRead::gone;
        part.diagnostics.push_back(
            SessionLogSupport::keptFileWarning("codex-rollout-unreadable-", installationID, file, *reason));
        return FileRead::kept;
    }
    if (!meta && rollout->messages.empty()) return FileRead::read;

    record.source = sessionSource(session);
    record.projectPath = jsonString(session, "cwd");
    record.rolloutPath = file.string();
    record.createdAt = started ? *started : rollout->firstDate.value_or(fileTime);
    record.updatedAt = rollout->lastDate.value_or(record.createdAt);
    thread.archived = isArchived(file, root);
    thread.hasAgentRole = jsonString(session, "agent_role").has_value();
    for (const char* key : {"id", "timestamp", "cwd", "originator", "cli_version", "source", "model_provider",
                            "agent_role", "git"}) {
        if (const Json* value = jsonMember(session, key)) record.rawMetadata[key] = *value;
    }
    record.rawMetadata["rollout_path"] = record.rolloutPath;
    if (rollout->oversizedLines > 0)
        part.diagnostics.push_back(
            skippedLinesWarning(record.threadID, installationID, rollout->oversizedLines));
    ConversationRecord named;
    named.stableID = record.conversationID;
    named.updatedAt = record.updatedAt;
    part.conversations.push_back(std::move(named));
    thread.rollout = std::move(*rollout);
    read.insert_or_assign(file, std::move(thread));
    return FileRead::read;
}

// Non-finite dates sort as the latest there is, so that the order stays consistent.
Date orderedDate(Date date) { return std::isfinite(date) ? date : std::numeric_limits<Date>::infinity(); }

// The messages of a thread's rollouts (a resumed or copied session leaves several): in date order,
// each rollout's in its own line order, and numbered on from 0 under the thread's ids, so that
// every message keeps an id of its own. An event that another rollout already gave (same date and
// payload: the rollout is a copy) is taken once. A thread of one rollout keeps its messages as
// they are.
std::vector<MessageRecord> threadMessages(const std::vector<RolloutThread*>& rollouts) {
    if (rollouts.size() == 1) return std::move(rollouts.front()->rollout.messages);
    using Event = std::tuple<Date, std::string_view, std::string_view>;  // date, payload, text
    std::map<Event, std::vector<std::size_t>> given;  // how often each rollout gave the event so far
    std::vector<std::size_t> next(rollouts.size(), 0);
    std::vector<MessageRecord*> taken;
    for (;;) {
        std::optional<std::size_t> earliest;
        for (std::size_t i = 0; i < rollouts.size(); ++i) {
            const auto& messages = rollouts[i]->rollout.messages;
            if (next[i] == messages.size()) continue;
            if (!earliest ||
                orderedDate(messages[next[i]].createdAt) <
                    orderedDate(rollouts[*earliest]->rollout.messages[next[*earliest]].createdAt))
                earliest = i;
        }
        if (!earliest) break;
        MessageRecord& message = rollouts[*earliest]->rollout.messages[next[*earliest]++];
        std::vector<std::size_t>& counts =
            given[{orderedDate(message.createdAt),
                   message.rawJSON ? std::string_view(*message.rawJSON) : std::string_view(), message.text}];
        counts.resize(rollouts.size(), 0);
        const std::size_t occurrence = ++counts[*earliest];
        bool copied = false;
        for (std::size_t i = 0; i < counts.size() && !copied; ++i)
            copied = i != *earliest && counts[i] >= occurrence;
        if (!copied) taken.push_back(&message);
    }
    std::vector<MessageRecord> merged;
    merged.reserve(taken.size());
    const std::string& threadID = rollouts.front()->record.threadID;
    for (MessageRecord* message : taken) {
        const auto ordinal = static_cast<std::int64_t>(merged.size());
        message->ordinal = ordinal;
        message->stableID =
            AdapterSupport::stableMessageID(SourceKind::codex, message->conversationID, ordinal);
        message->sourceMessageID = threadID + ":" + std::to_string(ordinal);
        merged.push_back(std::move(*message));
    }
    return merged;
}

// A thread's conversation from its rollouts: the first that is not archived (else the first) gives
// its folder, source and raw metadata, and the thread is archived only when all its rollouts are,
// so that an archived copy hides nothing. Its dates span the rollouts', its events and models are
// theirs together, and its token usage is the running total of the one written last.
ConversationRecord threadConversation(const std::vector<RolloutThread*>& rollouts,
                                      const std::vector<MessageRecord>& messages,
                                      const std::string& installationID) {
    const auto live = std::find_if(rollouts.begin(), rollouts.end(),
                                   [](const RolloutThread* rollout) { return !rollout->archived; });
    const RolloutThread& first = live != rollouts.end() ? **live : *rollouts.front();
    ThreadRecord record = first.record;
    CodexRolloutLines::Rollout described;
    std::optional<Date> usageDate;
    for (const RolloutThread* thread : rollouts) {
        const CodexRolloutLines::Rollout& rollout = thread->rollout;
        record.createdAt = std::min(record.createdAt, thread->record.createdAt);
        record.updatedAt = std::max(record.updatedAt, thread->record.updatedAt);
        described.eventCount += rollout.eventCount;
        for (const std::string& model : rollout.models) {
            if (std::find(described.models.begin(), described.models.end(), model) == described.models.end())
                described.models.push_back(model);
        }
        const Date written = orderedDate(rollout.lastDate.value_or(kDistantPast));
        if (rollout.tokenUsage && (!usageDate || written >= *usageDate)) {
            described.tokenUsage = rollout.tokenUsage;
            usageDate = written;
        }
    }
    record.isHidden = isHiddenThread(live == rollouts.end(), record.source, first.hasAgentRole);
    describeRollout(described, record.rawMetadata);
    return conversationRecord(record, messages, installationID);
}

// Replaces the records that name the threads by one conversation for each, with its messages, in
// the order the batch was in.
void buildThreadConversations(SourceImportBatch& batch, ReadRollouts& read,
                              const std::string& installationID) {
    std::map<std::string, std::vector<RolloutThread*>> byThread;
    for (auto& [path, rollout] : read) byThread[rollout.record.conversationID].push_back(&rollout);
    const std::vector<ConversationRecord> named = std::move(batch.conversations);
    batch.conversations.clear();
    for (const ConversationRecord& thread : named) {
        const auto found = byThread.find(thread.stableID);
        if (found == byThread.end()) continue;
        std::vector<MessageRecord> messages = threadMessages(found->second);
        DatabaseAdapterSupport::append(batch, threadConversation(found->second, messages, installationID),
                                       messages);
        byThread.erase(found);
    }
    BatchOrdering::sortConversationsNewestFirst(batch.conversations);
    BatchOrdering::sortMessagesInConversationOrder(batch.messages);
}

}  // namespace

// The threads keep the ids the state database gives them, so a library keeps its conversations
// when the database goes missing.
SourceImportBatch importBatch(const SourceInstallation& installation,
                              const std::optional<ImportCursor>& previousCursor) {
    const fs::path root = installation.rootPath;
    ReadRollouts read;
    SessionLogSupport::SessionFileSource source{
        kCursorKey,
        "codex-empty-",
        "No Codex rollout files were found under " + installation.rootPath + ".",
        [&](const fs::path& file, SourceImportBatch& part) {
            return importRolloutAlone(file, root, installation.id, part, read);
        },
        {}};
    source.givesBlobs = false;
    // Rollouts that share a thread are read together whenever one of them changed.
    SourceImportBatch batch = SessionLogSupport::importSessionFiles(
        installation, previousCursor,
        FileScanner::recursiveFiles(root, isRolloutName, FileScanner::UnlistableFolders::fail), source);
    buildThreadConversations(batch, read, installation.id);
    batch.diagnostics.insert(batch.diagnostics.begin(),
                             DatabaseAdapterSupport::warning(
                                 "codex-state-missing-" + installation.id, installation.id,
                                 "No Codex state_*.sqlite database was found at " + installation.rootPath +
                                     "; the conversations were read from its rollout files."));
    return batch;
}

}  // namespace tolva::CodexRolloutsAlone
