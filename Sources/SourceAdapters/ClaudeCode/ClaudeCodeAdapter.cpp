#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <span>
#include <unordered_map>
#include <utility>

#include "AppCore/ToolDataFolders.h"
#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeFirstLine.h"
#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeMetadataCursor.h"
#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionMetadata.h"
#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionReader.h"
#include "SourceAdapters/Internal/Support/BatchCollector.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "SourceAdapters/Support/FingerprintPayload.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva {

namespace fs = std::filesystem;

struct ClaudeCodeAdapter::PreviousCursor {
    std::string payload;  // empty when there was none of this adapter's key
    std::optional<FingerprintPayload::FingerprintLookup> entries;
};

struct ClaudeCodeAdapter::HistoryRead {
    std::optional<std::string> text;  // absent: gone, not UTF-8, or not read
    std::string fileFingerprint;      // of its status, taken before it was read
    // Not read: its status is the one the previous cursor's entry names.
    bool unreadAsBefore = false;
};

namespace {

constexpr std::string_view kClaudeDefaultRoot = "~/.claude";

// The folder Claude Code keeps its data in: where $CLAUDE_CONFIG_DIR moves it, else "~/.claude".
std::string claudeDefaultRoot(const AppRuntimeEnvironment& environment) {
    const auto& moved = environment.claudeConfigDirectory;
    return moved ? moved->string() : std::string(kClaudeDefaultRoot);
}
constexpr std::size_t kFirstLineBytes = 4096;
constexpr std::string_view kIndexFile = "sessions-index.json";

// The file name without its last extension, as std::filesystem gives it ("a.b.jsonl" → "a.b",
// ".profile" → ".profile").
std::string_view fileStem(std::string_view file) {
    const std::string_view name = file.substr(file.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (name == ".." || dot == 0 || dot == std::string_view::npos) return name;
    return name.substr(0, dot);
}

using Transcript = ClaudeCodeAdapter::TranscriptObservation;

// A transcript's entry in the cursor: "<modification time> <size> <metadata digest>", then
// " <session>" when the session its first line names is not its file name. The time alone decides
// whether the transcript changed; with the size unchanged too, the session is taken from the entry
// and the transcript is not opened. The digest is its session's index and desktop entries'
// (ClaudeCodeMetadataCursor::sessionDigest).
struct Fingerprint {
    std::optional<double> modificationTime;
    std::optional<std::int64_t> size;
    std::string_view metadataDigest;
    std::optional<std::string_view> sessionID;  // absent: the file name's
};

Fingerprint fingerprintOf(std::optional<std::string_view> text) {
    if (!text) return {};
    // Up to four fields: the session, last, may hold spaces of its own.
    std::array<std::optional<std::string_view>, 4> fields;
    std::string_view rest = *text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t end = i + 1 < fields.size() ? rest.find(' ') : std::string_view::npos;
        fields[i] = rest.substr(0, end);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    Fingerprint fingerprint;
    fingerprint.modificationTime = numbers::parseDouble(*fields[0]);
    if (fields[1]) fingerprint.size = numbers::parseInt64(*fields[1]);
    fingerprint.metadataDigest = fields[2].value_or("");
    fingerprint.sessionID = fields[3];
    return fingerprint;
}

std::string fingerprintText(const Transcript& transcript, std::string_view fileSessionID,
                            std::string_view metadataDigest) {
    std::string text = numbers::shortestText(transcript.modificationTime, /*wholeWithPointZero=*/true);
    text += ' ';
    text += std::to_string(transcript.size);
    text += ' ';
    text += metadataDigest;
    if (transcript.sessionID != fileSessionID) {
        text += ' ';
        text += transcript.sessionID;
    }
    return text;
}

// The transcripts of one session, in path order.
struct SessionGroup {
    std::string_view sessionID;
    std::span<const Transcript* const> transcripts;
    bool changed = false;
};

// The sessions in the order of their first transcripts. The groups' transcripts lie one group
// after the other in `grouped`, so that a store of thousands of sessions costs no list for each.
std::vector<SessionGroup> groupedBySession(const std::vector<Transcript>& transcripts,
                                           std::vector<const Transcript*>& grouped) {
    std::vector<SessionGroup> groups;
    std::vector<std::size_t> groupOf(transcripts.size()), sizes;
    std::unordered_map<std::string_view, std::size_t> indexOfSession;
    indexOfSession.reserve(transcripts.size());
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        auto [it, inserted] = indexOfSession.try_emplace(transcripts[i].sessionID, groups.size());
        if (inserted) {
            groups.push_back({transcripts[i].sessionID, {}, false});
            sizes.push_back(0);
        }
        groupOf[i] = it->second;
        ++sizes[it->second];
        groups[it->second].changed = groups[it->second].changed || transcripts[i].changed;
    }
    std::vector<std::size_t> next(groups.size());  // where each group's next transcript goes
    for (std::size_t g = 1; g < groups.size(); ++g) next[g] = next[g - 1] + sizes[g - 1];
    grouped.resize(transcripts.size());
    for (std::size_t g = 0; g < groups.size(); ++g)
        groups[g].transcripts = {grouped.data() + next[g], sizes[g]};
    for (std::size_t i = 0; i < transcripts.size(); ++i) grouped[next[groupOf[i]]++] = &transcripts[i];
    return groups;
}

// The metadata the other files hold about one session.
struct SessionMetadata {
    const ClaudeDesktopSessionEntry* desktop = nullptr;
    const ClaudeIndexEntry* index = nullptr;
    const ClaudeHistoryEntry* history = nullptr;
};

struct MetadataSources {
    std::map<std::string, ClaudeIndexEntry> index;
    std::map<std::string, ClaudeHistoryEntry> history;
    std::vector<ClaudeDesktopSessionEntry> desktop;
    bool indexAndDesktopLoaded = false;

