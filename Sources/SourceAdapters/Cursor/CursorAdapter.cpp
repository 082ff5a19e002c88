#include "SourceAdapters/Cursor/CursorAdapter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "AppCore/AppIdentity.h"
#include "AppCore/FactObservations.h"
#include "AppCore/ToolDataFolders.h"
#include "Platform/Files.h"
#include "Platform/FolderListing.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Cursor/CursorTranscript.h"
#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"
#include "SourceAdapters/Internal/Cursor/CursorImportInputs.h"
#include "SourceAdapters/Internal/Cursor/CursorStateDatabase.h"
#include "SourceAdapters/Internal/Support/BatchCollector.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdapters/Support/MarkdownConversationImport.h"

namespace tolva {

namespace fs = std::filesystem;
using CursorImportInputs::Candidate;
using CursorImportInputs::InputRecord;
using CursorImportInputs::StateInputs;

namespace {

constexpr const char* kCursorKey = "cursor-live-and-imports";
// Transcripts whose text is this long or longer are stored while they are read, in pieces.
constexpr std::size_t kTranscriptPiecesBytes = std::size_t{1} << 20;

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
    return {paths::join(paths::join(paths::join(root, "User"), "globalStorage"), "state.vscdb"),
            paths::join(paths::join(root, "User"), "workspaceStorage"), transcriptsRoot(environment),
            environment.cursorImportDirectory};
}

// "missing" when nothing exists there, else modification time and size.
std::string namedFingerprint(const fs::path& location) {
    const files::FileInfo info = files::status(location);
    return info.exists ? FileFingerprint::fileFingerprint(info, true) : "missing";
}

using Membership = std::map<std::string, std::string>;

std::optional<Membership> parsedMembership(const std::optional<std::string>& value) {
    auto parsed = value ? parseJsonDocument(*value) : std::nullopt;
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Membership membership;
    for (const auto& [transcriptID, projectID] : parsed->items()) {
        if (!projectID.is_string()) return std::nullopt;
        membership[transcriptID] = projectID.get<std::string>();
    }
    return membership;
}

constexpr double kLiveProjectConfidence = 0.25;
constexpr std::size_t kLiveProjectTitleCharacters = 100;

Date liveProjectUpdatedAt(const Json& project) {
    return AdapterSupport::dateFrom(jsonMember(project, "lastUpdatedAt"), kDistantPast);
}

ConversationRecord liveProjectRecord(const Json& project, const std::string& id,
                                     const SourceInstallation& installation,
                                     const CursorWorkspaceLocations::WorkspaceMap& workspaceMap) {
    ConversationRecord record;
    record.stableID = AdapterSupport::stableConversationID(SourceKind::cursor, id);
    record.installationID = installation.id;
    record.sourceKind = SourceKind::cursor;
    record.sourceConversationID = id;
    record.title = text::prefixGraphemes(jsonString(project, "name").value_or("Cursor Project"),
                                         kLiveProjectTitleCharacters);
    record.subtitle = "Live state discovered. Import Markdown exports for transcript fidelity.";
    record.projectPath = CursorWorkspaceLocations::projectPath(project, workspaceMap);
    record.updatedAt = liveProjectUpdatedAt(project);
    record.createdAt = AdapterSupport::dateFrom(jsonMember(project, "createdAt"), record.updatedAt);
    record.isWritable = false;
    record.isBeta = true;
    record.isHidden = CursorTranscript::isArchived(project);
    record.confidence = kLiveProjectConfidence;
    record.messageCount = 0;
    record.rawMetadataJSON = AdapterSupport::jsonString(project);
    return record;
}

DiagnosticRecord cursorDiagnostic(std::string prefix, const SourceInstallation& installation,
                                  DiagnosticSeverity severity, std::string message) {
    return {std::move(prefix) + installation.id, installation.id, severity, std::move(message),
            currentDate()};
}

// The import folder's immediate entries in listing order; absent when it is gone. Throws when it
// exists but cannot be listed, since its exports would otherwise pass for deleted.
std::optional<std::vector<fs::path>> listing(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::vector<fs::path> found;
    for (auto end = fs::directory_iterator(); !error && entries != end; entries.increment(error)) {
        found.push_back(entries->path());
    }
    if (!error) return found;
    FileScanner::requireListableFolder(folder);
    return std::nullopt;
}

bool isWorkspaceFile(const fs::path& file) { return file.filename() == "workspace.json"; }

bool isTranscriptFile(const fs::path& file) {
    return text::lowercased(paths::extension(file.string())) == "jsonl" &&
           file.parent_path().parent_path().filename() == "agent-transcripts";
}

// What reading an export or a transcript gave.
enum class FileRead {
    made,     // its conversation
    nothing,  // no conversation: the file is gone, or holds none
    kept,     // the file exists but cannot be read whole as text: what it gave before stays
};

class CursorImport {
public:
    CursorImport(const SourceInstallation& installation, const SourceImportContext& context)
        : installation_(installation),
          locations_(locationsOf(installation, context.environment)),
          previous_(CursorImportInputs::previousImport(context.existingCursor, kCursorKey)) {}

