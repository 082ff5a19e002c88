/*
 * Imports Cursor conversations from three inputs: Markdown exports in the import folder, live
 * projects from the global state database, and agent transcript JSONL files under
 * ~/.cursor/projects. `Import::run` makes one pass. It loads the database values and workspace
 * map, reusing them from the previous cursor when no fingerprint changed. It then gathers
 * candidates from exports, live projects and transcripts, assigns their stable ids and emits them
 * into the batch. Live projects must be gathered before transcripts, because they fill the maps
 * that transcript reading consults. The fingerprints of every input go into the new cursor so that
 * unchanged files can be retained next time.
 */
#include "SourceAdapters/CursorAdapter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "AppCore/AppIdentity.h"
#include "AppCore/ToolDataFolders.h"
#include "Platform/Files.h"
#include "Platform/FolderListing.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/AdapterSupport.h"
#include "SourceAdapters/CursorImportInputs.h"
#include "SourceAdapters/CursorStateDatabase.h"
#include "SourceAdapters/CursorTranscript.h"
#include "SourceAdapters/CursorWorkspaceLocations.h"
#include "SourceAdapters/DatabaseAdapterSupport.h"

namespace tolva {

namespace fs = std::filesystem;
using CursorImportInputs::Candidate;
using CursorImportInputs::InputRecord;
using CursorImportInputs::StateInputs;

namespace {

// The same key is used to look up the previous cursor and to stamp the new one.
constexpr const char* kCursorKey = "cursor-live-and-imports";

// The database and workspace storage lie under the installation's root; the transcripts folder and
// import folder come from the environment, whatever the root.
struct Locations {
    fs::path globalDB;
    fs::path workspaceRoot;
    fs::path transcriptsRoot;
    fs::path importDirectory;
};

// Where Cursor writes its agent transcripts, whatever the installation's root.
fs::path transcriptsRoot(const AppRuntimeEnvironment& environment) {
    return paths::join(paths::join(environment.homeDirectory.string(), ".cursor"), "projects");
}

// Cursor's data folders, the one it keeps on this system last.
std::vector<fs::path> stateFolders(const AppRuntimeEnvironment& environment) {
    return ToolDataFolders::configFolders(environment, "Cursor", "Cursor");
}

Locations locationsOf(const SourceInstallation& installation, const AppRuntimeEnvironment& environment) {
    const std::string& root = installation.rootPath;
    // A root "/R" gives "/R/User/globalStorage/state.vscdb" and "/R/User/workspaceStorage".
    return {paths::join(paths::join(paths::join(root, "User"), "globalStorage"), "state.vscdb"),
            paths::join(paths::join(root, "User"), "workspaceStorage"), transcriptsRoot(environment),
            environment.cursorImportDirectory};
}

// "missing" when nothing exists there, else modification time and size.
std::string namedFingerprint(const fs::path& location) {
    const files::FileInfo info = files::status(location);
    return info.exists ? AdapterSupport::fileFingerprint(info, true) : "missing";
}

// All or nothing: unparsable text, a non-array, or any single non-object element gives absent.
// Absent also keeps the raw projects blob out of the batch.
std::optional<std::vector<Json>> parsedProjects(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    auto parsed = parseJsonDocument(*value);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<Json> projects;
    for (Json& element : *parsed) {
        if (!element.is_object()) return std::nullopt;
        projects.push_back(std::move(element));
    }
    return projects;
}

// All or nothing: one non-string value empties the whole map, so {"t1":"p1","t2":3} gives {}.
std::map<std::string, std::string> parsedMembership(const std::optional<std::string>& value) {
    std::map<std::string, std::string> membership;
    auto parsed = value ? parseJsonDocument(*value) : std::nullopt;
    if (!parsed || !parsed->is_object()) return membership;
    for (const auto& [transcriptID, projectID] : parsed->items()) {
        if (!projectID.is_string()) return {};
        membership[transcriptID] = projectID.get<std::string>();
    }
    return membership;
}

// A live project becomes a conversation with no messages, low confidence, read-only and hidden
// when archived.
ConversationRecord liveProjectRecord(const Json& project, const std::string& id,
                                     const SourceInstallation& installation,
                                     const CursorWorkspaceLocations::WorkspaceMap& workspaceMap) {
    ConversationRecord record;
    record.stableID = AdapterSupport::stableConversationID(SourceKind::cursor, id);
    record.installationID = installation.id;
    record.sourceKind = SourceKind::cursor;
    record.sourceConversationID = id;
    record.title = jsonString(project, "name").value_or("Cursor Project");
    record.subtitle = "Live state discovered. Import Markdown exports for transcript fidelity.";
    record.projectPath = CursorWorkspaceLocations::projectPath(project, workspaceMap);
    record.updatedAt = AdapterSupport::dateFrom(jsonMember(project, "lastUpdatedAt"), kDistantPast);
    // createdAt falls back to updatedAt, which itself falls back to kDistantPast.
    record.createdAt = AdapterSupport::dateFrom(jsonMember(project, "createdAt"), record.updatedAt);
    record.isWritable = false;
    record.isBeta = true;
    record.isHidden = CursorTranscript::isArchived(project);
    record.confidence = 0.25;
    record.messageCount = 0;
    record.rawMetadataJSON = AdapterSupport::jsonString(project);
    return record;
}

// The id is the prefix plus the installation id, so each kind of diagnostic is unique per
// installation.
DiagnosticRecord diagnostic(std::string prefix, const SourceInstallation& installation,
                            DiagnosticSeverity severity, std::string message) {
    return {std::move(prefix) + installation.id, installation.id, severity, std::move(message),
            currentDate()};
}

// The import folder's immediate entries in listing order; absent when it cannot be listed.
std::optional<std::vector<fs::path>> listing(const fs::path& folder) {
    std::error_code error;
    // A folder that cannot be opened gives absent, which run tells apart from an empty folder.
    fs::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::vector<fs::path> found;
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        // An error partway through stops the listing but keeps the entries already found.
        if (error) break;
        found.push_back(entries->path());
    }
    return found;
}

// One import pass, built and run once per importBatch call. run moves the batch out, so the object
// is not run twice.
class Import {
public:
    Import(const SourceInstallation& installation, const SourceImportContext& context)
        : installation_(installation),
          locations_(locationsOf(installation, context.environment)),
          previous_(CursorImportInputs::previousImport(context.existingCursor, kCursorKey)) {
        batch_.installation = installation;
    }