    void loadIndexAndDesktop(const ClaudeCodeAdapter::Observation& observed) {
        if (indexAndDesktopLoaded) return;
        index = ClaudeCodeSessionMetadata::loadIndexEntries(
            {observed.indexFiles.begin(), observed.indexFiles.end()});
        setDesktop(ClaudeCodeSessionMetadata::loadDesktopSessionEntries(
            {observed.desktopFiles.begin(), observed.desktopFiles.end()}));
        indexAndDesktopLoaded = true;
    }

    // The entries of the given sessions alone, when no lookup of another session follows.
    void loadIndexAndDesktopOf(const ClaudeCodeAdapter::Observation& observed,
                               const std::vector<std::string_view>& sessionIDs) {
        if (indexAndDesktopLoaded || sessionIDs.empty()) return;
        index = ClaudeCodeSessionMetadata::loadIndexEntries(
            {observed.indexFiles.begin(), observed.indexFiles.end()}, sessionIDs);
        setDesktop(ClaudeCodeSessionMetadata::loadDesktopSessionEntries(
            {observed.desktopFiles.begin(), observed.desktopFiles.end()}, sessionIDs));
    }

    std::string digest(std::string_view session) const {
        const SessionMetadata found = lookup(session);
        return ClaudeCodeMetadataCursor::sessionDigest(found.index, found.desktop);
    }
    // The first desktop entry naming each session id (its own or the command line's), so that a
    // store of many sessions and desktop entries costs no search of the entries per session.
    std::unordered_map<std::string_view, const ClaudeDesktopSessionEntry*> desktopBySession;

    void setDesktop(std::vector<ClaudeDesktopSessionEntry> entries) {
        desktop = std::move(entries);
        desktopBySession.clear();
        for (const auto& entry : desktop) {
            desktopBySession.try_emplace(entry.sessionID, &entry);
            if (entry.cliSessionID) desktopBySession.try_emplace(*entry.cliSessionID, &entry);
        }
    }

    SessionMetadata lookup(std::string_view session) const {
        const std::string sessionID(session);
        SessionMetadata found;
        if (auto it = desktopBySession.find(session); it != desktopBySession.end())
            found.desktop = it->second;
        if (auto it = index.find(sessionID); it != index.end()) found.index = &it->second;
        if (auto it = history.find(sessionID); it != history.end()) found.history = &it->second;
        return found;
    }
};

std::optional<std::string> rawMetadataJSON(const SessionMetadata& metadata) {
    const Json empty = Json::object();
    return AdapterSupport::jsonString(Json{
        {"history", metadata.history ? metadata.history->dictionary() : empty},
        {"index", metadata.index ? metadata.index->dictionary() : empty},
        {"desktop", metadata.desktop ? metadata.desktop->dictionary() : empty},
    });
}

ConversationRecord conversationRecord(const SessionGroup& group, const SessionMetadata& metadata,
                                      ClaudeCodeSessionReader& reader, const std::string& installationID) {
    const auto& messages = reader.messages();
    std::vector<std::optional<std::string>> titleCandidates;
    if (metadata.desktop) titleCandidates.push_back(metadata.desktop->title);
    if (metadata.index) {
        titleCandidates.push_back(metadata.index->summary);
        titleCandidates.push_back(metadata.index->firstPrompt);
    }
    // A slash command ("/model", "/exit") often ends a session: the title is what was typed before.
    if (metadata.history) titleCandidates.push_back(metadata.history->typedDisplay);
    titleCandidates.push_back(reader.firstWrittenText());

    std::optional<std::string> projectPath;
    if (metadata.desktop && metadata.desktop->cwd) {
        projectPath = metadata.desktop->cwd;
    } else if (metadata.index && metadata.index->projectPath) {
        projectPath = metadata.index->projectPath;
    } else if (metadata.history && metadata.history->project) {
        projectPath = metadata.history->project;
    } else {
        projectPath = reader.workingFolder();
    }

    ConversationRecord conversation;
    conversation.stableID = AdapterSupport::stableConversationID(SourceKind::claude, group.sessionID);
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::claude;
    conversation.sourceConversationID = std::string(group.sessionID);
    conversation.title =
        AdapterSupport::titleFrom(titleCandidates, fileStem(group.transcripts.front()->path), 100);
    if (metadata.history) conversation.subtitle = metadata.history->display;
    conversation.projectPath = std::move(projectPath);
    conversation.sourceFilePath = group.transcripts.front()->path;
    conversation.createdAt = reader.earliest();
    conversation.updatedAt = reader.latest();
    conversation.isWritable = true;
    conversation.isBeta = false;
    conversation.isHidden = reader.hidden();
    conversation.confidence = 1.0;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) conversation.lastMessagePreview = messages.back().text;
    conversation.rawMetadataJSON = rawMetadataJSON(metadata);
    return conversation;
}

