#include "SourceAdapters/Internal/Support/SessionLogSupport.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/BatchOrdering.h"
#include "SourceAdapters/Support/FileFingerprint.h"

namespace tolva::SessionLogSupport {

namespace fs = std::filesystem;

namespace {

// What the previous import recorded of one file.
struct RecordedFile {
    std::string fingerprint;
    std::vector<std::string> conversationIDs;
};

// The previous import's files by path; empty unless the cursor is of `cursorKey` and its payload
// has the expected shape throughout.
std::map<std::string, RecordedFile> recordedFiles(const std::optional<ImportCursor>& cursor,
                                                  std::string_view cursorKey) {
    std::map<std::string, RecordedFile> recorded;
    if (!cursor || cursor->cursorKey != cursorKey) return recorded;
    const auto payload = parseJsonDocument(cursor->payloadJSON);
    const Json* files = payload && payload->is_object() ? jsonMember(*payload, "files") : nullptr;
    if (!files || !files->is_object()) return recorded;
    for (const auto& [path, entry] : files->items()) {
        const auto fingerprint = entry.is_object() ? jsonString(entry, "fingerprint") : std::nullopt;
        const Json* ids = entry.is_object() ? jsonMember(entry, "conversations") : nullptr;
        if (!fingerprint || !ids || !ids->is_array()) return {};
        RecordedFile file{*fingerprint, {}};
        for (const Json& id : *ids) {
            if (!id.is_string()) return {};
            file.conversationIDs.push_back(id.get<std::string>());
        }
        recorded.emplace(path, std::move(file));
    }
    return recorded;
}

// One listed file in this import.
struct ListedFile {
    fs::path path;
    std::string fingerprint;                 // observed before any read
    const RecordedFile* previous = nullptr;  // set while the file may still be left unread
    const RecordedFile* kept = nullptr;      // set when it could not be read and keeps what it gave
    bool isRead = false;
    SourceImportBatch part;  // what reading it gave (records only)
    std::vector<std::string> conversationIDs;
};

// True when a conversation built now has no blob while others are retained: a blob stored for it
// earlier would then stay beside it.
bool leavesStaleBlobs(const SourceImportBatch& batch) {
    if (batch.retainedConversationIDs.empty()) return false;
    std::set<std::string> withBlob;
    for (const RawSourceBlob& blob : batch.rawBlobs) {
        if (blob.conversationID) withBlob.insert(*blob.conversationID);
    }
    return std::any_of(batch.conversations.begin(), batch.conversations.end(),
                       [&](const ConversationRecord& c) { return withBlob.count(c.stableID) == 0; });
}

bool sharesAny(const std::vector<std::string>& ids, const std::set<std::string>& set) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return set.count(id) > 0; });
}

class Import {
public:
    // `readEverything`: every file is read; the previous cursor only serves the files kept.
    Import(const SourceInstallation& installation, const std::optional<ImportCursor>& previousCursor,
           const std::vector<fs::path>& files, const SessionFileSource& source, bool readEverything)
        : installation_(installation),
          source_(source),
          recorded_(recordedFiles(previousCursor, source.cursorKey)),
          readEverything_(readEverything) {
        observe(files);
    }

    SourceImportBatch run() {
        // Conversations a read file gives now, or some file gave at the previous import and no longer
        // does as it did: every file that holds one of them is read, so that copies merge as before.
        for (ListedFile& file : listed_) {
            if (!file.previous) read(file);
        }
        for (bool more = true; more;) {
            more = false;
            for (ListedFile& file : listed_) {
                if (file.previous && sharesAny(file.previous->conversationIDs, touched_)) {
                    read(file);
                    more = true;
                }
            }
        }
        return assemble();
    }

private:
    void observe(const std::vector<fs::path>& files) {
        std::set<std::string> listedPaths;
        for (const fs::path& path : files) {
            const auto [fingerprint, isRetainable] = observed(path);
            ListedFile file{path, fingerprint, nullptr, nullptr, false, {}, {}};
            listedPaths.insert(path.string());
            const auto found = recorded_.find(path.string());
            const bool passedOver = source_.isPassedOver && source_.isPassedOver(path);
            if (found != recorded_.end() && !passedOver && !readEverything_ && isRetainable &&
                found->second.fingerprint == file.fingerprint && !found->second.conversationIDs.empty()) {
                file.previous = &found->second;
            } else if (found != recorded_.end()) {
                touched_.insert(found->second.conversationIDs.begin(), found->second.conversationIDs.end());
            }
            if (passedOver) file.isRead = true;  // nothing to read: it stays in the cursor only
            listed_.push_back(std::move(file));
        }
        for (const auto& [path, file] : recorded_) {
            if (!listedPaths.count(path))
                touched_.insert(file.conversationIDs.begin(), file.conversationIDs.end());
        }
    }

    // The entry's fingerprint, and whether a match may leave it unread.
    std::pair<std::string, bool> observed(const fs::path& path) const {
        if (source_.folderFingerprint) return {source_.folderFingerprint(path), true};
        const files::FileInfo info = files::status(path);
        return {FileFingerprint::fileFingerprint(info, true), info.isRegular};
    }

    void read(ListedFile& file) {
        file.previous = nullptr;
        if (file.isRead) return;
        file.isRead = true;
        if (source_.read(file.path, file.part) == FileRead::kept) {
            file.part.conversations.clear();
            file.part.messages.clear();
            file.part.rawBlobs.clear();
            const auto found = recorded_.find(file.path.string());
            if (found != recorded_.end()) file.kept = &found->second;
            return;
        }
        std::set<std::string> ids;
        for (const ConversationRecord& conversation : file.part.conversations) {
            if (ids.insert(conversation.stableID).second)
                file.conversationIDs.push_back(conversation.stableID);
        }
        touched_.insert(ids.begin(), ids.end());
    }