    SourceImportBatch run() {
        loadState();
        // Listed once, and used both for gathering and for the empty-folder notice.
        const auto exports = listing(locations_.importDirectory);
        if (exports) gatherExports(*exports);
        // Must come before gatherTranscripts, since it fills the membership map and the
        // projects-by-id map that transcript reading uses.
        gatherLiveProjects();
        gatherTranscripts();
        // The notice appears only for a folder that could be listed and is empty; a folder that
        // cannot be listed gives no notice.
        if (exports && exports->empty()) {
            batch_.diagnostics.push_back(
                diagnostic("cursor-markdown-empty-", installation_, DiagnosticSeverity::info,
                           "No imported Cursor Markdown exports found. Use Settings to "
                           "import exports for high-confidence transcripts."));
        }
        // Ids are settled across all candidates before any is emitted, because emit compares each
        // candidate's id with its final one.
        CursorImportInputs::assignStableIDs(candidates_);
        for (Candidate& candidate : candidates_) emit(candidate);
        AdapterSupport::sortConversationsNewestFirst(batch_.conversations);
        // Built after emit, because emit adds each candidate's input record.
        batch_.cursor = ImportCursor{installation_.id, kCursorKey, cursorPayload(), currentDate()};
        return std::move(batch_);
    }

private:
    // The state database's values and the workspace map: from the cursor when none of their files
    // changed, else read (the fingerprints taken first).
    void loadState() {
        // The fingerprints are taken before anything is read. Any change during the read then
        // leaves an older fingerprint stored, and the next import reads again.
        std::map<std::string, std::string> fingerprints =
            DatabaseAdapterSupport::databaseFingerprints(locations_.globalDB);
        std::vector<fs::path> workspaceFiles = AdapterSupport::recursiveFiles(
            locations_.workspaceRoot,
            [](const fs::path& file) { return file.filename() == "workspace.json"; });
        if (previous_.state) {
            // Files the previous state depended on that are not found now, such as workspace files
            // named from workspace.json, are fingerprinted too so they take part in the
            // comparison.
            for (const auto& [path, fingerprint] : previous_.state->files) {
                if (!fingerprints.contains(path)) workspaceFiles.emplace_back(path);
            }
        }
        for (auto& [path, fingerprint] : AdapterSupport::fileFingerprintMap(workspaceFiles, true))
            fingerprints.emplace(path, std::move(fingerprint));
        // Maps are compared key by key, so a new or vanished workspace.json also forces a fresh
        // read.
        stateUnchanged_ = previous_.state && previous_.state->files == fingerprints;
        if (stateUnchanged_) {
            state_ = std::move(*previous_.state);
            return;
        }
        std::vector<fs::path> read;
        state_.workspaceMap = CursorWorkspaceLocations::loadWorkspaceMap(locations_.workspaceRoot, &read);
        // Without the database the projects and membership stay absent.
        if (DatabaseAdapterSupport::itemExists(locations_.globalDB)) {
            auto values = CursorStateDatabase::read(locations_.globalDB);
            state_.projects = std::move(values.projects);
            state_.membership = std::move(values.membership);
        }
        // The stored set is the database files plus the files actually read during this load.
        state_.files = DatabaseAdapterSupport::databaseFingerprints(locations_.globalDB);
        for (auto& [path, fingerprint] : AdapterSupport::fileFingerprintMap(read, true))
            state_.files.emplace(path, std::move(fingerprint));
        // For every file in both sets, the fingerprint taken before reading replaces the one taken
        // after.
        for (const auto& [path, fingerprint] : fingerprints) {
            if (state_.files.contains(path)) state_.files[path] = fingerprint;
        }
    }

