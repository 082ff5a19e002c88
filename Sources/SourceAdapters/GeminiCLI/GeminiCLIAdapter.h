#pragma once
// The source adapter for Gemini CLI, which keeps each chat session as one file in a "chats" folder
// below the "tmp" folder of its data folder ("~/.gemini" unless overridden): a whole JSON object
// ("*.json", older versions) or a log of JSON lines ("*.jsonl": a header, message lines and
// updates) that reads as the same session. Imports incrementally: a session file whose modification
// time and size are those the previous cursor recorded is not read again, and its conversation is
// retained.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class GeminiCLIAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::gemini; }

    // One writable, healthy installation "Gemini CLI" when anything exists at the data folder.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: "tmp" below the root, where each project's chats are kept.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // One conversation per session file ("*.json" or "*.jsonl" below a "chats" folder at most three
    // folders below "tmp"), with its non-empty messages and the file's text as a blob; conversations
    // newest first. Files that cannot be read or hold no JSON object, and whole-file sessions that a
    // log of the same name continues, are skipped but stay in the cursor. Never throws. Cost: one
    // status call per session file and one whole read (size-capped) per changed one
    // (SessionLogSupport::importSessionFiles).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
