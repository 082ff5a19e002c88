#include "Persistence/LibraryWriter.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/EnumText.h"
#include "Persistence/ImportBatchNormalizer.h"

namespace tolva {
namespace {

using sqlite::Value;

template <class E>
Value raw(E value) {
    return std::string(rawValue(value));
}

Value flag(bool value) { return std::int64_t{value ? 1 : 0}; }

Value textOrEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator,
                   std::string_view prefix = {}, std::string_view suffix = {}) {
    std::string result;
    for (auto part : parts) {
        if (!result.empty()) result += separator;
        result.append(prefix).append(part).append(suffix);
    }
    return result;
}

std::string placeholders(std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) result += i ? ", ?" : "?";
    return result;
}

std::string insertSQL(std::string_view verb, std::string_view table,
                      std::initializer_list<std::string_view> columns) {
    return std::string(verb) + " INTO " + std::string(table) + " (" + joined(columns, ", ") + ") VALUES (" +
           placeholders(columns.size()) + ")";
}

// INSERT … ON CONFLICT(first column) DO UPDATE SET every other column = excluded.column.
std::string upsertSQL(std::string_view table, std::initializer_list<std::string_view> columns) {
    std::string updates;
    for (auto column = columns.begin() + 1; column != columns.end(); ++column) {
        if (!updates.empty()) updates += ", ";
        updates.append(*column).append(" = excluded.").append(*column);
    }
    return insertSQL("INSERT", table, columns) + " ON CONFLICT(" + std::string(*columns.begin()) +
           ") DO UPDATE SET " + updates;
}

const std::string& installationUpsertSQL() {
    static const std::string sql =
        upsertSQL("source_installations",
                  {"id", "kind", "display_name", "root_path", "access_mode", "is_beta", "is_enabled",
                   "health_status", "health_message", "last_sync_at", "metadata_json"});
    return sql;
}

const std::string& conversationUpsertSQL() {
    static const std::string sql =
        upsertSQL("conversations", {"stable_id", "installation_id", "source_kind", "source_conversation_id",
                                    "title", "subtitle", "project_path", "source_file_path", "created_at",
                                    "updated_at", "is_writable", "is_beta", "is_hidden", "confidence",
                                    "message_count", "last_message_preview", "raw_metadata_json"});
    return sql;
}

const std::string& cursorUpsertSQL() {
    static const std::string sql =
        upsertSQL("import_cursors", {"installation_id", "cursor_key", "payload_json", "updated_at"});
    return sql;
}

const std::string& messageInsertSQL() {
    static const std::string sql =
        insertSQL("INSERT OR REPLACE", "messages",
                  {"stable_id", "conversation_id", "source_message_id", "role", "text", "created_at",
                   "ordinal", "content_kind", "raw_json", "metadata_json"});
    return sql;
}

const std::string& factInsertSQL() {
    static const std::string sql = insertSQL(
        "INSERT OR REPLACE", "analytics_facts",
        {"id", "conversation_id", "message_id", "source_kind", "project_path", "observed_at", "fact_type",
         "name", "value_text", "value_number", "unit", "excerpt", "source_path", "raw_payload_json"});
    return sql;
}

const std::string& blobInsertSQL() {
    static const std::string sql = insertSQL(
        "INSERT OR REPLACE", "raw_source_blobs",
        {"id", "installation_id", "conversation_id", "blob_type", "source_path", "content", "created_at"});
    return sql;
}

const std::string& diagnosticInsertSQL() {
    static const std::string sql = insertSQL("INSERT OR REPLACE", "diagnostics",
                                             {"id", "installation_id", "severity", "message", "created_at"});
    return sql;
}

const std::string& linkInsertSQL() {
    static const std::string sql = insertSQL(
        "INSERT OR REPLACE", "conversation_links",
        {"id", "source_conversation_id", "linked_conversation_id", "connector_kind", "kind", "created_at"});
    return sql;
}

// Full-text rows carry the rowid of the row they mirror, so they are found through the row's
// indexed key instead of by scanning the full-text table's unindexed columns.
constexpr const char* kMessageFTSDeleteForConversation =
    "DELETE FROM message_fts WHERE rowid IN (SELECT rowid FROM messages WHERE conversation_id = ?)";