fs::path projectsFolder(const SourceInstallation& installation) {
    return paths::join(installation.rootPath, "projects");
}

std::string historyFile(const SourceInstallation& installation) {
    return paths::join(installation.rootPath, "history.jsonl");
}

std::string desktopSessionsFolder(const fs::path& applicationFolder) {
    return paths::join(applicationFolder.native(), "claude-code-sessions");
}

// The desktop application's session files with their statuses, taken as their folders are listed,
// in each of its data folders (Mac-shaped first).
std::vector<FileScanner::FileHead> desktopSessionFiles(const AppRuntimeEnvironment& environment) {
    std::vector<FileScanner::FileHead> files;
    for (const fs::path& folder : ToolDataFolders::claudeApp(environment)) {
        for (FileScanner::FileHead& file : FileScanner::scanFileStatuses(
                 desktopSessionsFolder(folder),
                 [](std::string_view name) { return paths::extension(name) == "json"; }))
            files.push_back(std::move(file));
    }
    return files;
}

// The cursor's fingerprint of a file whose status a scan took.
std::string scannedFingerprint(const FileScanner::FileHead& file) {
    files::FileInfo info;
    info.exists = info.isRegular = true;
    info.size = file.size;
    info.modificationTime = file.modificationTime;
    return FileFingerprint::fileFingerprint(info, true);
}

// One changed session as read on a worker: its conversation (when any transcript could be read)
// and the transcripts that were read, whose times go into the cursor. A session with a transcript
// that exists but cannot be read is not rebuilt from the others: it keeps what the library holds,
// with `warning` saying why.
struct SessionRead {
    std::optional<ImportedConversation> conversation;
    std::vector<const Transcript*> read;
    std::optional<DiagnosticRecord> warning;
    std::optional<std::string> kept;  // the id of the conversation kept as stored
};

constexpr std::size_t kMaximumLineBytesShown = JSONLineReader::kMaximumJSONLineBytes >> 20;

SessionRead readSession(const SessionGroup& group, const SessionMetadata& metadata,
                        const std::string& installationID) {
    const std::string conversationID =
        AdapterSupport::stableConversationID(SourceKind::claude, group.sessionID);
    const bool hiddenByIndex = metadata.index && (metadata.index->isSidechain || metadata.index->isArchived);
    ClaudeCodeSessionReader reader(conversationID, hiddenByIndex, group.transcripts.size() > 1);
    SessionRead result;
    for (const Transcript* transcript : group.transcripts) {
        files::ReadProblem problem;
        if (reader.read(*transcript, installationID, problem)) {
            result.read.push_back(transcript);
        } else if (!problem.gone) {
            result.read.clear();
            result.kept = conversationID;
            result.warning = DiagnosticRecord{"claude-transcript-unreadable-" + transcript->path,
                                              installationID, DiagnosticSeverity::warning,
                                              "The file \u201c" + transcript->path +
                                                  "\u201d couldn't be read: " + problem.reason +
                                                  ". What it held at the previous import is kept.",
                                              currentDate()};
            return result;
        }
    }
    if (!reader.readAny()) return result;
    if (reader.oversizedLines() > 0) {
        result.warning = DiagnosticRecord{
            "claude-lines-skipped-" + conversationID, installationID, DiagnosticSeverity::warning,
            std::to_string(reader.oversizedLines()) + " line(s) longer than " +
                std::to_string(kMaximumLineBytesShown) + " MB were skipped in the transcript of session " +
                std::string(group.sessionID) + ".",
            currentDate()};
    }
    ImportedConversation conversation;
    conversation.conversation = conversationRecord(group, metadata, reader, installationID);
    conversation.messages = std::move(reader.messages());
    conversation.rawBlobs = reader.takeBlobs();
    conversation.observations = std::move(reader.observations());
    result.conversation = std::move(conversation);
    return result;
}

// The sessions read again when they are few enough for their metadata to be searched for in the
// files' texts before anything is parsed (an import after a line appended to one transcript);
// absent when there are more.
std::optional<std::vector<std::string_view>> fewChangedSessions(const std::vector<SessionGroup>& groups) {
    constexpr std::size_t kFewSessions = 32;
    std::vector<std::string_view> changed;
    for (const SessionGroup& group : groups) {
        if (!group.changed) continue;
        if (changed.size() == kFewSessions) return std::nullopt;
        changed.push_back(group.sessionID);
    }
    return changed;
}

// The changed sessions, less those known to have neither index nor desktop entries while those files
// are as the previous cursor names them: each transcript's cursor entry names its session as it
// is now, with the digest of no entries ("-").
std::vector<std::string_view> sessionsThatMayHaveEntries(const std::vector<SessionGroup>& groups) {
    const auto knownWithoutEntries = [](const Transcript* transcript) {
        if (!transcript->previousEntry || transcript->metadataDigest != "-") return false;
        const Fingerprint entry = fingerprintOf(transcript->previousEntry);
        return transcript->sessionID == entry.sessionID.value_or(fileStem(transcript->path));
    };
    std::vector<std::string_view> sessions;
    for (const SessionGroup& group : groups) {
        if (group.changed &&
            !std::all_of(group.transcripts.begin(), group.transcripts.end(), knownWithoutEntries))
            sessions.push_back(group.sessionID);
    }
    return sessions;
}

