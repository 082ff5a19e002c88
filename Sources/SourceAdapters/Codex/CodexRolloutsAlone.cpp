#include "SourceAdapters/Codex/CodexRolloutsAlone.h"

#include <cctype>
#include <string>
#include <string_view>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "SourceAdapters/Codex/CodexRolloutLines.h"
#include "SourceAdapters/Codex/CodexThreads.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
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

// One rollout of a home without a state database: the session Codex records first gives the
// thread's id, folder and source (the long instruction texts are left out of the raw metadata);
// the events give its dates, the file's time standing in only when none has one.
SessionLogSupport::FileRead importRolloutAlone(const fs::path& file, const fs::path& root,
                                               const std::string& installationID, SourceImportBatch& part) {
    using SessionLogSupport::FileRead;
    const std::optional<Json> meta = CodexRolloutLines::sessionMeta(file);
    const Json session = meta.value_or(Json::object());
    ThreadRecord record;
    record.threadID = jsonString(session, "id").value_or(threadIDFromName(file));
    record.conversationID = AdapterSupport::stableConversationID(SourceKind::codex, record.threadID);
    const auto started = AdapterSupport::dateFromISO8601(jsonString(session, "timestamp"));
    const Date fileTime = files::status(file).modificationTime;
    auto read = CodexRolloutLines::readRollout(
        file, {record.conversationID, record.threadID, started.value_or(fileTime)});
    if (!read) {
        const auto reason = unreadableReason(file.string());
        if (!reason) return FileRead::gone;
        part.diagnostics.push_back(
            SessionLogSupport::keptFileWarning("codex-rollout-unreadable-", installationID, file, *reason));
        return FileRead::kept;
    }
    if (!meta && read->messages.empty()) return FileRead::read;

    record.source = sessionSource(session);
    record.projectPath = jsonString(session, "cwd");
    record.rolloutPath = file.string();
    record.createdAt = started ? *started : read->firstDate.value_or(fileTime);
    record.updatedAt = read->lastDate.value_or(record.createdAt);
    record.isHidden =
        isHiddenThread(isArchived(file, root), record.source, jsonString(session, "agent_role").has_value());
    for (const char* key : {"id", "timestamp", "cwd", "originator", "cli_version", "source", "model_provider",
                            "agent_role", "git"}) {
        if (const Json* value = jsonMember(session, key)) record.rawMetadata[key] = *value;
    }
    record.rawMetadata["rollout_path"] = record.rolloutPath;
    describeRollout(*read, record.rawMetadata);
    if (read->oversizedLines > 0)
        part.diagnostics.push_back(
            skippedLinesWarning(record.threadID, installationID, read->oversizedLines));
    DatabaseAdapterSupport::append(part, conversationRecord(record, read->messages, installationID),
                                   read->messages);
    return FileRead::read;
}

}  // namespace

// The threads keep the ids the state database gives them, so a library keeps its conversations
// when the database goes missing.
SourceImportBatch importBatch(const SourceInstallation& installation,
                              const std::optional<ImportCursor>& previousCursor) {
    const fs::path root = installation.rootPath;
    SessionLogSupport::SessionFileSource source{
        kCursorKey,
        "codex-empty-",
        "No Codex rollout files were found under " + installation.rootPath + ".",
        [&](const fs::path& file, SourceImportBatch& part) {
            return importRolloutAlone(file, root, installation.id, part);
        },
        {}};
    source.givesBlobs = false;
    SourceImportBatch batch = SessionLogSupport::importSessionFiles(
        installation, previousCursor,
        FileScanner::recursiveFiles(root, isRolloutName, FileScanner::UnlistableFolders::fail), source);
    batch.diagnostics.insert(batch.diagnostics.begin(),
                             DatabaseAdapterSupport::warning(
                                 "codex-state-missing-" + installation.id, installation.id,
                                 "No Codex state_*.sqlite database was found at " + installation.rootPath +
                                     "; the conversations were read from its rollout files."));
    return batch;
}

}  // namespace tolva::CodexRolloutsAlone