constexpr const char* kMessageFTSDeleteForMessage =
    "DELETE FROM message_fts WHERE rowid IN (SELECT rowid FROM messages WHERE stable_id = ?)";
constexpr const char* kMessageFTSInsert =
    "INSERT OR REPLACE INTO message_fts (rowid, message_id, conversation_id, text) VALUES (?, ?, ?, ?)";
constexpr const char* kFactFTSDeleteForConversation =
    "DELETE FROM analytics_fact_fts WHERE rowid IN (SELECT rowid FROM analytics_facts WHERE conversation_id "
    "= ?)";
constexpr const char* kFactFTSDeleteForFact =
    "DELETE FROM analytics_fact_fts WHERE rowid IN (SELECT rowid FROM analytics_facts WHERE id = ?)";
constexpr const char* kFactFTSInsert =
    "INSERT OR REPLACE INTO analytics_fact_fts (rowid, fact_id, name, value_text, excerpt) VALUES (?, ?, ?, "
    "?, ?)";
constexpr const char* kConversationFTSDelete =
    "DELETE FROM conversation_fts WHERE rowid IN (SELECT rowid FROM conversations WHERE stable_id = ?)";
constexpr const char* kConversationFTSInsert =
    "INSERT OR REPLACE INTO conversation_fts (rowid, conversation_id, title, subtitle, preview) "
    "VALUES ((SELECT rowid FROM conversations WHERE stable_id = ?), ?, ?, ?, ?)";

}  // namespace

// Everything replaceImportBatch computes before its first write.
struct LibraryWriter::Plan {
    SourceImportBatch batch;                                       // normalised
    std::vector<std::vector<AnalyticsFact>> facts;                 // per conversation, in batch order
    std::vector<std::vector<const MessageRecord*>> chunkMessages;  // per chunk, in message-list order
};

void LibraryWriter::run(const std::string& sql, const std::vector<Value>& arguments) {
    db_.prepare(sql).bindAll(arguments).execute();
}

// --- Public operations ---

void LibraryWriter::syncInstallations(const std::vector<SourceInstallation>& installations) {
    sqlite::Transaction transaction(db_, sqlite::Transaction::Kind::write);
    for (const auto& installation : installations) upsertInstallation(installation, installation.lastSyncAt);
    transaction.commit();
}

void LibraryWriter::saveConversationLink(const ConversationLink& link) {
    sqlite::Transaction transaction(db_, sqlite::Transaction::Kind::write);
    run(linkInsertSQL(), {link.id, link.sourceConversationID, link.linkedConversationID,
                          raw(link.connectorKind), raw(link.kind), link.createdAt});
    transaction.commit();
}

void LibraryWriter::replaceImportBatch(const SourceImportBatch& input) {
    Plan plan{ImportBatchNormalizer::normalizedImportBatch(input), {}, {}};
    const auto& conversations = plan.batch.conversations;

    std::unordered_map<std::string, std::vector<MessageRecord>> messagesByConversation;
    for (const auto& message : plan.batch.messages)
        messagesByConversation[message.conversationID].push_back(message);
    std::unordered_map<std::string, std::vector<RawSourceBlob>> blobsByConversation;
    for (const auto& blob : plan.batch.rawBlobs) {
        if (blob.conversationID) blobsByConversation[*blob.conversationID].push_back(blob);
    }

    std::unordered_map<std::string, std::size_t> chunkOf;
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        const auto& conversation = conversations[i];
        plan.facts.push_back(
            AnalyticsFactExtractor::extractFacts(conversation, messagesByConversation[conversation.stableID],
                                                 blobsByConversation[conversation.stableID]));
        chunkOf.emplace(conversation.stableID, i / kChunkSize);
    }
    plan.chunkMessages.resize((conversations.size() + kChunkSize - 1) / kChunkSize);
    for (const auto& message : plan.batch.messages) {
        auto found = chunkOf.find(message.conversationID);
        if (found != chunkOf.end()) plan.chunkMessages[found->second].push_back(&message);
    }

    writeInstallationLevel(plan);
    for (std::size_t chunk = 0; chunk < plan.chunkMessages.size(); ++chunk) {
        std::size_t begin = chunk * kChunkSize;
        std::size_t end = std::min(begin + kChunkSize, conversations.size());
        writeChunk(plan, begin, end, chunk + 1 == plan.chunkMessages.size());
    }
}