    // The ids that the conversations of an unread file keep in the library, with those of a later
    // file that repeat an earlier file's id moved to distinct ones (when the source keeps them apart).
    // The cursor records the ids as read, so that files giving one id are still read together.
    std::vector<std::string> keepApart(ListedFile& file, const std::vector<std::string>& ids, bool unread,
                                       std::set<std::string>& given) const {
        std::vector<std::string> kept;
        for (const std::string& id : ids) {
            if (!source_.distinctID || given.insert(id).second) {
                kept.push_back(id);
                continue;
            }
            std::string distinct = source_.distinctID(id, file.path);
            if (!unread) source_.moveToID(file.part, id, distinct);
            kept.push_back(std::move(distinct));
        }
        return kept;
    }

    SourceImportBatch assemble() {
        SourceImportBatch batch;
        batch.installation = installation_;
        Json entries = Json::object();
        std::set<std::string> given;
        for (ListedFile& file : listed_) {
            const RecordedFile* unread = file.previous ? file.previous : file.kept;
            const std::vector<std::string>& ids = unread ? unread->conversationIDs : file.conversationIDs;
            const std::vector<std::string> kept = keepApart(file, ids, unread != nullptr, given);
            if (unread) batch.retainedConversationIDs.insert(kept.begin(), kept.end());
            append(file.part, batch);
            // A kept file keeps its previous fingerprint, so that the next import reads it again.
            const std::string& fingerprint = file.kept ? file.kept->fingerprint : file.fingerprint;
            entries[file.path.string()] = Json{{"fingerprint", fingerprint}, {"conversations", ids}};
        }
        for (const ConversationRecord& conversation : batch.conversations) {
            batch.retainedConversationIDs.erase(conversation.stableID);
        }
        const Date now = currentDate();
        if (batch.conversations.empty() && batch.retainedConversationIDs.empty()) {
            batch.diagnostics.push_back({source_.emptyPrefix + installation_.id, installation_.id,
                                         DiagnosticSeverity::info, source_.emptyMessage, now});
        }
        BatchOrdering::sortConversationsNewestFirst(batch.conversations);
        BatchOrdering::sortMessagesInConversationOrder(batch.messages);
        batch.cursor =
            ImportCursor{installation_.id, source_.cursorKey,
                         AdapterSupport::jsonString(Json{{"files", std::move(entries)}}).value_or("{}"), now};
        return batch;
    }

    // Each list is taken whole while the batch's is empty, and the part's lists let go once moved:
    // a file of many messages is not held twice.
    template <class Record>
    static void moveAll(std::vector<Record>& from, std::vector<Record>& to) {
        if (to.empty()) {
            to.swap(from);
        } else {
            std::move(from.begin(), from.end(), std::back_inserter(to));
        }
        std::vector<Record>().swap(from);
    }

    static void append(SourceImportBatch& part, SourceImportBatch& batch) {
        moveAll(part.conversations, batch.conversations);
        moveAll(part.messages, batch.messages);
        moveAll(part.rawBlobs, batch.rawBlobs);
        moveAll(part.diagnostics, batch.diagnostics);
    }

    const SourceInstallation& installation_;
    const SessionFileSource& source_;
    const std::map<std::string, RecordedFile> recorded_;
    const bool readEverything_;
    std::vector<ListedFile> listed_;
    std::set<std::string> touched_;
};

}  // namespace

std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment) {
    const auto override = settings.rootOverride(kind);
    std::filesystem::path root =
        environment.resolving(override ? std::string_view(*override) : defaultFolder);
    if (files::status(root).isGone()) return std::nullopt;
    return root;
}

SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root,
                                        std::string displayName) {
    SourceInstallation installation;
    installation.id = std::string(rawValue(kind)) + ":" + root.string();
    installation.kind = kind;
    installation.displayName = std::move(displayName);
    installation.rootPath = root.string();
    installation.accessMode = SourceAccessMode::writable;
    installation.isBeta = false;
    installation.isEnabled = true;
    installation.healthStatus = SourceHealthStatus::healthy;
    return installation;
}

SourceImportBatch importSessionFiles(const SourceInstallation& installation,
                                     const std::optional<ImportCursor>& previousCursor,
                                     const std::vector<std::filesystem::path>& files,
                                     const SessionFileSource& source) {
    SourceImportBatch batch = Import(installation, previousCursor, files, source, false).run();
    // Rare (a session file that stopped being UTF-8): reading everything replaces every blob.
    if (source.givesBlobs && leavesStaleBlobs(batch))
        batch = Import(installation, previousCursor, files, source, true).run();
    return batch;
}

DiagnosticRecord keptFileWarning(std::string_view idPrefix, const std::string& installationID,
                                 const std::filesystem::path& file, const std::string& reason) {
    return {std::string(idPrefix) + file.string(), installationID, DiagnosticSeverity::warning,
            "The file \u201c" + file.string() + "\u201d couldn't be read: " + reason +
                ". What it held at the previous import is kept.",
            currentDate()};
}

std::optional<std::string> loadSessionFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                           std::string_view idPrefix, const std::string& installationID,
                                           SourceImportBatch& part, FileRead& outcome) {
    files::ReadProblem problem;
    auto bytes = AdapterSupport::loadDataFile(file, maximumBytes, &problem);
    if (bytes) return bytes;
    outcome = problem.gone ? FileRead::gone : FileRead::kept;
    if (!problem.gone)
        part.diagnostics.push_back(keptFileWarning(idPrefix, installationID, file, problem.reason));
    return std::nullopt;
}

}  // namespace tolva::SessionLogSupport
