#pragma once
// The source adapter for GitHub Copilot CLI, which keeps each session as a folder below
// "session-state" in its data folder ("~/.copilot" unless overridden) holding an event log
// "events.jsonl". Each event that carries text becomes a message whose role is inferred from a
// fixed sequence of fields and words. Events of Copilot CLI 1.0 and later keep their text, role and
// working folder in a "data" object, read where the event has no text of its own. Imports
// incrementally: a log whose modification time and size are those the previous cursor recorded is
// not read again, and its conversation is retained.
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/Json.h"

namespace tolva {

class CopilotCLIAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::copilot; }

    // One writable, healthy installation "GitHub Copilot CLI" when anything exists at the data folder.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: "session-state" below the root.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // One conversation per event log at most four folders below "session-state", named by the folder
    // that holds it, with the log's text as a blob; conversations newest first. Logs that cannot be
    // read as UTF-8 are skipped but stay in the cursor. Never throws. Cost: one status call per log
    // and one whole read (size-capped) per changed one (SessionLogSupport::importSessionFiles).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;

    // The role of one event: the first of its "role", "author", author "role", "actor", message
    // role or author, delta "role" that names a role; for an event whose body is its "data", the
    // same fields there, then the family of a dotted "type" (user, assistant, tool; session and
    // system notices are `system`); else words in "event" or "type"; else `tool` for text
    // beginning "$ " or "> ", `assistant` otherwise. Never `unknown`.
    static ConversationRole inferredRole(const Json& event);
};

}  // namespace tolva