// The prompt history's entries of the changed sessions: of a few, only the lines that can name one
// are parsed.
std::map<std::string, ClaudeHistoryEntry> changedHistoryEntries(
    std::string_view historyText, const std::optional<std::vector<std::string_view>>& fewChanged) {
    return fewChanged ? ClaudeCodeSessionMetadata::loadHistoryEntries(historyText, *fewChanged)
                      : ClaudeCodeSessionMetadata::loadHistoryEntries(historyText);
}

// The prompt history: absent when it is gone or not UTF-8; throws when it exists but cannot be read,
// since its blob would otherwise be dropped.
std::optional<std::string> historyText(const fs::path& file) {
    auto bytes = AdapterSupport::loadStoreFile(file);
    if (!bytes || !text::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

// The text of a history left unread, for a library that no longer holds its blob: it must be there.
std::string historyAsStored(const std::string& file) {
    auto text = historyText(file);
    if (!text)
        throw Error("The file \u201c" + file + "\u201d couldn't be read: it is gone or not UTF-8 text.");
    return std::move(*text);
}

// The history read whole, with the fingerprint of its status taken just before: a change while it
// is read then shows at the next import.
ClaudeCodeAdapter::HistoryRead readHistory(const std::string& file) {
    ClaudeCodeAdapter::HistoryRead history;
    history.fileFingerprint = FileFingerprint::fileFingerprint(files::status(file), true);
    history.text = historyText(file);
    return history;
}

// The history, left unread while its status is the one the previous cursor's history entry names
// (as a transcript of the same time and size is not opened): its blob is then that import's, and
// the few sessions read again look their entries up in the file line by line (more are looked up
// in its text, read then). A history whose status cannot be taken is read, so that an unreadable
// one is never taken for the one read before.
ClaudeCodeAdapter::HistoryRead historyUnlessAsBefore(const std::string& file,
                                                     const ClaudeCodeAdapter::Observation& observed) {
    if (!observed.previousHistoryEntry) return readHistory(file);
    const files::FileInfo info = files::status(file);
    const std::string fingerprint = FileFingerprint::fileFingerprint(info, true);
    if (!info.isRegular ||
        !ClaudeCodeMetadataCursor::namesHistoryFile(*observed.previousHistoryEntry, fingerprint))
        return readHistory(file);
    ClaudeCodeAdapter::HistoryRead history;
    history.fileFingerprint = fingerprint;
    history.unreadAsBefore = true;
    return history;
}

// Whether the previous cursor holds just the transcripts marked `remembered` and the metadata
// files' entries, as they are.
bool cursorAsBefore(const ClaudeCodeAdapter::Observation& observed, const std::vector<char>& remembered,
                    bool historyAsBefore) {
    return observed.payloadAsBefore && historyAsBefore &&
           std::all_of(remembered.begin(), remembered.end(), [](char r) { return r; });
}

// The previous cursor's payload with the entries that changed written again, when it holds an entry
// for each of the new cursor's paths and no other (a line appended to a transcript); absent
// otherwise. A transcript as before with the same digest keeps its entry without it being written.
std::optional<std::string> editedCursorPayload(
    const ClaudeCodeAdapter::Observation& observed, const std::vector<char>& remembered,
    const std::vector<const std::string*>& digestOf,
    const std::vector<std::pair<std::string_view, std::string>>& metadata) {
    const ClaudeCodeAdapter::PreviousCursor& previous = *observed.previousCursor;
    if (!previous.entries || !previous.entries->inWrittenForm()) return std::nullopt;
    const auto& transcripts = observed.transcripts;
    std::vector<std::string> written;  // the transcripts' new entries, before anything views them
    std::vector<std::size_t> writtenOf;
    std::vector<std::pair<std::string_view, std::string_view>> replaced;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        if (!remembered[i]) continue;
        const Transcript& transcript = transcripts[i];
        if (!transcript.previousEntry) return std::nullopt;
        ++entries;
        if (transcript.asBefore && *digestOf[i] == transcript.metadataDigest) continue;
        std::string entry = fingerprintText(transcript, fileStem(transcript.path), *digestOf[i]);
        if (entry == *transcript.previousEntry) continue;
        written.push_back(std::move(entry));
        writtenOf.push_back(i);
    }
    for (std::size_t k = 0; k < written.size(); ++k)
        replaced.emplace_back(*transcripts[writtenOf[k]].previousEntry, written[k]);
    for (const auto& [path, fingerprint] : metadata) {
        const auto entry = previous.entries->find(path);
        if (!entry) return std::nullopt;
        ++entries;
        if (*entry != fingerprint) replaced.emplace_back(*entry, fingerprint);
    }
    if (entries != previous.entries->size()) return std::nullopt;
    return FingerprintPayload::payloadWithFingerprintsReplaced(previous.payload, std::move(replaced));
}

// The cursor over the transcripts marked `remembered` (each with its session's digest) and the
// metadata files' entries; the previous one when it is as before (cursorAsBefore), or that one
// edited when few of its entries changed.
std::string cursorPayload(ClaudeCodeAdapter::Observation& observed, const std::vector<char>& remembered,
                          const std::vector<const std::string*>& digestOf, bool asBefore,
                          std::vector<std::pair<std::string_view, std::string>> fingerprints) {
    const auto& transcripts = observed.transcripts;
    if (asBefore) {
        // Copies of the observation share the previous cursor: the last one may take its payload.
        std::string& previous = observed.previousCursor->payload;
        return observed.previousCursor.use_count() == 1 ? std::move(previous) : previous;
    }
    if (auto edited = editedCursorPayload(observed, remembered, digestOf, fingerprints))
        return std::move(*edited);
    fingerprints.reserve(fingerprints.size() + transcripts.size());
    for (std::size_t i = 0; i < transcripts.size(); ++i) {
        if (remembered[i])
            fingerprints.emplace_back(
                transcripts[i].path,
                fingerprintText(transcripts[i], fileStem(transcripts[i].path), *digestOf[i]));
    }
    return FingerprintPayload::fingerprintPayload(std::move(fingerprints));
}

// The index and desktop files as they are now, with whether they are those of the previous cursor
// as they were, and the history's previous entry. The cursor holds each file's fingerprint (so the
// folder watcher follows them) and, under the path of the desktop sessions folder in the app's data
// folder in use, a digest of the whole list, which also tells a file that vanished.
// `indexFingerprints`: those of the index files, in their order.
void observeMetadataFiles(const SourceInstallation& installation, const AppRuntimeEnvironment& environment,
                          const FingerprintPayload::FingerprintLookup& previous,
                          std::vector<std::string> indexFingerprints,
                          ClaudeCodeAdapter::Observation& observed) {
    std::vector<std::string> fingerprints = std::move(indexFingerprints);
    for (FileScanner::FileHead& file : desktopSessionFiles(environment)) {
        fingerprints.push_back(scannedFingerprint(file));
        observed.desktopFiles.push_back(std::move(file.path));
    }
    std::string list;
    std::size_t next = 0;
    for (const auto* files : {&observed.indexFiles, &observed.desktopFiles}) {
        for (const std::string& file : *files) {
            std::string& fingerprint = fingerprints[next++];
            list += file + '\n' + fingerprint + '\n';
            observed.metadataFiles.emplace_back(file, std::move(fingerprint));
        }
    }
    std::string listKey =
        desktopSessionsFolder(ToolDataFolders::preferred(ToolDataFolders::claudeApp(environment))) + "/";
    std::string listDigest = FileFingerprint::contentDigest(list);
    observed.metadataFilesAsBefore = previous.find(listKey) == listDigest;
    observed.metadataFiles.emplace_back(std::move(listKey), std::move(listDigest));
    if (auto entry = previous.find(historyFile(installation)))
        observed.previousHistoryEntry = std::string(*entry);
}

// Marks as changed the sessions whose entries in the prompt history, the sessions index or the
// desktop session files are not those they were built from at the previous import.
void markSessionsWithNewMetadata(std::vector<SessionGroup>& groups,
                                 const ClaudeCodeAdapter::Observation& observed,
                                 const ClaudeCodeMetadataCursor::HistoryChange& history,
                                 const std::optional<std::string>& historyText, MetadataSources& metadata) {
    using Kind = ClaudeCodeMetadataCursor::HistoryChange::Kind;
    const auto unchangedLeft = [&] {
        return std::any_of(groups.begin(), groups.end(),
                           [](const SessionGroup& group) { return !group.changed; });
    };
    if (history.kind == Kind::rewritten) {
        for (SessionGroup& group : groups) group.changed = true;
    } else if (history.kind == Kind::appended && unchangedLeft()) {
        const auto named = ClaudeCodeSessionMetadata::loadHistoryEntries(
            std::string_view(*historyText).substr(history.appendedFrom));
        for (SessionGroup& group : groups) {
            if (named.count(std::string(group.sessionID))) group.changed = true;
        }
    }
    // A digest the previous cursor does not hold counts as changed entries too.
    const bool unknownDigest = std::any_of(groups.begin(), groups.end(), [](const SessionGroup& group) {
        return !group.changed && group.transcripts.front()->metadataDigest.empty();
    });
    if ((observed.metadataFilesAsBefore && !unknownDigest) || !unchangedLeft()) return;
    metadata.loadIndexAndDesktop(observed);
    for (SessionGroup& group : groups) {
        if (!group.changed && metadata.digest(group.sessionID) != group.transcripts.front()->metadataDigest)
            group.changed = true;
    }
}

std::uint64_t transcriptBytes(const SessionGroup& group) {
    std::uint64_t bytes = 0;
    for (const Transcript* transcript : group.transcripts) bytes += transcript->size;
    return bytes;
}

// The large sessions a streamed import starts reading before their turn. Read at its turn, a
// session of megabytes keeps one worker busy for a second while the others, held by the bounded
// distance read ahead, have nothing to do. One such session at a time is started once it lies
// within kLookAheadBytes of the session being handed over, so that it is read beside those before
// it and waits, read, for its turn; its records are the only ones held out of turn.
class LargeSessionsAhead {
public:
    static constexpr std::uint64_t kLargeBytes = ClaudeCodeAdapter::kReadAheadBytes / 4;
    static constexpr std::uint64_t kLookAheadBytes = 64u << 20;

    explicit LargeSessionsAhead(const std::vector<SessionGroup>& groups) : groups_(groups) {
        bytes_.reserve(groups.size());
        for (const SessionGroup& group : groups) bytes_.push_back(group.changed ? transcriptBytes(group) : 0);
    }

    bool startedEarly(std::size_t g) const { return early_ && earlyIndex_ == g; }
    std::future<SessionRead> takeEarly() {
        early_ = false;
        return std::move(earlyRead_);
    }

    // The session `g` is handed over (or queued to be): the window moves past it, and the next
    // large session within it starts when none started early is waiting.
    template <class Start>
    void passed(std::size_t g, const Start& start) {
        if (windowEnd_ <= g) {
            windowEnd_ = g + 1;
            windowBytes_ = 0;
        } else {
            windowBytes_ -= bytes_[g];
        }
        while (windowEnd_ < bytes_.size() && windowBytes_ + bytes_[windowEnd_] <= kLookAheadBytes)
            windowBytes_ += bytes_[windowEnd_++];
        if (early_) return;
        for (scanned_ = std::max(scanned_, g + 1); scanned_ < windowEnd_; ++scanned_) {
            if (bytes_[scanned_] > kLargeBytes) {
                early_ = true;
                earlyIndex_ = scanned_++;
                earlyRead_ = start(groups_[earlyIndex_]);
                return;
            }
        }
    }

private:
    const std::vector<SessionGroup>& groups_;
    std::vector<std::uint64_t> bytes_;  // of the changed sessions, 0 for the others
    std::size_t windowEnd_ = 0;         // the window is (g, windowEnd_)
    std::uint64_t windowBytes_ = 0;
    std::size_t scanned_ = 0;
    bool early_ = false;
    std::size_t earlyIndex_ = 0;
    std::future<SessionRead> earlyRead_;
};

}  // namespace

