#pragma once
// The source adapter for Claude Code. Its data folder ("~/.claude" unless overridden) holds one
// line-delimited JSON transcript per session below "projects", "sessions-index.json" files among
// them and the prompt history "history.jsonl"; the Claude desktop application keeps one JSON file
// per session in its own data folder. Each import rereads only the transcripts whose modification
// time changed since the previous import's cursor and lists the other sessions as retained.
//
// Sessions: a transcript belongs to the session its first line names ("sessionId"), else to its
// file name. A sub-agent transcript (first line "isSidechain": true) is a conversation of its own,
// named by its file name and hidden. Transcripts that share a session are one conversation, read
// together whenever any of them changed: messages are numbered on across the files in path order,
// and a line that an earlier file of the session already holds (same "uuid") is read once.
//
// Fields: the project folder is the desktop entry's, else the sessions index's, else the prompt
// history's, else the first "cwd" of the session's lines. The title is the desktop entry's, the
// index's summary or first prompt, the history's display, else the first message text that Claude
// Code did not insert itself (meta lines, local commands' caveat, name and output; a team lead's
// message to a teammate without its wrapper), else the file name.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class ClaudeCodeAdapter final : public ConversationSourceAdapter {
public:
    // Version 3: each transcript's entry holds its session's index and desktop digest, and the
    // history, index and desktop files have entries of their own.
    static constexpr std::string_view cursorKey = "claude-project-jsonl-v3";

    SourceKind kind() const override { return SourceKind::claude; }

    // One installation for the data folder when anything exists at its path: writable, healthy,
    // named "Claude", with the desktop application's folder in its metadata. Never fails.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: "projects" and "history.jsonl" below the root, and the desktop application's
    // "claude-code-sessions" folders that exist.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // The changed sessions' conversations, messages and transcript blobs, the history blob, a cursor
    // over every transcript with the modification time seen before it was read, and the unchanged
    // sessions as retained. A session counts as changed when a transcript of it changed, and also
    // when its entries in the sessions index, the desktop session files or the prompt history did
    // (lines appended to the history name the sessions they change; a history rewritten otherwise
    // changes every session). Never throws: unreadable files and lines are skipped (a transcript that
    // vanished leaves the cursor, so its conversation is dropped). Cost: one status per transcript, a
    // read of at most 4096 bytes of each whose time or size the cursor does not hold, plus a full
    // read of each changed session's transcripts.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;

    // The store's folders are listed while the library reads the cursor.
    bool readsCursorWhileScanning() const override { return true; }

    // The same import streamed: each changed session's conversation goes to the sink as soon as it
    // and those before it are read, sessions being read on the worker pool a bounded distance ahead
    // (kReadAheadSessions sessions, kReadAheadBytes of transcript bytes), so memory stays bounded
    // whatever the store's size. Gives exactly what importBatch returns, in the same order.
    void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                     ImportBatchSink& sink) const override;
    // Sessions are handed over in order, so a slow one holds the window while the workers finish
    // the rest: most sessions are small, and with 32 the reading thread waited for the oldest one
    // about half of a first sync; with 64, a quarter.
    static constexpr std::size_t kReadAheadSessions = 64;
    static constexpr std::uint64_t kReadAheadBytes = 12u << 20;

    // One transcript as an import found it, with its status taken before any transcript is read.
    struct TranscriptObservation {
        std::string path;
        double modificationTime = 0;
        std::uint64_t size = 0;
        std::string sessionID;
        bool changed = true;    // new, or its time differs from the previous cursor's
        bool asBefore = false;  // its time, size and session are what the previous cursor holds
        // Its entry's text in the previous cursor, and its session's index and desktop digest there
        // (views into Observation::previousCursor's payload).
        std::optional<std::string_view> previousEntry;
        std::string_view metadataDigest;
    };
    // The previous cursor's payload with a lookup of its entries (defined with the adapter).
    struct PreviousCursor;
    // What an import observed: every transcript, the previous cursor (shared by copies of the
    // observation), whether it holds exactly these transcripts and metadata files, each as before
    // (the new cursor is then its payload, unless the history changed), the sessions' index files
    // and the desktop session files.
    struct Observation {
        std::vector<TranscriptObservation> transcripts;
        std::shared_ptr<PreviousCursor> previousCursor;
        bool payloadAsBefore = false;
        std::vector<std::string> indexFiles;    // the "sessions-index.json" files among them, in path order
        std::vector<std::string> desktopFiles;  // the desktop application's session files, Mac folder first
        // The index and desktop files with their fingerprints, then a digest of that list under the
        // desktop sessions folder's path, and whether the list is that of the previous cursor.
        std::vector<std::pair<std::string, std::string>> metadataFiles;
        bool metadataFilesAsBefore = false;
        std::optional<std::string> previousHistoryEntry;  // the history's entry in the previous cursor
    };

    // The two halves of importBatch: every transcript below the installation's "projects" folder,
    // observed (its status taken as its folder is listed; the session is the "sessionId" text of the
    // first line unless that line marks a side chain, else the file name without extension, also
    // for a file that cannot be opened; the first line, at most 4096 bytes, is read only when the
    // previous cursor does not give the transcript's time and size, and then its session; spread
    // over the worker pool) ...
    static Observation observeTranscripts(const SourceInstallation& installation,
                                          const SourceImportContext& context);
    // ... and the batch built from those observations (streamed, or whole). The cursor holds the
    // observed times and sizes, so a line appended after a file was observed makes it count as
    // changed at the next import.
    SourceImportBatch importObserved(const SourceInstallation& installation,
                                     const Observation& observed) const;
    void streamObserved(const SourceInstallation& installation, const Observation& observed,
                        ImportBatchSink& sink) const;

    // The prompt history as an import found it (defined with the adapter).
    struct HistoryRead;

private:
    // streamObserved with the prompt history already read, or found as before.
    void streamWithHistory(const SourceInstallation& installation, Observation observed, HistoryRead history,
                           ImportBatchSink& sink) const;
};

}  // namespace tolva
