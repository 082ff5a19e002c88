#pragma once
// What Claude Code and the Claude desktop application record about a session besides its
// transcript: the "sessions-index.json" files among the transcripts, the prompt history
// "history.jsonl" and the desktop application's per-session JSON files. The Claude Code adapter
// joins them to a transcript by session id for its title, subtitle, project folder and hidden mark.
//
// Nothing here fails: unreadable files, invalid JSON, missing keys and values of the wrong kind are
// skipped silently. A key whose value is not of the expected kind counts as absent.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tolva {

// One entry of a sessions index.
struct ClaudeIndexEntry {
    std::string sessionID;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> summary;
    std::optional<std::string> projectPath;
    Date modified = kDistantPast;  // numeric "modified" (milliseconds above 9999999999), else distant past
    bool isSidechain = false;
    bool isArchived = false;  // "isArchived" when it is a boolean, else "archived" when it is one

    // {"sessionId", "firstPrompt", "summary", "projectPath" (absent texts as ""), "modified" (seconds),
    // "isSidechain", "isArchived"}.
    Json dictionary() const;
};

// The last prompt-history line of a session.
struct ClaudeHistoryEntry {
    std::string sessionID;
    std::optional<std::string> display;
    std::optional<std::string> project;
    // The display of the session's last line that is not a slash command ("/model", "/exit"): what
    // the person last typed to the assistant, for the title. Not part of the dictionary.
    std::optional<std::string> typedDisplay;

    // {"sessionId", "display", "project"}, absent texts as "".
    Json dictionary() const;
};

// One desktop session file.
struct ClaudeDesktopSessionEntry {
    std::string sessionID;
    std::optional<std::string> cliSessionID;
    std::optional<std::string> cwd;  // "cwd" when it is a text, else "originCwd"
    std::optional<std::string> title;

    // {"sessionId", "cliSessionId", "cwd", "title"}, absent texts as "".
    Json dictionary() const;
};

namespace ClaudeCodeSessionMetadata {

// Session id → entry over the index files in the order given (their "entries" arrays); a later
// entry replaces an earlier one of the same session. A file whose "entries" is missing or holds
// anything but objects contributes nothing. Each file is read whole (size-capped).
std::map<std::string, ClaudeIndexEntry> loadIndexEntries(const std::vector<std::filesystem::path>& files);

// The same entries, of the given sessions only; a file is parsed only when its text can name one of
// them (as loadHistoryEntries below tells of a line), so a few sessions cost a search of each file.
std::map<std::string, ClaudeIndexEntry> loadIndexEntries(const std::vector<std::filesystem::path>& files,
                                                         const std::vector<std::string_view>& sessionIDs);

// Session id → entry over the JSON-object lines of the history text; the last line of a session
// wins. The text is the history file's content, which the caller also keeps as a raw blob.
std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(std::string_view historyText);

// The same entries, of the given sessions only. A line is parsed only when it can name one of them:
// it holds one's id as it stands, or an escape ("\u…", or "\/" for an id with "/") that could
// spell it; an id with a character JSON must escape makes every line count. Cost: one search of
// each line per session, so it is for a few sessions of a long history.
std::map<std::string, ClaudeHistoryEntry> loadHistoryEntries(std::string_view historyText,
                                                             const std::vector<std::string_view>& sessionIDs);

// The same entries read from the history file line by line, without holding its text: for a history
// the caller takes to be the text an earlier import read whole (its status unchanged), whose text is
// not needed. A file that cannot be read gives none.
std::map<std::string, ClaudeHistoryEntry> loadHistoryFileEntries(
    const std::filesystem::path& historyFile, const std::vector<std::string_view>& sessionIDs);

// The entries of the desktop session files, in the order given; files without a text "sessionId"
// give none. Several entries may name the same session: lookups take the first.
std::vector<ClaudeDesktopSessionEntry> loadDesktopSessionEntries(
    const std::vector<std::filesystem::path>& files);

// The same entries, of the given sessions only (as their "sessionId" or "cliSessionId"), in the same
// order; a file is parsed only when its text can name one of them.
std::vector<ClaudeDesktopSessionEntry> loadDesktopSessionEntries(
    const std::vector<std::filesystem::path>& files, const std::vector<std::string_view>& sessionIDs);

}  // namespace ClaudeCodeSessionMetadata
}  // namespace tolva