    // Hands each conversation to the sink once every input is gathered and each has its id, then the
    // rest of the batch.
    void run(ImportBatchSink& sink) {
        loadState();
        const auto exports = listing(locations_.importDirectory);
        if (exports) gatherExports(*exports);
        gatherLiveProjects();
        gatherTranscripts();
        if (exports && exports->empty()) {
            end_.diagnostics.push_back(
                cursorDiagnostic("cursor-markdown-empty-", installation_, DiagnosticSeverity::info,
                                 "No imported Cursor Markdown exports found. Use Settings to "
                                 "import exports for high-confidence transcripts."));
        }
        CursorImportInputs::assignStableIDs(candidates_);
        for (Candidate& candidate : candidates_) emit(candidate, sink);
        candidates_ = std::vector<Candidate>();
        end_.cursor = ImportCursor{installation_.id, kCursorKey, cursorPayload(), currentDate()};
        sink.finish(std::move(end_));
    }

private:
    // The state database's values and the workspace map: from the cursor when none of their files
    // changed, else read (the fingerprints taken first).
    void loadState() {
        std::map<std::string, std::string> fingerprints =
            DatabaseAdapterSupport::databaseFingerprints(locations_.globalDB);
        std::vector<fs::path> workspaceFiles = FileScanner::recursiveFiles(
            locations_.workspaceRoot, isWorkspaceFile, FileScanner::UnlistableFolders::fail);
        if (previous_.state) {
            for (const auto& [path, fingerprint] : previous_.state->files) {
                if (!fingerprints.contains(path)) workspaceFiles.emplace_back(path);
            }
        }
        for (auto& [path, fingerprint] : FileFingerprint::fileFingerprintMap(workspaceFiles, true))
            fingerprints.emplace(path, std::move(fingerprint));
        stateUnchanged_ = previous_.state && previous_.state->files == fingerprints;
        if (stateUnchanged_) {
            state_ = std::move(*previous_.state);
            return;
        }
        std::vector<fs::path> read;
        state_.workspaceMap = CursorWorkspaceLocations::loadWorkspaceMap(locations_.workspaceRoot, &read);
        if (DatabaseAdapterSupport::itemExists(locations_.globalDB)) {
            // A FIFO would hold SQLite's open forever; a folder or an empty file stands for a database
            // being replaced, never for one without projects.
            AdapterSupport::requireReadableDatabaseFile(locations_.globalDB);
            auto values = CursorStateDatabase::read(locations_.globalDB);
            state_.projects = std::move(values.projects);
            state_.membership = std::move(values.membership);
        }
        state_.files = DatabaseAdapterSupport::databaseFingerprints(locations_.globalDB);
        for (auto& [path, fingerprint] : FileFingerprint::fileFingerprintMap(read, true))
            state_.files.emplace(path, std::move(fingerprint));
        for (const auto& [path, fingerprint] : fingerprints) {
            if (state_.files.contains(path)) state_.files[path] = fingerprint;
        }
    }

    void gatherExports(const std::vector<fs::path>& entries) {
        for (const fs::path& entry : entries) {
            if (text::lowercased(paths::extension(entry.string())) == "md")
                gatherFile(entry, CursorImportInputs::InputKind::markdownExport, true);
        }
    }