std::vector<SourceInstallation> ClaudeCodeAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    const auto root = SessionLogSupport::existingDataFolder(
        SourceKind::claude, claudeDefaultRoot(environment), settings, environment);
    if (!root) return {};
    SourceInstallation installation =
        SessionLogSupport::writableInstallation(SourceKind::claude, *root, "Claude");
    installation.metadataJSON = AdapterSupport::jsonString(
        Json{{"desktopRoot", ToolDataFolders::preferred(ToolDataFolders::claudeApp(environment)).string()}});
    return {installation};
}

std::vector<std::filesystem::path> ClaudeCodeAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::claude,
                                                      {claudeDefaultRoot(environment)});
}

std::vector<std::filesystem::path> ClaudeCodeAdapter::watchedLocations(
    const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const {
    // The desktop application's session files name a session's title and folder. Only the
    // folder itself is watched: the application's own folder changes all the time.
    std::vector<std::filesystem::path> locations = {
        AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"projects"}),
        AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"history.jsonl"})};
    for (const auto& folder : ToolDataFolders::claudeApp(environment)) {
        std::string sessions = paths::join(folder.native(), "claude-code-sessions");
        if (files::status(sessions).isDirectory) locations.push_back(std::move(sessions));
    }
    return locations;
}

SourceImportBatch ClaudeCodeAdapter::importBatch(const SourceInstallation& installation,
                                                 const SourceImportContext& context) const {
    // Every transcript's status is taken before any transcript is read.
    Observation observed = observeTranscripts(installation, context);
    BatchCollector collector(installation);
    streamWithHistory(installation, std::move(observed), readHistory(historyFile(installation)), collector);
    return std::move(collector.batch);
}