    void gatherExports(const std::vector<fs::path>& entries) {
        for (const fs::path& entry : entries) {
            // The extension is compared lowercased, so "Chat.MD" counts. Exports may always be
            // retained, since they depend on no state.
            if (text::lowercased(paths::extension(entry.string())) == "md")
                gatherFile(entry, CursorImportInputs::InputKind::markdownExport, true);
        }
    }

    void gatherLiveProjects() {
        // Without the database the membership map is never filled, so transcripts are read with no
        // projects.
        if (!DatabaseAdapterSupport::itemExists(locations_.globalDB)) {
            batch_.diagnostics.push_back(diagnostic("cursor-state-missing-", installation_,
                                                    DiagnosticSeverity::warning,
                                                    "Cursor global state database was not found."));
            return;
        }
        if (auto projects = parsedProjects(state_.projects)) {
            for (Json& project : *projects) {
                auto id = jsonString(project, "id");
                // Projects without an "id" text make no candidate and are not added to the map.
                if (!id) continue;
                Candidate candidate;
                candidate.conversation = liveProjectRecord(project, *id, installation_, state_.workspaceMap);
                candidate.summarize();
                candidates_.push_back(std::move(candidate));
                // Moved only after its record has been built from it.
                maps_.localProjectsByID[*id] = std::move(project);
            }
            // The stored text is kept as it is, under the id "<installation id>:global-projects".
            batch_.rawBlobs.push_back(RawSourceBlob{installation_.id + ":global-projects", installation_.id,
                                                    std::nullopt, "json", locations_.globalDB.string(),
                                                    *state_.projects, currentDate()});
        }
        // Parsed even when the projects list was rejected.
        maps_.localProjectMembership = parsedMembership(state_.membership);
        batch_.diagnostics.push_back(diagnostic(
            "cursor-live-beta-", installation_, DiagnosticSeverity::warning,
            std::string(
                "Cursor live-state extraction is beta. For complete transcripts, use exported Markdown "
                "files imported into ") +
                AppIdentity::displayName + "."));
    }