    void gatherLiveProjects() {
        if (!DatabaseAdapterSupport::itemExists(locations_.globalDB)) {
            end_.diagnostics.push_back(cursorDiagnostic("cursor-state-missing-", installation_,
                                                        DiagnosticSeverity::warning,
                                                        "Cursor global state database was not found."));
            return;
        }
        const StateInputs* previousState = previous_.state && !stateUnchanged_ ? &*previous_.state : nullptr;
        maps_.localProjectMembership = parsedOrPrevious(state_.membership, parsedMembership,
                                                        previousState ? &previousState->membership : nullptr,
                                                        CursorStateDatabase::kMembershipKey)
                                           .value_or(Membership{});
        const auto liveProjects = [this](const std::optional<std::string>& value) {
            return readProjects(value);
        };
        auto projects = parsedOrPrevious(state_.projects, liveProjects,
                                         previousState ? &previousState->projects : nullptr,
                                         CursorStateDatabase::kProjectsKey);
        if (projects) {
            maps_.localProjectsByID = std::move(*projects);
            end_.rawBlobs.push_back(RawSourceBlob{installation_.id + ":global-projects", installation_.id,
                                                  std::nullopt, "json", locations_.globalDB.string(),
                                                  *state_.projects, currentDate()});
        }
        end_.diagnostics.push_back(cursorDiagnostic(
            "cursor-live-beta-", installation_, DiagnosticSeverity::warning,
            std::string(
                "Cursor live-state extraction is beta. For complete transcripts, use exported Markdown "
                "files imported into ") +
                AppIdentity::displayName + "."));
    }

    // The live projects of a projects value that is a list of objects: a candidate for each one with
    // a text id, appended to the candidates, and the project objects that the membership names (a
    // later one of an id replacing an earlier one). Parsed one project at a time, so that a long list
    // costs its records rather than a parsed copy of itself. Absent, with no candidate added, for any
    // other value.
    std::optional<std::map<std::string, Json>> readProjects(const std::optional<std::string>& value) {
        if (!value) return std::nullopt;
        std::set<std::string_view> named;
        for (const auto& [transcriptID, projectID] : maps_.localProjectMembership) named.insert(projectID);
        std::map<std::string, Json> members;
        const std::size_t before = candidates_.size();
        bool allObjects = true;
        const bool parsed = forEachArrayElement(*value, [&](Json& project) {
            allObjects = allObjects && project.is_object();
            const auto id = allObjects ? jsonString(project, "id") : std::nullopt;
            if (!id) return;
            Candidate& candidate = candidates_.emplace_back();
            candidate.group = AdapterSupport::stableConversationID(SourceKind::cursor, *id);
            candidate.confidence = kLiveProjectConfidence;
            candidate.updatedAt = liveProjectUpdatedAt(project);
            candidate.liveProject = writeJsonCompact(project);
            if (named.contains(*id)) members[*id] = std::move(project);
        });
        if (parsed && allObjects) return members;
        candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(before), candidates_.end());
        return std::nullopt;
    }

    // A value that is there but no longer parses (Cursor rewriting it, or a damaged database) says
    // nothing about the projects: the previous import's value stands in for it, with a warning, and
    // the database is read again at the next import. The value that parses, if any.
    template <class Parse>
    std::invoke_result_t<const Parse&, const std::optional<std::string>&> parsedOrPrevious(
        std::optional<std::string>& value, const Parse& parse, const std::optional<std::string>* previous,
        std::string_view key) {
        auto parsed = parse(value);
        if (parsed || !value) return parsed;
        value = previous ? *previous : std::nullopt;
        state_.files.clear();
        end_.diagnostics.push_back(cursorDiagnostic(
            "cursor-state-value-kept-" + std::string(key) + "-", installation_, DiagnosticSeverity::warning,
            "The value \u201c" + std::string(key) + "\u201d of \u201c" + locations_.globalDB.string() +
                "\u201d couldn't be read: it is not JSON of the form Cursor writes. What it held at the "
                "previous import is kept."));
        return parse(value);
    }

    void gatherTranscripts() {
        maps_.workspaceMap = state_.workspaceMap;
        for (const auto& [name, path] : state_.workspaceMap) {
            maps_.workspacePathsByTranscriptDirectory.emplace(CursorTranscript::transcriptDirectoryName(path),
                                                              path);
        }
        if (!DatabaseAdapterSupport::itemExists(locations_.transcriptsRoot)) return;
        const auto found = FileScanner::recursiveFiles(locations_.transcriptsRoot, isTranscriptFile,
                                                       FileScanner::UnlistableFolders::fail);
        for (const fs::path& file : found)
            gatherFile(file, CursorImportInputs::InputKind::transcript, stateUnchanged_);
    }

    // The text of an export or transcript; absent when the file is gone, or when it cannot be read
    // whole as UTF-8 text (unreadable, not a regular file, past the size cap, a byte that is not
    // UTF-8): it is then kept, with a warning saying why, and `kept` is set.
    std::optional<std::string> load(const std::string& inputPath, bool& kept) {
        const fs::path file = inputPath;
        files::ReadProblem problem;
        auto contents = AdapterSupport::loadDataFile(file, AdapterSupport::kMaximumLoadedFileBytes, &problem);
        kept = false;
        if (!contents && problem.gone) return std::nullopt;
        if (contents && !text::isValidUTF8(*contents)) problem.reason = "it is not UTF-8 text";
        if (contents && problem.reason.empty()) return contents;
        kept = true;
        keptPaths_.insert(inputPath);
        end_.diagnostics.push_back(
            SessionLogSupport::keptFileWarning("cursor-file-kept-", installation_.id, file, problem.reason));
        return std::nullopt;
    }

