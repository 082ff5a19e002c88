#pragma once
// The source adapter for the chat drafts the Claude desktop application keeps in the IndexedDB
// LevelDB store of the Claude web origin inside its data folder ("IndexedDB/<origin folder>"). The
// store's table and log files are read as raw bytes (no LevelDB or Snappy decoding, which would
// change what is found): each draft entry found by ClaudeDesktopDraftScanner becomes a read-only
// beta conversation whose messages are the draft's lines, attributed to the user. Beside the drafts,
// each file's first readable text runs are kept as a blob for inspection. Switched off by the
// setting `enableClaudeDesktopBeta`.
//
// A draft found in several files, or several times in one, gives one conversation: the version with
// the latest update time (the first found of equal ones), with that version's lines as messages.
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class ClaudeDesktopAdapter final : public ConversationSourceAdapter {
public:
    static constexpr std::string_view cursorKey = "claude-desktop-leveldb";

    SourceKind kind() const override { return SourceKind::claudeDesktop; }

    // The source's folder override as stored, else the first of the Claude app's data folders
    // ("~/Library/Application Support/Claude", then the configuration folder's "Claude") that holds
    // more than the "skills" folder Tolva's built-in skill may have made, as one installation
    // ("claude-desktop:<path>") when anything exists there and the setting is on. Never fails.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: the chats' cache below the root ("IndexedDB/<origin>").
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // The drafts of the store's ".ldb" and ".log" files (at any depth below the store folder),
    // newest first; one "leveldb-segments" blob per file with readable text (its first 40 runs of 80
    // or more readable characters, joined by a blank line, at most 120000 characters); the beta
    // warning; a cursor over the files. When no file changed since the previous cursor nothing is
    // read but the blobs' own bytes, and the drafts are retained. Throws tolva::Error, naming it,
    // when the store folder or one of its files exists but cannot be read. Cost: each file read
    // whole once and scanned in one pass.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