// --- Transactions of an import ---

void LibraryWriter::writeInstallationLevel(const Plan& plan) {
    const auto& batch = plan.batch;
    const std::string& installationID = batch.installation.id;
    sqlite::Transaction transaction(db_, sqlite::Transaction::Kind::write);

    upsertInstallation(batch.installation, clock_.now());
    run("DELETE FROM diagnostics WHERE installation_id = ?", {installationID});

    std::vector<std::string> stored;
    {
        auto statement = db_.prepare("SELECT stable_id FROM conversations WHERE installation_id = ?");
        statement.bind(1, installationID);
        while (statement.step()) stored.push_back(statement.text(0));
    }
    std::unordered_set<std::string> keep(batch.retainedConversationIDs.begin(),
                                         batch.retainedConversationIDs.end());
    for (const auto& conversation : batch.conversations) keep.insert(conversation.stableID);
    for (const auto& id : stored) {
        if (!keep.count(id)) deleteConversation(id);
    }

    if (batch.retainedConversationIDs.empty()) {
        run("DELETE FROM raw_source_blobs WHERE installation_id = ?", {installationID});
    } else {
        std::unordered_set<std::string> blobConversations;
        for (const auto& blob : batch.rawBlobs) {
            if (blob.conversationID && blobConversations.insert(*blob.conversationID).second) {
                run("DELETE FROM raw_source_blobs WHERE installation_id = ? AND conversation_id = ?",
                    {installationID, *blob.conversationID});
            }
        }
        run("DELETE FROM raw_source_blobs WHERE installation_id = ? AND conversation_id IS NULL",
            {installationID});
    }
    for (const auto& blob : batch.rawBlobs) insertBlob(blob);
    for (const auto& diagnostic : batch.diagnostics) insertDiagnostic(diagnostic);

    // With conversations to write, the cursor waits for the last of them (see writeChunk).
    if (batch.conversations.empty()) storeCursor(batch);
    transaction.commit();
}

// The new cursor is stored in the same transaction as the batch's last conversations: if any
// conversation is not written, the previous cursor stays and the next import reads it again.
void LibraryWriter::writeChunk(const Plan& plan, std::size_t begin, std::size_t end, bool last) {
    const auto& conversations = plan.batch.conversations;
    sqlite::Transaction transaction(db_, sqlite::Transaction::Kind::write);
    for (std::size_t i = begin; i < end; ++i) {
        upsertConversation(conversations[i]);
        deleteMessages(conversations[i].stableID);
    }
    for (const MessageRecord* message : plan.chunkMessages[begin / kChunkSize]) insertMessage(*message);
    for (std::size_t i = begin; i < end; ++i) syncConversationFTS(conversations[i]);
    for (std::size_t i = begin; i < end; ++i) {
        deleteAnalyticsFacts(conversations[i].stableID);
        for (const auto& fact : plan.facts[i]) insertAnalyticsFact(fact);
    }
    if (last) storeCursor(plan.batch);
    transaction.commit();
}

void LibraryWriter::storeCursor(const SourceImportBatch& batch) {
    if (!batch.cursor) {
        run("DELETE FROM import_cursors WHERE installation_id = ?", {batch.installation.id});
        return;
    }
    const auto& cursor = *batch.cursor;
    run(cursorUpsertSQL(), {cursor.installationID, cursor.cursorKey, cursor.payloadJSON, cursor.updatedAt});
}

// --- Row operations ---

