#pragma once
// The source adapter for the Claude web application's chats, as the Claude desktop application and
// Chromium-based browsers cache them in the IndexedDB LevelDB store of the Claude web origin. The
// store is not parsed: its files' bytes are reduced to printable text, from which each chat's
// identifier, name, date and summary are recovered (ClaudeChatsRecovery). A chat becomes a
// read-only beta conversation whose one message, attributed to the assistant, is its summary.
//
// A chat cached several times gives one conversation: the copy with the latest date (the first of
// equal ones), with that copy's summary as its only message.
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class ClaudeChatsAdapter final : public ConversationSourceAdapter {
public:
    // The Claude web origin's IndexedDB folder, which the Claude Desktop source reads too.
    static constexpr std::string_view originDirectoryName = "https_claude.ai_0.indexeddb.leveldb";
    static constexpr std::string_view cursorKey = "claude-chats-indexeddb";

    SourceKind kind() const override { return SourceKind::claudeChats; }

    // One installation ("claude-chats:<path>") per origin folder found in the Claude application's
    // data folder and the browsers' (WebChatSupport), or below the source's folder override, which
    // is itself the one folder when it holds none. Never fails.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;

    // The recovered chats, newest first; a blob of the recovered text's first 120000 characters;
    // one diagnostic (info when chats were recovered, a warning otherwise); a cursor over the
    // folder's files. When no file changed since the previous cursor nothing is read: its chats
    // are retained and the blob is made again from the few file bytes it came from. Throws
    // tolva::Error, naming it, when the folder or a file of the store exists but cannot be read:
    // any file may hold any chat, so none can be taken for gone.
    // Cost: each file read once in 1 MB pieces; memory about 1 MB plus the chats found.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