    // Reads the candidate's file (see load). A transcript whose text is past kTranscriptPiecesBytes
    // keeps its conversation alone: its messages are counted as they are read, and made again when
    // it is given.
    FileRead read(Candidate& candidate) {
        const fs::path file = candidate.inputPath;
        bool kept = false;
        auto contents = load(candidate.inputPath, kept);
        if (!contents) return kept ? FileRead::kept : FileRead::nothing;
        if (candidate.kind == CursorImportInputs::InputKind::markdownExport) {
            auto made = MarkdownConversationImport::markdownConversation(SourceKind::cursor, installation_.id,
                                                                         file, std::move(*contents));
            candidate.conversation = std::make_unique<ConversationRecord>(std::move(made.conversation));
            candidate.messages = std::move(made.messages);
            candidate.blobs.clear();
            candidate.blobs.push_back(std::move(made.blob));
            return FileRead::made;
        }
        std::size_t oversizedLines = 0;
        const bool inPieces = contents->size() >= kTranscriptPiecesBytes;
        CursorTranscript::PieceReading counting{[](std::vector<MessageRecord>) {}};
        counting.onlyCounted = true;
        auto transcript =
            inPieces ? CursorTranscript::projectTranscript(file, std::move(*contents), installation_.id,
                                                           maps_, counting, &oversizedLines)
                     : CursorTranscript::projectTranscript(file, std::move(*contents), installation_.id,
                                                           maps_, &oversizedLines);
        if (oversizedLines > 0) {
            end_.diagnostics.push_back(
                cursorDiagnostic("cursor-transcript-lines-skipped-" + file.string() + "-", installation_,
                                 DiagnosticSeverity::warning,
                                 std::to_string(oversizedLines) + " line(s) longer than " +
                                     std::to_string(JSONLineReader::kMaximumJSONLineBytes >> 20) +
                                     " MB were skipped in \u201c" + file.string() + "\u201d."));
        }
        if (!transcript) return FileRead::nothing;
        candidate.transcriptID = transcript->transcriptID;
        candidate.conversation = std::make_unique<ConversationRecord>(std::move(transcript->conversation));
        candidate.messages = std::move(transcript->messages);
        candidate.blobs.clear();
        if (!inPieces) candidate.blobs.push_back(std::move(transcript->blob));
        candidate.inPieces = inPieces;
        return FileRead::made;
    }

    // A transcript given while its file is read again, its messages stored as they are made. One
    // that no longer reads as it did (no longer UTF-8 text, unreadable, gone, without messages) is
    // kept as stored, and read again next time.
    void emitInPieces(const Candidate& candidate, ImportBatchSink& sink) {
        const std::string& id = *candidate.finalID;
        const bool ownID = candidate.conversation->stableID != id;
        bool given = false;
        sink.conversationInPieces(id, [&](ImportBatchSink::MessagePieces& pieces) {
            std::optional<ImportedConversation> whole;
            bool kept = false;
            auto contents = load(candidate.inputPath, kept);
            if (!contents) return whole;
            FactObservations blobLines;
            // The pieces come with their messages' observations: `messages` is not called.
            CursorTranscript::PieceReading reading;
            reading.ownID = ownID;
            reading.blobObservations = &blobLines;
            reading.observedMessages = [&](std::vector<MessageRecord> piece, std::size_t firstIndex,
                                           FactObservations observed) {
                pieces.observedMessages(std::move(piece), firstIndex, std::move(observed));
            };
            reading.contentsAhead = [&](const std::string& blobID, std::string_view read) {
                return pieces.blobContentAhead(blobID, read);
            };
            auto transcript = CursorTranscript::projectTranscript(candidate.inputPath, std::move(*contents),
                                                                  installation_.id, maps_, reading);
            if (!transcript) return whole;
            whole.emplace();
            whole->conversation = std::move(transcript->conversation);
            whole->rawBlobs.push_back(std::move(transcript->blob));
            whole->observations = std::move(blobLines);
            given = true;
            return whole;
        });
        if (given) return;
        end_.retainedConversationIDs.insert(id);
        inputs_.back().second.fingerprint.clear();
    }

