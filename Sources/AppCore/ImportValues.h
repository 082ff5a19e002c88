#pragma once
// Values that carry records between subsystems: the import batch, the conversation detail, the
// conversation-list query and the hand-off values.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/Records.h"

namespace tolva {

// What an adapter returns for one installation: its complete current picture. Stored
// conversations that are neither listed nor retained are deleted with all that belongs to them.
struct SourceImportBatch {
    SourceInstallation installation;
    std::vector<ConversationRecord> conversations;
    std::vector<MessageRecord> messages;
    std::vector<RawSourceBlob> rawBlobs;
    std::optional<ImportCursor> cursor;  // absent: the stored cursor is removed
    std::vector<DiagnosticRecord> diagnostics;
    std::set<std::string> retainedConversationIDs;  // not reread; kept as stored
};

// One conversation with what belongs to it, as the library returns it.
struct ConversationDetail {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;        // ascending ordinal, then createdAt
    std::vector<RawSourceBlob> rawBlobs;        // its own and its installation's, newest first
    std::vector<ConversationLink> links;        // newest first
    std::vector<DiagnosticRecord> diagnostics;  // its installation's, newest first
};

// The conversation list's query. An empty `selectedKinds` stands for every source.
struct ConversationQuery {
    std::string searchText;
    std::set<SourceKind> selectedKinds;
    bool showHidden = false;
    std::set<std::string> archivedConversationIDs;
    std::set<std::string> archivedProjectPaths;  // normalised project paths
    std::optional<Date> updatedAfter;            // inclusive

    bool operator==(const ConversationQuery&) const = default;
};

// The context that starts a new conversation in another tool by hand-off.
struct ComposerSeed {
    ConversationRecord sourceConversation;
    ConnectorKind connectorKind = ConnectorKind::codex;
    std::string preamble;
    std::string userPrompt;

    // The trimmed, non-empty parts (preamble first) joined by a blank line.
    std::string composedPrompt() const;
};

// What a connector reports when its tool finished.
struct ConnectorExecutionResult {
    ConnectorKind connectorKind = ConnectorKind::codex;
    std::optional<std::string> threadHint;
    std::string finalText;               // every stdout text of the run, joined with "\n"
    std::vector<std::string> rawEvents;  // every output line, in arrival order

    bool operator==(const ConnectorExecutionResult&) const = default;
};

// One event of a connector's run. (The cases are named stdOut/stdErr because stdout and stderr
// are macros of the C library.)
struct WriterEvent {
    enum class Case { started, stdOut, stdErr, completed };
    Case kind = Case::started;
    std::string text;                                // started, stdOut, stdErr
    std::optional<ConnectorExecutionResult> result;  // completed

    static WriterEvent started(std::string text) { return {Case::started, std::move(text), {}}; }
    static WriterEvent stdOut(std::string text) { return {Case::stdOut, std::move(text), {}}; }
    static WriterEvent stdErr(std::string text) { return {Case::stdErr, std::move(text), {}}; }
    static WriterEvent completed(ConnectorExecutionResult r) { return {Case::completed, {}, std::move(r)}; }

    bool operator==(const WriterEvent&) const = default;
};

}  // namespace tolva
