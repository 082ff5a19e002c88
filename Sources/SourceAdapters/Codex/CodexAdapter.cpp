#include "SourceAdapters/Codex/CodexAdapter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Codex/CodexRolloutLines.h"
#include "SourceAdapters/Codex/CodexRolloutsAlone.h"
#include "SourceAdapters/Codex/CodexThreads.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/FingerprintPayload.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva {

namespace fs = std::filesystem;
using namespace DatabaseAdapterSupport;

namespace {

constexpr std::string_view kCodexDefaultRoot = "~/.codex";

// The folder Codex keeps its data in: where $CODEX_HOME moves it, else "~/.codex".
std::filesystem::path codexDefaultRoot(const AppRuntimeEnvironment& environment) {
    return environment.codexHomeDirectory.value_or(environment.resolving(kCodexDefaultRoot));
}

// Version 3: a rollout's entry holds its thread's row digest beside the file's fingerprint.
// Version 4: conversations carry the models and token usage their rollouts record.
constexpr const char* kCodexCursorKey = "codex-root-scan-v4";
constexpr const char* kThreadsQuery = "SELECT * FROM threads ORDER BY updated_at DESC";

bool isStateDatabaseName(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with("state_") && paths::extension(name) == "sqlite";
}

// The newest state database below the root; of equal dates the first by path.
std::optional<fs::path> latestStateDatabase(const fs::path& root) {
    std::optional<fs::path> chosen;
    Date chosenDate = kDistantPast;
    for (const fs::path& file :
         FileScanner::recursiveFiles(root, isStateDatabaseName, FileScanner::UnlistableFolders::fail)) {
        const files::FileInfo info = files::status(file);
        const Date modified = info.exists ? info.modificationTime : kDistantPast;
        if (!chosen || modified > chosenDate) {
            chosen = file;
            chosenDate = modified;
        }
    }
    return chosen;
}

// The payload of the previous import's fingerprints by path, when the cursor is this adapter's.
const std::string* previousPayload(const std::optional<ImportCursor>& cursor) {
    return cursor && cursor->cursorKey == kCodexCursorKey ? &cursor->payloadJSON : nullptr;
}

Date codexDateColumn(const SQLiteRow& row, std::string_view column) {
    return AdapterSupport::dateFrom(row.doubleValue(column).value_or(0), kDistantPast);
}

bool isHidden(const SQLiteRow& row, const std::string& source) {
    const bool archived = row.find("archived") ? row.boolValue("archived") : row.boolValue("is_archived");
    return CodexThreads::isHiddenThread(archived, source, row.stringValue("agent_role").has_value());
}

// One file as the import saw it, before reading it.
struct ObservedFile {
    std::string path;
    std::string fingerprint;
};

class CodexImport {
public:
    CodexImport(const SourceInstallation& installation, const std::string* previousPayload)
        : installation_(installation), previous_(previousPayload) {
        batch_.installation = installation;
    }

    void observe(const fs::path& file) {
        builtFiles_.push_back({file.string(), FileFingerprint::fileFingerprint(files::status(file), true)});
    }

    // Unchanged threads are settled as their rows are read; the others are kept for buildPending.
    void handle(SQLiteRow& row) {
        const auto threadID = row.stringValue("id");
        if (!threadID) return;
        const std::string conversationID = AdapterSupport::stableConversationID(SourceKind::codex, *threadID);
        const std::string rolloutPath = row.stringValue("rollout_path").value_or("");
        const files::FileInfo rollout = rolloutPath.empty() ? files::FileInfo{} : files::status(rolloutPath);
        // The row's every column reaches the conversation (its title, dates, flags, raw metadata):
        // a thread is rebuilt when its row changed as well as when its rollout did.
        const std::string fingerprint =
            FileFingerprint::fileFingerprint(rollout, true) + " " +
            FileFingerprint::contentDigest(jsonObject(row, BlobForm::base64).dump());

        if (isUnchanged(rolloutPath, rollout, fingerprint)) {
            if (batch_.retainedConversationIDs.insert(conversationID).second) {
                retainedFiles_.push_back({rolloutPath, fingerprint});
            }
            return;
        }
        if (!rolloutPath.empty()) builtFiles_.push_back({rolloutPath, fingerprint});
        pending_.push_back({std::move(row), *threadID, conversationID, rolloutPath, rollout});
    }

    // The kept threads, in the order of their rows, once the state database is closed again.
    void buildPending() {
        for (const PendingThread& thread : pending_) {
            build(thread.row, thread.threadID, thread.conversationID, thread.rolloutPath, thread.rollout);
        }
        pending_.clear();
    }

    SourceImportBatch finish() {
        std::map<std::string, std::string> fingerprints;
        for (const auto* list : {&builtFiles_, &retainedFiles_}) {
            for (const ObservedFile& file : *list) fingerprints.insert_or_assign(file.path, file.fingerprint);
        }
        batch_.cursor =
            ImportCursor{installation_.id, kCodexCursorKey, fingerprintPayload(fingerprints), currentDate()};
        return std::move(batch_);
    }

private:
    // Only a regular file whose fingerprint matches the previous import's is left alone; a
    // missing file or a folder is rebuilt so that its warning stays in the batch.
    bool isUnchanged(const std::string& rolloutPath, const files::FileInfo& rollout,
                     const std::string& fingerprint) const {
        if (rolloutPath.empty() || previous_.empty() || !rollout.isRegular) return false;
        const auto stored = previous_.find(rolloutPath);
        return stored && *stored == fingerprint;
    }