    void gatherTranscripts() {
        maps_.workspaceMap = state_.workspaceMap;
        for (const auto& [name, path] : state_.workspaceMap) {
            // emplace keeps the first path for a name, and names can collide: "/a-b" and "/a/b"
            // both give "a-b".
            maps_.workspacePathsByTranscriptDirectory.emplace(CursorTranscript::transcriptDirectoryName(path),
                                                              path);
        }
        if (!DatabaseAdapterSupport::itemExists(locations_.transcriptsRoot)) return;
        const auto found =
            AdapterSupport::recursiveFiles(locations_.transcriptsRoot, [](const fs::path& file) {
                // Only files shaped like agent-transcripts/<id>/<name>.jsonl match.
                return text::lowercased(paths::extension(file.string())) == "jsonl" &&
                       file.parent_path().parent_path().filename() == "agent-transcripts";
            });
        for (const fs::path& file : found)
            gatherFile(file, CursorImportInputs::InputKind::transcript, stateUnchanged_);
    }

    // Reads the candidate's file; false when it gives no conversation.
    bool read(Candidate& candidate) const {
        const fs::path file = candidate.inputPath;
        if (candidate.kind == CursorImportInputs::InputKind::markdownExport) {
            auto made = AdapterSupport::markdownConversation(SourceKind::cursor, installation_.id, file);
            if (!made) return false;
            candidate.conversation = std::move(made->conversation);
            candidate.messages = std::move(made->messages);
            candidate.blobs = {std::move(made->blob)};
            return true;
        }
        // Depends on maps_ already holding the projects, membership and transcript folders. Only
        // transcripts set transcriptID.
        auto transcript = CursorTranscript::projectTranscript(file, installation_.id, maps_);
        if (!transcript) return false;
        candidate.transcriptID = transcript->transcriptID;
        candidate.conversation = std::move(transcript->conversation);
        candidate.messages = std::move(transcript->messages);
        candidate.blobs = {std::move(transcript->blob)};
        return true;
    }

    // One export or transcript: retained from the cursor when its file is unchanged (and `mayRetain`),
    // else read.
    void gatherFile(const fs::path& file, CursorImportInputs::InputKind kind, bool mayRetain) {
        Candidate candidate;
        candidate.kind = kind;
        candidate.inputPath = file.string();
        candidate.fingerprint = AdapterSupport::fileFingerprint(files::status(file), true);
        const InputRecord* before = previous_.find(candidate.inputPath);
        // A candidate is retained only when retaining is allowed and the file's fingerprint equals
        // the recorded one.
        if (mayRetain && before && before->fingerprint == candidate.fingerprint) {
            // A previous record without a group is carried over unchanged and makes no candidate.
            if (!before->group) {
                inputs_.emplace_back(candidate.inputPath, *before);
                return;
            }
            candidate.retainFrom(*before);
        } else if (read(candidate)) {
            candidate.summarize();
        } else {
            // A file that gives no conversation is still recorded, with only its fingerprint, and
            // makes no candidate.
            InputRecord empty;
            empty.fingerprint = candidate.fingerprint;
            inputs_.emplace_back(candidate.inputPath, std::move(empty));
            return;
        }
        candidates_.push_back(std::move(candidate));
    }