void LibraryWriter::upsertInstallation(const SourceInstallation& installation,
                                       const std::optional<Date>& lastSyncAt) {
    run(installationUpsertSQL(),
        {installation.id, raw(installation.kind), installation.displayName, installation.rootPath,
         raw(installation.accessMode), flag(installation.isBeta), flag(installation.isEnabled),
         raw(installation.healthStatus), sqlite::optionalText(installation.healthMessage),
         sqlite::optionalReal(lastSyncAt), sqlite::optionalText(installation.metadataJSON)});
}

void LibraryWriter::deleteConversation(const std::string& id) {
    deleteMessages(id);
    run("DELETE FROM raw_source_blobs WHERE conversation_id = ?", {id});
    deleteAnalyticsFacts(id);
    run(kConversationFTSDelete, {id});
    run("DELETE FROM conversations WHERE stable_id = ?", {id});
}

void LibraryWriter::deleteMessages(const std::string& conversationID) {
    run(kMessageFTSDeleteForConversation, {conversationID});
    run("DELETE FROM messages WHERE conversation_id = ?", {conversationID});
}

void LibraryWriter::deleteAnalyticsFacts(const std::string& conversationID) {
    run(kFactFTSDeleteForConversation, {conversationID});
    run("DELETE FROM analytics_facts WHERE conversation_id = ?", {conversationID});
}

void LibraryWriter::upsertConversation(const ConversationRecord& c) {
    run(conversationUpsertSQL(),
        {c.stableID, c.installationID, raw(c.sourceKind), c.sourceConversationID, c.title,
         sqlite::optionalText(c.subtitle), sqlite::optionalText(c.projectPath),
         sqlite::optionalText(c.sourceFilePath), c.createdAt, c.updatedAt, flag(c.isWritable), flag(c.isBeta),
         flag(c.isHidden), c.confidence, c.messageCount, sqlite::optionalText(c.lastMessagePreview),
         sqlite::optionalText(c.rawMetadataJSON)});
}

// A message that replaces a stored one with the same id takes a new rowid; the old row's
// full-text row goes first so that it cannot linger.
void LibraryWriter::insertMessage(const MessageRecord& m) {
    run(kMessageFTSDeleteForMessage, {m.stableID});
    run(messageInsertSQL(), {m.stableID, m.conversationID, sqlite::optionalText(m.sourceMessageID),
                             raw(m.role), m.text, m.createdAt, m.ordinal, raw(m.contentKind),
                             sqlite::optionalText(m.rawJSON), sqlite::optionalText(m.metadataJSON)});
    run(kMessageFTSInsert, {db_.lastInsertRowID(), m.stableID, m.conversationID, m.text});
}

void LibraryWriter::syncConversationFTS(const ConversationRecord& c) {
    run(kConversationFTSDelete, {c.stableID});
    run(kConversationFTSInsert,
        {c.stableID, c.stableID, c.title, textOrEmpty(c.subtitle), textOrEmpty(c.lastMessagePreview)});
}

void LibraryWriter::insertAnalyticsFact(const AnalyticsFact& f) {
    run(kFactFTSDeleteForFact, {f.id});
    run(factInsertSQL(), {f.id, f.conversationID, sqlite::optionalText(f.messageID), raw(f.sourceKind),
                          sqlite::optionalText(f.projectPath), f.observedAt, raw(f.factType), f.name,
                          sqlite::optionalText(f.valueText), sqlite::optionalReal(f.valueNumber),
                          sqlite::optionalText(f.unit), sqlite::optionalText(f.excerpt),
                          sqlite::optionalText(f.sourcePath), sqlite::optionalText(f.rawPayloadJSON)});
    run(kFactFTSInsert,
        {db_.lastInsertRowID(), f.id, f.name, textOrEmpty(f.valueText), textOrEmpty(f.excerpt)});
}

void LibraryWriter::insertBlob(const RawSourceBlob& b) {
    run(blobInsertSQL(), {b.id, b.installationID, sqlite::optionalText(b.conversationID), b.blobType,
                          b.sourcePath, b.content, b.createdAt});
}

void LibraryWriter::insertDiagnostic(const DiagnosticRecord& d) {
    run(diagnosticInsertSQL(),
        {d.id, sqlite::optionalText(d.installationID), raw(d.severity), d.message, d.createdAt});
}

}  // namespace tolva
