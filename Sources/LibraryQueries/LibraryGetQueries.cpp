/*
 * Serves get queries for a single conversation, message or installation by id, returning the
 * record under an "item" key or throwing TolvaQueryError. A conversation lookup accepts a stable
 * id or a source conversation id. It then gathers the conversation's facts, links, installation
 * diagnostics, first message excerpts and raw blob listings, each from its own prepared statement
 * decoded through LibraryRows and turned into JSON by the objects helper. A missing record throws
 * notFound, and a source id shared by several conversations throws ambiguous, listing the
 * candidates.
 */
#include "LibraryQueries/Internal/LibraryGetQueries.h"

#include "LibraryQueries/Internal/LibraryRecordReads.h"
#include "LibraryQueries/Internal/QueryItems.h"
#include "Persistence/LibraryRows.h"
#include "Platform/UnicodeText.h"

namespace tolva::LibraryGetQueries {
namespace {

// Excerpts are cut to this many graphemes, and only this many leading messages are returned.
constexpr std::size_t kMessageExcerptLength = 300;
constexpr int kMessageExcerptCount = 5;

TolvaQueryResult itemResult(JSONValue item) { return {JSONValue::Object{{"item", std::move(item)}}, {}}; }

// One object per record of the statement's rows.
template <class R, class Build>
JSONValue::Array objects(SQLiteStatement& statement, Build build) {
    JSONValue::Array result;
    for (const R& record : LibraryRows::decodeAll<R>(statement)) result.push_back(build(record));
    return result;
}

// The message joins what and id, for example "Message not found: m1".
[[noreturn]] void notFound(const std::string& what, const std::string& id) {
    throw TolvaQueryError(TolvaQueryError::notFound, what + " not found: " + id);
}

// The conversation by stable id, else the one conversation whose source id it is.
ConversationRecord findConversation(SQLiteConnection& library, const std::string& id) {
    // A stable id match wins; source ids are consulted only when no stable id matches.
    if (auto byStableID = LibraryRecordReads::conversation(library, id)) return *byStableID;
    // Newest updated first, then by stable id, so the candidate list in the ambiguity error comes
    // in a repeatable order.
    SQLiteStatement statement = library.prepare(
        "SELECT stable_id FROM conversations WHERE source_conversation_id = ? ORDER BY updated_at DESC, "
        "stable_id ASC");
    statement.bind(1, id);
    std::vector<std::string> candidates;
    while (statement.step()) candidates.push_back(statement.string(0));
    if (candidates.empty()) notFound("Conversation", id);
    // For example, two matches give "Conversation ID is ambiguous: x. Use one of: s1, s2".
    if (candidates.size() > 1) {
        std::string description = "Conversation ID is ambiguous: " + id + ". Use one of: ";
        for (std::size_t i = 0; i < candidates.size(); ++i)
            description += (i > 0 ? ", " : "") + candidates[i];
        throw TolvaQueryError(TolvaQueryError::ambiguous, description);
    }
    // The second read by stable id can still come back empty, which is reported as not found.
    auto conversation = LibraryRecordReads::conversation(library, candidates.front());
    if (!conversation) notFound("Conversation", id);
    return *conversation;
}

JSONValue::Array links(SQLiteConnection& library, const std::string& id) {
    // Parameter ?1 fills both sides of the OR, so links are found whether the conversation is the
    // source or the linked end.
    SQLiteStatement statement = library.prepare(
        "SELECT id, source_conversation_id, linked_conversation_id, connector_kind, kind, created_at "
        "FROM conversation_links WHERE source_conversation_id = ?1 OR linked_conversation_id = ?1 "
        "ORDER BY created_at DESC");
    statement.bind(1, id);
    return objects<ConversationLink>(statement, [](const ConversationLink& link) -> JSONValue {
        return JSONValue::Object{
            {"id", link.id},
            {"source_conversation_id", link.sourceConversationID},
            {"linked_conversation_id", link.linkedConversationID},
            {"connector_kind", rawValue(link.connectorKind)},
            {"kind", rawValue(link.kind)},
            {"created_at", JSONValue::fromDate(link.createdAt)},
        };
    });
}

// Diagnostics are selected by installation, so every conversation of one installation shows the
// same list.
JSONValue::Array diagnostics(SQLiteConnection& library, const std::string& installationID) {
    SQLiteStatement statement = library.prepare(
        "SELECT id, severity, message, created_at FROM diagnostics WHERE installation_id = ? ORDER BY "
        "created_at DESC");
    statement.bind(1, installationID);
    return objects<DiagnosticRecord>(statement, [](const DiagnosticRecord& diagnostic) -> JSONValue {
        return JSONValue::Object{
            {"id", diagnostic.id},
            {"severity", rawValue(diagnostic.severity)},
            {"message", diagnostic.message},
            {"created_at", JSONValue::fromDate(diagnostic.createdAt)},
        };
    });
}

// The first messages by ordinal, with created_at breaking ties, capped at kMessageExcerptCount.
JSONValue::Array messageExcerpts(SQLiteConnection& library, const std::string& id) {
    SQLiteStatement statement = library.prepare(
        "SELECT stable_id, role, created_at, text FROM messages WHERE conversation_id = ? "
        "ORDER BY ordinal ASC, created_at ASC LIMIT ?");
    statement.bind(1, id).bind(2, std::int64_t{kMessageExcerptCount});
    return objects<MessageRecord>(statement, [](const MessageRecord& message) -> JSONValue {
        return JSONValue::Object{
            {"id", message.stableID},
            {"role", rawValue(message.role)},
            {"created_at", JSONValue::fromDate(message.createdAt)},
            {"text_excerpt", text::prefixGraphemes(message.text, kMessageExcerptLength)},
        };
    });
}

// The conversation's blobs and its installation's blobs that belong to no conversation; the
// content is never read.
JSONValue::Array rawBlobs(SQLiteConnection& library, const ConversationRecord& conversation) {
    // kRawSourceBlobDate is spliced in as an SQL expression named created_at, and both the
    // decoding and the ORDER BY rely on that name.
    SQLiteStatement statement =
        library.prepare("SELECT id, blob_type, source_path, " + std::string(LibraryRows::kRawSourceBlobDate) +
                        " AS created_at FROM raw_source_blobs "
                        "WHERE conversation_id = ?1 OR (conversation_id IS NULL AND installation_id = ?2) "
                        "ORDER BY created_at DESC");
    statement.bind(1, conversation.stableID).bind(2, conversation.installationID);
    return objects<RawSourceBlob>(statement, [](const RawSourceBlob& blob) -> JSONValue {
        return JSONValue::Object{
            {"id", blob.id},
            {"blob_type", blob.blobType},
            {"source_path", blob.sourcePath},
            {"created_at", JSONValue::fromDate(blob.createdAt)},
        };
    });
}

TolvaQueryResult getConversation(SQLiteConnection& library, const std::string& id) {
    ConversationRecord conversation = findConversation(library, id);
    // Every fact of the conversation, hidden or not.
    std::vector<AnalyticsFact> facts = LibraryRecordReads::facts(library, {conversation.stableID});
    return itemResult(JSONValue::Object{
        {"conversation", QueryItems::conversationItem(conversation, facts)},
        {"links", links(library, conversation.stableID)},
        {"diagnostics", diagnostics(library, conversation.installationID)},
        {"message_excerpts", messageExcerpts(library, conversation.stableID)},
        {"raw_blobs", rawBlobs(library, conversation)},
    });
}

TolvaQueryResult getMessage(SQLiteConnection& library, const std::string& id) {
    SQLiteStatement statement = library.prepare(
        "SELECT stable_id, conversation_id, role, text, created_at, ordinal, raw_json, metadata_json "
        "FROM messages WHERE stable_id = ?");
    statement.bind(1, id);
    std::optional<MessageRecord> message = LibraryRows::decodeFirst<MessageRecord>(statement);
    if (!message) notFound("Message", id);
    // If the owning conversation is not found, the item's conversation field is an empty
    // JSONValue.
    auto conversation = LibraryRecordReads::conversation(library, message->conversationID);
    return itemResult(JSONValue::Object{
        {"id", message->stableID},
        {"conversation_id", message->conversationID},
        {"role", rawValue(message->role)},
        {"text", message->text},
        {"created_at", JSONValue::fromDate(message->createdAt)},
        {"ordinal", message->ordinal},
        {"raw_json", JSONValue::from(message->rawJSON)},
        {"metadata_json", JSONValue::from(message->metadataJSON)},
        {"conversation", conversation ? QueryItems::conversationItem(*conversation, {}) : JSONValue()},
    });
}

TolvaQueryResult getInstallation(SQLiteConnection& library, const std::string& id) {
    std::vector<SourceInstallation> found = LibraryRecordReads::installations(library, id);
    // When several installations are returned, only the first is used.
    if (found.empty()) notFound("Installation", id);
    return itemResult(QueryItems::installationItem(found.front()));
}

}  // namespace

TolvaQueryResult get(SQLiteConnection& library, TolvaGetEntity entity, const std::string& id) {
    switch (entity) {
        case TolvaGetEntity::conversation:
            return getConversation(library, id);
        case TolvaGetEntity::message:
            return getMessage(library, id);
        case TolvaGetEntity::installation:
            return getInstallation(library, id);
    }
    // Reached only for an entity value outside the listed cases, giving an empty result.
    return {};
}

}  // namespace tolva::LibraryGetQueries