    // One export or transcript: retained from the cursor when its file is unchanged (and `mayRetain`),
    // else read. A file that is kept retains what it gave before under the fingerprint it had then,
    // so that the next import reads it again.
    void gatherFile(const fs::path& file, CursorImportInputs::InputKind kind, bool mayRetain) {
        Candidate candidate;
        candidate.kind = kind;
        candidate.inputPath = file.string();
        candidate.fingerprint = FileFingerprint::fileFingerprint(files::status(file), true);
        const InputRecord* before = previous_.find(candidate.inputPath);
        const bool unchanged = mayRetain && before && before->fingerprint == candidate.fingerprint;
        const FileRead read = unchanged ? FileRead::kept : this->read(candidate);
        if (read == FileRead::kept && !unchanged) candidate.fingerprint = before ? before->fingerprint : "";
        if (read == FileRead::made) {
            candidate.summarize();
        } else if (read == FileRead::kept && before && before->group) {
            candidate.retainFrom(*before);
        } else {
            InputRecord empty;
            empty.fingerprint = candidate.fingerprint;
            inputs_.emplace_back(candidate.inputPath, std::move(empty));
            return;
        }
        candidates_.push_back(std::move(candidate));
    }

    void emit(Candidate& candidate, ImportBatchSink& sink) {
        if (!candidate.inputPath.empty()) inputs_.push_back({candidate.inputPath, candidate.record()});
        if (!candidate.finalID) return;
        if (!candidate.liveProject.empty()) {
            const auto project = parseJsonDocument(candidate.liveProject);
            candidate.conversation = std::make_unique<ConversationRecord>(
                liveProjectRecord(*project, *jsonString(*project, "id"), installation_, state_.workspaceMap));
        }
        if (!candidate.conversation && candidate.retainedAs == candidate.finalID) {
            end_.retainedConversationIDs.insert(*candidate.finalID);
            return;
        }
        if (!candidate.conversation &&
            (keptPaths_.contains(candidate.inputPath) || read(candidate) != FileRead::made))
            return;
        if (candidate.inPieces) {
            emitInPieces(candidate, sink);
            candidate = Candidate();
            return;
        }
        if (candidate.conversation->stableID != *candidate.finalID) {
            CursorTranscript::reassignStableID(*candidate.conversation, candidate.messages, candidate.blobs,
                                               *candidate.transcriptID);
        }
        sink.conversation(ImportedConversation{std::move(*candidate.conversation),
                                               std::move(candidate.messages), std::move(candidate.blobs)});
        candidate = Candidate();
    }

    // The last use of the state: it is moved into the payload.
    std::string cursorPayload() {
        return CursorImportInputs::payload({{"globalDB", namedFingerprint(locations_.globalDB)},
                                            {"importDirectory", namedFingerprint(locations_.importDirectory)},
                                            {"workspaceRoot", namedFingerprint(locations_.workspaceRoot)}},
                                           std::move(state_), inputs_);
    }

    const SourceInstallation& installation_;
    const Locations locations_;
    CursorImportInputs::PreviousImport previous_;
    StateInputs state_;
    bool stateUnchanged_ = false;
    CursorTranscript::Maps maps_;
    std::vector<Candidate> candidates_;
    std::vector<std::pair<std::string, InputRecord>> inputs_;
    std::set<std::string> keptPaths_;  // files that could not be read
    ImportBatchEnd end_;
};

}  // namespace

std::vector<SourceInstallation> CursorAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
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

std::vector<std::filesystem::path> CursorAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    if (!settings.enableCursorBeta) return {};
    auto locations = AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::cursor,
                                                                stateFolders(environment));
    if (!settings.rootOverride(SourceKind::cursor)) locations.push_back(transcriptsRoot(environment));
    locations.push_back(environment.cursorImportDirectory);
    return locations;
}

std::vector<std::filesystem::path> CursorAdapter::watchedLocations(
    const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const {
    return {
        AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"User", "globalStorage", "state.vscdb"}),
        AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"User", "workspaceStorage"}),
        environment.cursorImportDirectory.string(),
        paths::join(paths::join(environment.homeDirectory.string(), ".cursor"), "projects")};
}

SourceImportBatch CursorAdapter::importBatch(const SourceInstallation& installation,
                                             const SourceImportContext& context) const {
    return collectedBatch(*this, installation, context);
}

void CursorAdapter::streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                                ImportBatchSink& sink) const {
    CursorImport(installation, context).run(sink);
}

}  // namespace tolva