    void build(const SQLiteRow& row, const std::string& threadID, const std::string& conversationID,
               const std::string& rolloutPath, const files::FileInfo& rollout) {
        CodexThreads::ThreadRecord record{threadID,
                                          conversationID,
                                          text::trimmed(row.stringValue("title").value_or("")),
                                          row.stringValue("source").value_or(""),
                                          row.stringValue("cwd"),
                                          rolloutPath,
                                          codexDateColumn(row, "created_at"),
                                          codexDateColumn(row, "updated_at"),
                                          false,
                                          jsonObject(row, BlobForm::base64)};
        record.isHidden = isHidden(row, record.source);
        const CodexRolloutLines::Thread thread{conversationID, threadID, record.updatedAt};

        std::vector<MessageRecord> messages;
        if (!rolloutPath.empty()) {
            if (!rollout.exists || rollout.isDirectory) {
                batch_.diagnostics.push_back(
                    warning("codex-rollout-missing-" + threadID, installation_.id,
                            "Codex rollout file missing for thread " + threadID + "."));
            } else if (rollout.size > 0) {
                auto read = CodexRolloutLines::readRollout(rolloutPath, thread);
                if (!read && keptUnreadable(threadID, conversationID, rolloutPath)) return;
                if (read) {
                    messages = std::move(read->messages);
                    CodexThreads::describeRollout(*read, record.rawMetadata);
                    if (read->oversizedLines > 0)
                        batch_.diagnostics.push_back(CodexThreads::skippedLinesWarning(
                            threadID, installation_.id, read->oversizedLines));
                }
            }
        }
        const std::string firstUserMessage =
            text::trimmed(row.stringValue("first_user_message").value_or(""));
        if (auto pending =
                CodexRolloutLines::pendingUserMessage(firstUserMessage, thread, record.createdAt, messages)) {
            messages.insert(messages.begin(), std::move(*pending));
        }
        append(batch_, CodexThreads::conversationRecord(record, messages, installation_.id), messages);
    }

    // A rollout that exists but could not be read keeps its thread as stored, with a warning; its
    // fingerprint leaves the cursor, so the next import tries it again. False when it is gone.
    bool keptUnreadable(const std::string& threadID, const std::string& conversationID,
                        const std::string& rolloutPath) {
        const auto reason = CodexThreads::unreadableReason(rolloutPath);
        if (!reason) return false;
        batch_.retainedConversationIDs.insert(conversationID);
        std::erase_if(builtFiles_, [&](const ObservedFile& file) { return file.path == rolloutPath; });
        batch_.diagnostics.push_back(warning("codex-rollout-unreadable-" + threadID, installation_.id,
                                             "The file \u201c" + rolloutPath + "\u201d couldn't be read: " +
                                                 *reason + ". What it held at the previous import is kept."));
        return true;
    }

    // A thread to build, as its row and status were read.
    struct PendingThread {
        SQLiteRow row;
        std::string threadID;
        std::string conversationID;
        std::string rolloutPath;
        files::FileInfo rollout;
    };

    const SourceInstallation& installation_;
    const FingerprintPayload::FingerprintLookup previous_;
    std::vector<PendingThread> pending_;
    SourceImportBatch batch_;
    std::vector<ObservedFile> builtFiles_;  // the state database first, then rebuilt rollouts
    std::vector<ObservedFile> retainedFiles_;
};

}  // namespace

std::vector<SourceInstallation> CodexAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return installationAtOverrideOrDefault(settings, environment, {codexDefaultRoot(environment)},
                                           {SourceKind::codex, "Codex", SourceAccessMode::writable, false,
                                            SourceHealthStatus::healthy, std::nullopt});
}

std::vector<std::filesystem::path> CodexAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::codex,
                                                      {codexDefaultRoot(environment)});
}

std::vector<std::filesystem::path> CodexAdapter::watchedLocations(const SourceInstallation& installation,
                                                                  const AppRuntimeEnvironment&) const {
    return {installation.rootPath};
}

SourceImportBatch CodexAdapter::importBatch(const SourceInstallation& installation,
                                            const SourceImportContext& context) const {
    const auto database = latestStateDatabase(installation.rootPath);
    if (!database) return CodexRolloutsAlone::importBatch(installation, context.existingCursor);
    AdapterSupport::requireReadableDatabaseFile(*database);
    CodexImport import(installation, previousPayload(context.existingCursor));
    import.observe(*database);
    // Rows are settled as they are read, so a large table of unchanged threads is never held whole.
    SQLiteFileReader::forEachRow(*database, kThreadsQuery, {}, [&](SQLiteRow& row) {
        import.handle(row);
        return true;
    });
    import.buildPending();
    return import.finish();
}

}  // namespace tolva
