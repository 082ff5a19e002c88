#pragma once
// What the Claude Code import's cursor keeps of the files besides the transcripts that a
// conversation's fields come from (the prompt history, the sessions index files, the desktop
// application's session files), so that an import that reads only changed sessions still rereads
// every session whose title, subtitle, project folder or hidden mark those files changed.
//
// The prompt history only grows while Claude Code runs: its entry is the text's size and a digest
// of its last bytes, so the next import can tell lines appended (whose sessions it rereads) from a
// history rewritten (every session is reread). The index and desktop files are fingerprinted like
// any file; when one of them changed, each session's entries are compared with the digest its
// transcripts' cursor entries hold. Pure functions; safe from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionMetadata.h"

namespace tolva::ClaudeCodeMetadataCursor {

// The digest of a session's index and desktop entries, or "-" when it has neither: what its
// transcripts' cursor entries hold.
std::string sessionDigest(const ClaudeIndexEntry* index, const ClaudeDesktopSessionEntry* desktop);

// The history's cursor entry: the size of the text read, a digest of its last bytes and the
// fingerprint of the file's status once it was read (FileFingerprint::fileFingerprint).
std::string historyEntry(std::string_view historyText, std::string_view fileFingerprint);

// Whether the entry names the file's fingerprint (FileFingerprint::fileFingerprint of a file that
// exists): the history may then be taken for the text that entry describes without reading it.
bool namesHistoryFile(std::string_view previousEntry, std::string_view fileFingerprint);

// How the history changed since the import that wrote `previousEntry` (absent: it had none).
struct HistoryChange {
    enum class Kind { unchanged, appended, rewritten } kind = Kind::unchanged;
    std::size_t appendedFrom = 0;  // for `appended`: where the new lines begin
    // For `unchanged`: the file's fingerprint is also the entry's, so the text is taken to be the
    // very one the previous import read (as a transcript of the same time and size is).
    bool sameFile = false;
};
// Unchanged: both absent, or the same size and last bytes. Appended: the text grew and still holds
// what the entry described where it ended (a history that appeared counts as appended from 0).
// Rewritten: anything else, also a history that vanished or an entry that cannot be read. An entry
// of an earlier form without the fingerprint is read, and is never of the same file.
HistoryChange historyChange(std::optional<std::string_view> previousEntry,
                            const std::optional<std::string>& historyText, std::string_view fileFingerprint);

}  // namespace tolva::ClaudeCodeMetadataCursor