void ClaudeCodeAdapter::streamBatch(const SourceInstallation& installation,
                                    const SourceImportContext& context, ImportBatchSink& sink) const {
    Observation observed = observeTranscripts(installation, context);
    HistoryRead history = historyUnlessAsBefore(historyFile(installation), observed);
    streamWithHistory(installation, std::move(observed), std::move(history), sink);
}

ClaudeCodeAdapter::Observation ClaudeCodeAdapter::observeTranscripts(const SourceInstallation& installation,
                                                                     const SourceImportContext& context) {
    // The previous cursor is read (from the library, when it is given that way) while the store is
    // scanned, into a payload that becomes the new cursor when nothing changed.
    auto previous = std::make_shared<PreviousCursor>();
    std::optional<FingerprintPayload::FingerprintLookup>& previousTimes = previous->entries;
    TaskGroup reading;
    auto previousRead = reading.run([&] {
        std::optional<ImportCursor> cursorRead;
        if (context.readCursor) cursorRead = context.readCursor();
        const std::optional<ImportCursor>& previousCursor =
            context.readCursor ? cursorRead : context.existingCursor;
        const bool readable = previousCursor && previousCursor->cursorKey == cursorKey;
        if (readable && cursorRead) {
            previous->payload = std::move(cursorRead->payloadJSON);
        } else if (readable) {
            previous->payload = previousCursor->payloadJSON;
        }
        previousTimes.emplace(readable ? &previous->payload : nullptr);
    });
    // The store's thousands of folders are listed side by side, each file's status taken as its
    // folder is listed; a transcript is opened for its first line only when the cursor does not
    // already say what that line gave (its time or size changed, or it is new).
    // The sessions' index files are found in the same listing.
    auto heads = FileScanner::scanFileStatuses(
        projectsFolder(installation),
        [](std::string_view name) { return paths::extension(name) == "jsonl" || name == kIndexFile; },
        FileScanner::UnlistableFolders::fail);
    Observation observed;
    std::vector<std::string> indexFingerprints;
    std::size_t transcriptCount = 0;
    for (FileScanner::FileHead& head : heads) {
        const std::string_view path = head.path;
        if (path.size() > kIndexFile.size() && path.ends_with(kIndexFile) &&
            path[path.size() - kIndexFile.size() - 1] == '/') {
            indexFingerprints.push_back(scannedFingerprint(head));
            observed.indexFiles.emplace_back(std::move(head.path));
        } else {
            if (&heads[transcriptCount] != &head) heads[transcriptCount] = std::move(head);
            ++transcriptCount;
        }
    }
    heads.resize(transcriptCount);
    previousRead.get();
    FileScanner::readFileHeads(
        heads, kFirstLineBytes,
        [](std::string_view head) { return ClaudeCodeFirstLine::sessionID(head.substr(0, head.find('\n'))); },
        [&](FileScanner::FileHead& head) {
            const Fingerprint entry = fingerprintOf(previousTimes->find(head.path));
            if (!entry.size || *entry.size != static_cast<std::int64_t>(head.size) ||
                entry.modificationTime != head.modificationTime)
                return true;
            if (entry.sessionID) head.digest.emplace(*entry.sessionID);
            return false;
        });
    std::vector<TranscriptObservation>& transcripts = observed.transcripts;
    transcripts.resize(heads.size());
    constexpr std::size_t kSlice = 256;
    runSideBySide((heads.size() + kSlice - 1) / kSlice, [&](std::size_t slice) {
        for (std::size_t i = slice * kSlice; i < std::min(heads.size(), (slice + 1) * kSlice); ++i) {
            FileScanner::FileHead& head = heads[i];
            TranscriptObservation& transcript = transcripts[i];
            transcript.path = std::move(head.path);
            transcript.modificationTime = head.modificationTime;
            transcript.size = head.size;
            const std::string_view fileSessionID = fileStem(transcript.path);
            transcript.sessionID = head.digest ? std::move(*head.digest) : std::string(fileSessionID);
            transcript.previousEntry = previousTimes->find(transcript.path);
            const Fingerprint entry = fingerprintOf(transcript.previousEntry);
            transcript.changed = entry.modificationTime != transcript.modificationTime;
            transcript.asBefore = !transcript.changed &&
                                  entry.size == static_cast<std::int64_t>(transcript.size) &&
                                  transcript.sessionID == entry.sessionID.value_or(fileSessionID);
            transcript.metadataDigest = entry.metadataDigest;
        }
    });
    observeMetadataFiles(installation, context.environment, *previousTimes, std::move(indexFingerprints),
                         observed);
    const std::size_t previousEntries =
        transcripts.size() + observed.metadataFiles.size() + (observed.previousHistoryEntry ? 1 : 0);
    observed.payloadAsBefore =
        !transcripts.empty() && observed.metadataFilesAsBefore && previousEntries == previousTimes->size() &&
        std::all_of(transcripts.begin(), transcripts.end(), [](const auto& t) { return t.asBefore; });
    observed.previousCursor = std::move(previous);
    return observed;
}

