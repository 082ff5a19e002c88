#pragma once
// The source adapter for Aider, whose chat history lives in Markdown files named
// ".aider.chat.history.md" in the project folders they belong to. Each folder tree that holds such
// files is one read-only installation; every chat session of every file ("# aider chat started at
// …" to the next such line) is one conversation. Imports incrementally: a file whose modification
// time and size are those the previous cursor recorded is not read again, and its conversations
// are retained.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class AiderAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::aider; }

    // One read-only, beta, degraded installation per candidate root that holds a history file within
    // six path components: the override when it is not blank (and exists), else whichever of the
    // home folder's "Projects", "Code", "src" and "Developer" exist. Never fails.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;

    // Every session of every history file below the installation's root, conversations newest first.
    // Unreadable or non-UTF-8 files are skipped but stay in the cursor. Never throws. Cost: a walk of
    // the tree six components deep (hidden folders included), one status call per history file and
    // one whole read per changed one (SessionLogSupport::importSessionFiles).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;

    // One chat session of a history file: its header line ("# aider chat started at unknown" for
    // text before the first header), its lines after the header joined and trimmed, and the header
    // with those lines joined and trimmed.
    struct Section {
        std::string header;
        std::string body;
        std::string raw;
        bool operator==(const Section&) const = default;
    };

    // The sessions of a history file's text, in order.
    static std::vector<Section> aiderSections(std::string_view text);

    // The start time a session header names ("yyyy-MM-dd HH:mm:ss" in the current time zone, the
    // whole rest of the line); absent for any other header.
    static std::optional<Date> parsedSectionDate(std::string_view header);

    // The messages of a session body: each "#### " line one user message, runs of "> " lines one tool
    // message, runs of other lines one assistant message; empty messages dropped, ordinals 0, 1, ….
    static std::vector<MessageRecord> parseMessages(std::string_view body, const std::string& conversationID,
                                                    Date createdAt);
};

}  // namespace tolva
