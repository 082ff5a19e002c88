/*
 * Answers "get" requests for one conversation, message or installation by id. The record is
 * returned as JSON under "item", and TolvaQueryError is thrown when nothing matches, or, for a
 * conversation, when more than one does. `get` dispatches by entity. getConversation resolves the
 * id first, then gathers facts, links, diagnostics, the first message excerpts and raw blob
 * listings with separate queries on the same reader. Stored enum texts that do not parse fall back
 * to a fixed default instead of failing.
 */
#include "LibraryServices/LibraryGetQueries.h"

#include "LibraryServices/LibraryRecordReads.h"
#include "LibraryServices/QueryItems.h"
#include "Platform/UnicodeText.h"

namespace tolva::LibraryGetQueries {
namespace {

// Excerpts are cut to this many graphemes, and at most kMessageExcerptCount messages are
// excerpted.
constexpr std::size_t kMessageExcerptLength = 300;
constexpr int kMessageExcerptCount = 5;

// The second member of the result is left empty.
TolvaQueryResult itemResult(JSONValue item) { return {JSONValue::Object{{"item", std::move(item)}}, {}}; }

// One object per row of the statement.
template <class Build>
JSONValue::Array objects(LibraryReader::Statement& statement, Build build) {
    JSONValue::Array result;
    while (statement.step()) result.push_back(build(statement));
    return result;
}

// Marked noreturn, so code after a failed lookup needs no return value.
[[noreturn]] void notFound(const std::string& what, const std::string& id) {
    throw TolvaQueryError(TolvaQueryError::notFound, what + " not found: " + id);
}

// The conversation by stable id, else the one conversation whose source id it is.
ConversationRecord findConversation(LibraryReader& reader, const std::string& id) {
    // A stable-id match wins; the id is tried as a source conversation id only when no
    // conversation has it as its stable id.
    if (auto byStableID = LibraryRecordReads::conversation(reader, id)) return *byStableID;
    LibraryReader::Statement statement = reader.prepare(
        "SELECT stable_id FROM conversations WHERE source_conversation_id = ? ORDER BY updated_at DESC, "
        "stable_id ASC");
    statement.bind(1, id);
    std::vector<std::string> candidates;
    while (statement.step()) candidates.push_back(statement.string(0));
    if (candidates.empty()) notFound("Conversation", id);
    // Several matches raise an error naming every candidate, for example "Conversation ID is
    // ambiguous: x. Use one of: a, b".
    if (candidates.size() > 1) {
        std::string description = "Conversation ID is ambiguous: " + id + ". Use one of: ";
        for (std::size_t i = 0; i < candidates.size(); ++i)
            description += (i > 0 ? ", " : "") + candidates[i];
        throw TolvaQueryError(TolvaQueryError::ambiguous, description);
    }
    auto conversation = LibraryRecordReads::conversation(reader, candidates.front());
    // The row found by source id is read again by its stable id; if that read finds nothing, the
    // error names the id the caller gave.
    if (!conversation) notFound("Conversation", id);
    return *conversation;
}

JSONValue::Array links(LibraryReader& reader, const std::string& id) {
    // ?1 is bound once and used for both ends, so links where the conversation is either source or
    // target are returned, newest first.
    LibraryReader::Statement statement = reader.prepare(
        "SELECT id, source_conversation_id, linked_conversation_id, connector_kind, kind, created_at "
        "FROM conversation_links WHERE source_conversation_id = ?1 OR linked_conversation_id = ?1 "
        "ORDER BY created_at DESC");
    statement.bind(1, id);
    // An unknown connector kind falls back to codex, and an unknown link kind falls back to
    // linkedSpawn.
    return objects(statement, [](const LibraryReader::Statement& row) -> JSONValue {
        return JSONValue::Object{
            {"id", row.string(0)},
            {"source_conversation_id", row.string(1)},
            {"linked_conversation_id", row.string(2)},
            {"connector_kind",
             rawValue(enumFromRaw<ConnectorKind>(row.text(3)).value_or(ConnectorKind::codex))},
            {"kind",
             rawValue(
                 enumFromRaw<ConversationLinkKind>(row.text(4)).value_or(ConversationLinkKind::linkedSpawn))},
            {"created_at", JSONValue::fromDate(row.date(5))},
        };
    });
}

JSONValue::Array diagnostics(LibraryReader& reader, const std::string& installationID) {
    // These diagnostics belong to the whole installation, not to one conversation.
    LibraryReader::Statement statement = reader.prepare(
        "SELECT id, severity, message, created_at FROM diagnostics WHERE installation_id = ? ORDER BY "
        "created_at DESC");
    statement.bind(1, installationID);
    return objects(statement, [](const LibraryReader::Statement& row) -> JSONValue {
        return JSONValue::Object{
            {"id", row.string(0)},
            {"severity",
             rawValue(enumFromRaw<DiagnosticSeverity>(row.text(1)).value_or(DiagnosticSeverity::info))},
            {"message", row.string(2)},
            {"created_at", JSONValue::fromDate(row.date(3))},
        };
    });
}

JSONValue::Array messageExcerpts(LibraryReader& reader, const std::string& id) {
    // Excerpts come from the earliest messages, ordered by ordinal and then by creation time.
    LibraryReader::Statement statement = reader.prepare(
        "SELECT stable_id, role, created_at, text FROM messages WHERE conversation_id = ? "
        "ORDER BY ordinal ASC, created_at ASC LIMIT ?");
    statement.bind(1, id).bind(2, std::int64_t{kMessageExcerptCount});
    return objects(statement, [](const LibraryReader::Statement& row) -> JSONValue {
        return JSONValue::Object{
            {"id", row.string(0)},
            {"role", rawValue(LibraryRecordReads::role(row.text(1)))},
            {"created_at", JSONValue::fromDate(row.date(2))},
            {"text_excerpt", text::prefixGraphemes(row.text(3), kMessageExcerptLength)},
        };
    });
}

// The conversation's blobs and its installation's blobs that belong to no conversation; the
// content is never read.
JSONValue::Array rawBlobs(LibraryReader& reader, const ConversationRecord& conversation) {
    // ?1 is the conversation's stable id and ?2 its installation, so blobs of the installation
    // with no conversation are included.
    LibraryReader::Statement statement = reader.prepare(
        "SELECT id, blob_type, source_path, created_at FROM raw_source_blobs "
        "WHERE conversation_id = ?1 OR (conversation_id IS NULL AND installation_id = ?2) ORDER BY "
        "created_at DESC");
    statement.bind(1, conversation.stableID).bind(2, conversation.installationID);
    return objects(statement, [](const LibraryReader::Statement& row) -> JSONValue {
        return JSONValue::Object{
            {"id", row.string(0)},
            {"blob_type", row.string(1)},
            {"source_path", row.string(2)},
            {"created_at", JSONValue::fromDate(row.date(3))},
        };
    });
}

TolvaQueryResult getConversation(LibraryReader& reader, const std::string& id) {
    ConversationRecord conversation = findConversation(reader, id);
    // Every fact of the conversation, hidden or not.
    std::vector<AnalyticsFact> facts = LibraryRecordReads::facts(reader, {conversation.stableID});
    return itemResult(JSONValue::Object{
        {"conversation", QueryItems::conversationItem(conversation, facts)},
        {"links", links(reader, conversation.stableID)},
        {"diagnostics", diagnostics(reader, conversation.installationID)},
        {"message_excerpts", messageExcerpts(reader, conversation.stableID)},
        {"raw_blobs", rawBlobs(reader, conversation)},
    });
}

// The message's conversation is attached without facts; if that conversation is missing, a default
// JSONValue takes its place.
TolvaQueryResult getMessage(LibraryReader& reader, const std::string& id) {
    LibraryReader::Statement statement = reader.prepare(
        "SELECT stable_id, conversation_id, role, text, created_at, ordinal, raw_json, metadata_json "
        "FROM messages WHERE stable_id = ?");
    statement.bind(1, id);
    // No row with this stable id means the message is not found.
    if (!statement.step()) notFound("Message", id);
    std::string conversationID = statement.string(1);
    auto conversation = LibraryRecordReads::conversation(reader, conversationID);
    return itemResult(JSONValue::Object{
        {"id", statement.string(0)},
        {"conversation_id", conversationID},
        {"role", rawValue(LibraryRecordReads::role(statement.text(2)))},
        {"text", statement.string(3)},
        {"created_at", JSONValue::fromDate(statement.date(4))},
        {"ordinal", statement.integer(5)},
        {"raw_json", JSONValue::from(statement.optionalText(6))},
        {"metadata_json", JSONValue::from(statement.optionalText(7))},
        {"conversation", conversation ? QueryItems::conversationItem(*conversation, {}) : JSONValue()},
    });
}

TolvaQueryResult getInstallation(LibraryReader& reader, const std::string& id) {
    // If several installations are returned, the first one is used.
    std::vector<SourceInstallation> found = LibraryRecordReads::installations(reader, id);
    if (found.empty()) notFound("Installation", id);
    return itemResult(QueryItems::installationItem(found.front()));
}

}  // namespace

TolvaQueryResult get(LibraryReader& reader, TolvaGetEntity entity, const std::string& id) {
    switch (entity) {
        case TolvaGetEntity::conversation:
            return getConversation(reader, id);
        case TolvaGetEntity::message:
            return getMessage(reader, id);
        case TolvaGetEntity::installation:
            return getInstallation(reader, id);
    }
    // Reached only for an entity value outside the listed cases, and gives an empty result.
    return {};
}

}  // namespace tolva::LibraryGetQueries
