#pragma once
// The source adapter for ChatGPT: the conversations the ChatGPT web application leaves in the
// IndexedDB cache of its web origin (in the ChatGPT desktop application's data folder and in the
// browsers'), and the desktop application's own per-conversation folders (ChatGPTDesktopRecovery).
// Every complete conversation JSON object found in a cache file (a whole JSON file, JSON lines, or
// objects embedded in a LevelDB file) becomes a read-only beta conversation; of objects sharing an
// id the first found is kept. Conversations recovered from desktop files come last and only for ids
// no object gave.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class ChatGPTAdapter final : public ConversationSourceAdapter {
public:
    static constexpr std::string_view cursorKey = "chatgpt-cache";
    // The ChatGPT web origin's IndexedDB folders under its current and former host names.
    static const std::set<std::string>& originDirectoryNames();

    SourceKind kind() const override { return SourceKind::chatgpt; }

    // One installation ("chatgpt:<path>") per origin folder found in the ChatGPT desktop
    // application's data folders and the browsers' (WebChatSupport), or below the source's folder
    // override, which is itself the one folder when it holds none. Never fails.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;

    // The conversations, newest first, with their messages; the desktop folders' listing blobs and,
    // when any conversation object was found, a blob of the first one's JSON (at most 40000
    // characters); one diagnostic; a cursor over the cache and desktop files. When no file changed
    // since the previous cursor nothing is read and the conversations are retained. A conversation
    // found more than once is taken from the copy updated last. Throws tolva::Error, naming it, when
    // a folder or file of the store exists but cannot be read.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;

    // The same import streamed: each conversation goes to the sink as soon as its file is read, so
    // that no more than one file's values and the conversations not yet written are held.
    void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                     ImportBatchSink& sink) const override;
};

}  // namespace tolva