    void emit(Candidate& candidate) {
        // Live projects have no input path and leave no input record.
        if (!candidate.inputPath.empty()) inputs_.push_back({candidate.inputPath, candidate.record()});
        // A candidate left without a final id is recorded but not emitted.
        if (!candidate.finalID) return;
        // Retained content whose id is unchanged is only listed as retained; nothing is re-sent.
        if (!candidate.conversation && candidate.retainedAs == candidate.finalID) {
            batch_.retainedConversationIDs.insert(*candidate.finalID);
            return;
        }
        // A retained candidate whose id changed is read again now; it is dropped if the read
        // fails.
        if (!candidate.conversation && !read(candidate)) return;
        // When the final id differs, the conversation, messages and blobs are moved to the
        // transcript's own id.
        if (candidate.conversation->stableID != *candidate.finalID) {
            CursorTranscript::reassignStableID(*candidate.conversation, candidate.messages, candidate.blobs,
                                               *candidate.transcriptID);
        }
        batch_.conversations.push_back(std::move(*candidate.conversation));
        for (MessageRecord& message : candidate.messages) batch_.messages.push_back(std::move(message));
        for (RawSourceBlob& blob : candidate.blobs) batch_.rawBlobs.push_back(std::move(blob));
    }

    std::string cursorPayload() const {
        // The three top-level locations are fingerprinted alongside the state and every input
        // record.
        return CursorImportInputs::payload({{"globalDB", namedFingerprint(locations_.globalDB)},
                                            {"importDirectory", namedFingerprint(locations_.importDirectory)},
                                            {"workspaceRoot", namedFingerprint(locations_.workspaceRoot)}},
                                           state_, inputs_);
    }

    // Held by reference, so the object must not outlive the installation passed to importBatch.
    const SourceInstallation& installation_;
    const Locations locations_;
    CursorImportInputs::PreviousImport previous_;
    StateInputs state_;
    bool stateUnchanged_ = false;
    CursorTranscript::Maps maps_;
    std::vector<Candidate> candidates_;
    std::vector<std::pair<std::string, InputRecord>> inputs_;
    SourceImportBatch batch_;
};

}  // namespace

std::vector<SourceInstallation> CursorAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    // All discovery is gated by the Cursor beta setting.
    if (!settings.enableCursorBeta) return {};
    const DatabaseAdapterSupport::InstallationTraits traits{
        SourceKind::cursor,
        "Cursor",
        SourceAccessMode::readOnly,
        true,
        SourceHealthStatus::degraded,
        "Live extraction is best-effort. Markdown exports are preferred for complete transcripts."};
    const std::vector<fs::path> folders = stateFolders(environment);
    std::vector<SourceInstallation> found =
        DatabaseAdapterSupport::installationAtOverrideOrDefault(settings, environment, folders, traits);
    // With a root override set, nothing found means no installation; the fallback below applies
    // only without an override.
    if (!found.empty() || settings.rootOverride(SourceKind::cursor)) return found;
    // Agent transcripts and imported exports are read without the state folder too; the installation
    // is then rooted where Cursor keeps that folder on this system. The import folder counts only
    // with something in it, since the application makes it empty at start-up.
    if (DatabaseAdapterSupport::itemExists(transcriptsRoot(environment)) ||
        !files::visibleEntryNames(environment.cursorImportDirectory).empty()) {
        found.push_back(DatabaseAdapterSupport::installationAt(folders.back(), traits));
    }
    return found;
}

std::vector<std::filesystem::path> CursorAdapter::searchedLocations(const AppSettingsSnapshot& settings,
                                                                    const AppRuntimeEnvironment& environment) const {
    if (!settings.enableCursorBeta) return {};
    auto locations = AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::cursor,
                                                                stateFolders(environment));
    // The transcripts folder is searched only without a root override; the import folder is always
    // searched.
    if (!settings.rootOverride(SourceKind::cursor)) locations.push_back(transcriptsRoot(environment));
    locations.push_back(environment.cursorImportDirectory);
    return locations;
}

SourceImportBatch CursorAdapter::importBatch(const SourceInstallation& installation,
                                             const SourceImportContext& context) const {
    return Import(installation, context).run();
}

}  // namespace tolva