SourceImportBatch ClaudeCodeAdapter::importObserved(const SourceInstallation& installation,
                                                    const Observation& observed) const {
    BatchCollector collector(installation);
    streamObserved(installation, observed, collector);
    return std::move(collector.batch);
}

void ClaudeCodeAdapter::streamObserved(const SourceInstallation& installation, const Observation& observed,
                                       ImportBatchSink& sink) const {
    streamWithHistory(installation, observed, readHistory(historyFile(installation)), sink);
}

void ClaudeCodeAdapter::streamWithHistory(const SourceInstallation& installation, Observation observed,
                                          HistoryRead historyRead, ImportBatchSink& sink) const {
    std::optional<std::string>& historyText = historyRead.text;
    const std::vector<TranscriptObservation>& transcripts = observed.transcripts;
    const std::string& installationID = installation.id;
    const fs::path projects = projectsFolder(installation);

    std::vector<const Transcript*> grouped;
    std::vector<SessionGroup> groups = groupedBySession(transcripts, grouped);
    MetadataSources metadata;
    const std::string historyPath = historyFile(installation);
    const std::string historyFingerprint =
        historyText || historyRead.unreadAsBefore ? std::move(historyRead.fileFingerprint) : std::string();
    const auto history =
        historyRead.unreadAsBefore
            ? ClaudeCodeMetadataCursor::
                  HistoryChange{ClaudeCodeMetadataCursor::HistoryChange::Kind::unchanged, 0, true}
            : ClaudeCodeMetadataCursor::historyChange(observed.previousHistoryEntry, historyText,
                                                      historyFingerprint);
    markSessionsWithNewMetadata(groups, observed, history, historyText, metadata);
    // The other files' metadata only matters to sessions that are read again.
    if (std::any_of(groups.begin(), groups.end(), [](const SessionGroup& group) { return group.changed; })) {
        const auto fewChanged = fewChangedSessions(groups);
        // A history left unread is the text the previous import read: a few sessions' entries are
        // looked up line by line in the file, the text itself being needed by nothing else.
        if (historyRead.unreadAsBefore && !fewChanged) historyText = readHistory(historyPath).text;
        // While the index and desktop files are as they were, the sessions not read again keep
        // their previous digests and nothing else of those files is looked up, nor anything for a
        // session known to have no entries there.
        if (fewChanged && observed.metadataFilesAsBefore) {
            metadata.loadIndexAndDesktopOf(observed, sessionsThatMayHaveEntries(groups));
        } else {
            metadata.loadIndexAndDesktop(observed);
        }
        if (historyText) {
            metadata.history = changedHistoryEntries(*historyText, fewChanged);
        } else if (historyRead.unreadAsBefore) {
            metadata.history = ClaudeCodeSessionMetadata::loadHistoryFileEntries(historyPath, *fewChanged);
        }
    }
    // The digest each session's transcripts carry in the cursor: the previous cursor's while the
    // index and desktop files are as they were and the session is not read again.
    std::vector<std::string> digests(groups.size());
    std::vector<const std::string*> digestOf(transcripts.size());
    runSideBySide(groups.size(), [&](std::size_t g) {
        digests[g] = groups[g].changed || !observed.metadataFilesAsBefore
                         ? metadata.digest(groups[g].sessionID)
                         : std::string(groups[g].transcripts.front()->metadataDigest);
        for (const Transcript* transcript : groups[g].transcripts)
            digestOf[transcript - transcripts.data()] = &digests[g];
    });

    ImportBatchEnd end;
    std::vector<std::string> retained;
    retained.reserve(groups.size());
    // The transcripts whose times go into the cursor, marked in path order.
    std::vector<char> remembered(transcripts.size());
    const auto remember = [&](const Transcript& transcript) {
        remembered[&transcript - transcripts.data()] = 1;
    };

    // Changed sessions are read on the worker pool a bounded distance ahead and handed over in
    // order; the sink may block while it writes, which holds the reading back.
    std::size_t delivered = 0;
    struct InFlight {
        std::future<SessionRead> read;
        std::uint64_t bytes;
    };
    std::deque<InFlight> inFlight;
    std::uint64_t inFlightBytes = 0;
    TaskGroup reading;  // after everything its tasks read
    const auto deliverOldest = [&] {
        SessionRead read = inFlight.front().read.get();
        inFlightBytes -= inFlight.front().bytes;
        inFlight.pop_front();
        for (const Transcript* transcript : read.read) remember(*transcript);
        if (read.kept) retained.push_back(std::move(*read.kept));
        if (read.warning) {
            end.diagnostics.push_back(std::move(*read.warning));
        }
        if (!read.conversation) return;
        ++delivered;
        sink.conversation(std::move(*read.conversation));
    };
    const auto startReading = [&](const SessionGroup& group) {
        return reading.run([&group, &metadata, &installationID] {
            return readSession(group, metadata.lookup(group.sessionID), installationID);
        });
    };
    LargeSessionsAhead ahead(groups);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const SessionGroup& group = groups[g];
        if (!group.changed) {
            retained.push_back(AdapterSupport::stableConversationID(SourceKind::claude, group.sessionID));
            for (const Transcript* transcript : group.transcripts) remember(*transcript);
            continue;
        }
        // A large session started early is held already: it no longer counts against the distance.
        const bool startedEarly = ahead.startedEarly(g);
        const std::uint64_t bytes = startedEarly ? 0 : transcriptBytes(group);
        while (!inFlight.empty() &&
               (inFlight.size() >= kReadAheadSessions || inFlightBytes + bytes > kReadAheadBytes)) {
            deliverOldest();
        }
        inFlight.push_back({startedEarly ? ahead.takeEarly() : startReading(group), bytes});
        inFlightBytes += bytes;
        ahead.passed(g, startReading);
    }
    while (!inFlight.empty()) deliverOldest();
    // Ids in order fill the set in one pass.
    std::sort(retained.begin(), retained.end());
    end.retainedConversationIDs.insert(std::make_move_iterator(retained.begin()),
                                       std::make_move_iterator(retained.end()));

    const Date now = currentDate();
    if (delivered == 0 && end.retainedConversationIDs.empty()) {
        end.diagnostics.push_back(
            {"claude-empty-" + installationID, installationID, DiagnosticSeverity::warning,
             "No Claude project transcripts were found under " + projects.string() + ".", now});
    }
    // The cursor names the files the sessions' fields came from beside the transcripts.
    std::vector<std::pair<std::string_view, std::string>> metadataEntries(observed.metadataFiles.begin(),
                                                                          observed.metadataFiles.end());
    const bool historyAsBefore = history.kind == ClaudeCodeMetadataCursor::HistoryChange::Kind::unchanged &&
                                 (history.sameFile || !historyText);
    if (historyText || historyRead.unreadAsBefore) {
        metadataEntries.emplace_back(historyPath, historyText ? ClaudeCodeMetadataCursor::historyEntry(
                                                                    *historyText, historyFingerprint)
                                                              : *observed.previousHistoryEntry);
        std::string blobID = installationID + ":history";
        // The blob stored with the previous cursor holds the text that cursor's entry describes.
        if (historyAsBefore) end.blobsAsBefore.insert(blobID);
        if (!historyText)
            end.blobContentLoaders.emplace(blobID, [historyPath] { return historyAsStored(historyPath); });
        end.rawBlobs.push_back({std::move(blobID), installationID, std::nullopt, "history-jsonl", historyPath,
                                historyText ? std::move(*historyText) : std::string(), now});
    }
    end.cursorAsBefore = cursorAsBefore(observed, remembered, historyAsBefore);
    end.cursor = ImportCursor{
        installationID, std::string(cursorKey),
        cursorPayload(observed, remembered, digestOf, end.cursorAsBefore, std::move(metadataEntries)), now};
    sink.finish(std::move(end));
}

}  // namespace tolva
