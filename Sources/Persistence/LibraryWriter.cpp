#include "Persistence/Internal/LibraryWriter.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "AppCore/EnumText.h"
#include "Persistence/Internal/FactsAside.h"
#include "Persistence/Internal/FullTextIndexBuilder.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "Persistence/Internal/StoredText.h"
#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

// Arguments bound by LibraryWriter::run, each by its type; texts without a copy.
// Texts that are only stored are bound with their length: SQLite copies them into the row as they
// are, and need not look for their end.
void bindOne(SQLiteStatement& s, int i, const std::string& text) {
    s.bindTextView(i, std::string_view(text));
}
// A text a full-text table tokenizes, bound where it stands with its terminator, so that the
// tokenizer reads it in place instead of a terminated copy.
struct Tokenized {
    const std::string& text;
};
void bindOne(SQLiteStatement& s, int i, const Tokenized& tokenized) { s.bindTextView(i, tokenized.text); }
void bindOne(SQLiteStatement& s, int i, std::string_view text) { s.bindTextView(i, text); }
void bindOne(SQLiteStatement& s, int i, const std::optional<std::string>& text) {
    if (text) {
        s.bindTextView(i, std::string_view(*text));
    } else {
        s.bindNull(i);
    }
}
void bindOne(SQLiteStatement& s, int i, double number) { s.bind(i, number); }
void bindOne(SQLiteStatement& s, int i, const std::optional<double>& number) {
    if (number) {
        s.bind(i, *number);
    } else {
        s.bindNull(i);
    }
}
void bindOne(SQLiteStatement& s, int i, std::int64_t number) { s.bind(i, number); }
void bindOne(SQLiteStatement& s, int i, bool flag) { s.bind(i, std::int64_t{flag ? 1 : 0}); }
// A text kept only to be given back, stored compressed (StoredText); `form` is its compressed
// form when made ahead, off the writer's thread.
struct Stored {
    const std::string* text;  // null: NULL
    const std::optional<std::string>* form = nullptr;
};
void bindOne(SQLiteStatement& s, int i, const Stored& stored) {
    static const std::optional<std::string> notMade;
    if (stored.text) {
        StoredText::bind(s, i, *stored.text, stored.form ? *stored.form : notMade);
    } else {
        s.bindNull(i);
    }
}
const std::string* textOrNull(const std::optional<std::string>& text) { return text ? &*text : nullptr; }

template <class E>
std::string_view raw(E value) {
    return rawValue(value);
}

std::string_view textOrEmpty(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
}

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

// The row's rowid comes back whether it was inserted or updated: its full-text row takes the same.
const std::string& conversationUpsertSQL() {
    static const std::string sql =
        upsertSQL("conversations", {"stable_id", "installation_id", "source_kind", "source_conversation_id",
                                    "title", "subtitle", "project_path", "source_file_path", "created_at",
                                    "updated_at", "is_writable", "is_beta", "is_hidden", "confidence",
                                    "message_count", "last_message_preview", "raw_metadata_json"}) +
        " RETURNING rowid";
    return sql;
}

const std::string& cursorUpsertSQL() {
    static const std::string sql =
        upsertSQL("import_cursors", {"installation_id", "cursor_key", "payload_json", "updated_at"});
    return sql;
}

// Messages and facts are inserted plainly first: a fresh id (nearly always) needs no lookup of a
// full-text row to remove. Only an id already stored takes the replacing form.
std::string messageInsertSQL(std::string_view verb) {
    return insertSQL(verb, "messages",
                     {"stable_id", "conversation_id", "source_message_id", "role", "text", "created_at",
                      "ordinal", "content_kind", "raw_json", "metadata_json"});
}
const std::string& messageInsertSQL() {
    static const std::string sql = messageInsertSQL("INSERT");
    return sql;
}
const std::string& messageReplaceSQL() {
    static const std::string sql = messageInsertSQL("INSERT OR REPLACE");
    return sql;
}

std::string factInsertSQL(std::string_view verb) {
    return insertSQL(
        verb, "analytics_facts",
        {"id", "conversation_id", "message_id", "source_kind", "project_path", "observed_at", "fact_type",
         "name", "value_text", "value_number", "unit", "excerpt", "source_path", "raw_payload_json"});
}
const std::string& factInsertSQL() {
    static const std::string sql = factInsertSQL("INSERT");
    return sql;
}
const std::string& factReplaceSQL() {
    static const std::string sql = factInsertSQL("INSERT OR REPLACE");
    return sql;
}

const std::string& blobInsertSQL() {
    static const std::string sql = insertSQL(
        "INSERT OR REPLACE", "raw_source_blobs",
        {"id", "installation_id", "conversation_id", "blob_type", "source_path", "content", "created_at"});
    return sql;
}
// A stored row with the same id is rewritten in place, where SQLite writes only the pages whose
// bytes change: a large blob stored again with the same content costs a read, not a rewrite.
const std::string& blobUpsertSQL() {
    static const std::string sql = upsertSQL(
        "raw_source_blobs",
        {"id", "installation_id", "conversation_id", "blob_type", "source_path", "content", "created_at"});
    return sql;
}

// A diagnostic reported again as it is stored changes only its date (a change the library's
// content revision does not count).
const std::string& diagnosticUpsertSQL() {
    static const std::string sql =
        upsertSQL("diagnostics", {"id", "installation_id", "severity", "message", "created_at"});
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
const std::string kMessageFTSDeleteForConversation =
    "DELETE FROM message_fts WHERE rowid IN (SELECT rowid FROM messages WHERE conversation_id = ?)";
const std::string kMessageFTSDeleteForMessage =
    "DELETE FROM message_fts WHERE rowid IN (SELECT rowid FROM messages WHERE stable_id = ?)";
const std::string kMessageFTSInsert =
    "INSERT OR REPLACE INTO message_fts (rowid, message_id, conversation_id, text) VALUES (?, ?, ?, ?)";
const std::string kFactFTSDeleteForConversation =
    "DELETE FROM analytics_fact_fts WHERE rowid IN (SELECT rowid FROM analytics_facts WHERE conversation_id "
    "= ?)";
const std::string kFactFTSDeleteForFact =
    "DELETE FROM analytics_fact_fts WHERE rowid IN (SELECT rowid FROM analytics_facts WHERE id = ?)";
const std::string kFactFTSInsert =
    "INSERT OR REPLACE INTO analytics_fact_fts (rowid, fact_id, name, value_text, excerpt) VALUES (?, ?, ?, "
    "?, ?)";
// A stored message taken over by another conversation leaves its own without the conversation
// being written, so nothing renews that one's revision: its kept figures go instead.
const std::string kQualityFiguresDeleteForMovedMessage =
    "DELETE FROM conversation_quality_figures WHERE conversation_id = (SELECT conversation_id FROM messages "
    "WHERE stable_id = ? AND conversation_id <> ?)";
// The conversation full-text table has no content of its own: a row of it is removed by reading
// the conversation's row, which must then still hold the texts the full-text row was made from. A
// replacing insert would remove through the row as it is now, so only a plain one is made.
const std::string kConversationFTSDelete =
    "DELETE FROM conversation_fts WHERE rowid IN (SELECT rowid FROM conversations WHERE stable_id = ?)";
const std::string kConversationFTSInsert =
    "INSERT INTO conversation_fts (rowid, conversation_id, title, subtitle, preview) VALUES (?, ?, ?, ?, ?)";

// Lowers the connection's page cache for its lifetime; the previous size comes back after.
class SmallCache {
public:
    explicit SmallCache(SQLiteConnection& db) : db_(db), previous_(db.queryText("PRAGMA cache_size")) {
        db_.execute("PRAGMA cache_size = -2048");  // KiB
    }
    ~SmallCache() {
        try {
            if (previous_) db_.execute("PRAGMA cache_size = " + *previous_);
        } catch (...) {
            // A cache left small makes later writes slower, never wrong.
        }
    }
    SmallCache(const SmallCache&) = delete;
    SmallCache& operator=(const SmallCache&) = delete;

private:
    SQLiteConnection& db_;
    std::optional<std::string> previous_;
};

// The stored blobs an import replaces: all of the installation's when it retains no conversation,
// else those of the conversations its blobs name and the installation's own.
struct BlobScope {
    std::string condition;                        // appended to "... WHERE installation_id = ?"
    const std::string* conversationID = nullptr;  // bound after the installation when present
};
std::vector<BlobScope> replacedBlobScopes(bool retainsConversations,
                                          const std::vector<RawSourceBlob>& blobs) {
    if (!retainsConversations) return {BlobScope{}};
    std::vector<BlobScope> scopes;
    std::unordered_set<std::string_view> named;
    for (const auto& blob : blobs) {
        if (blob.conversationID && named.insert(*blob.conversationID).second) {
            scopes.push_back({" AND conversation_id = ?", &*blob.conversationID});
        }
    }
    scopes.push_back({" AND conversation_id IS NULL", nullptr});
    return scopes;
}

}  // namespace

template <class... Arguments>
SQLiteStatement LibraryWriter::bound(const std::string& sql, const Arguments&... arguments) {
    auto statement = db_.prepareCached(sql);
    int index = 0;
    (bindOne(statement, ++index, arguments), ...);
    return statement;
}

template <class... Arguments>
void LibraryWriter::run(const std::string& sql, const Arguments&... arguments) {
    bound(sql, arguments...).execute();
}

template <class... Arguments>
bool LibraryWriter::runUnlessKeyTaken(const std::string& sql, const Arguments&... arguments) {
    return bound(sql, arguments...).executeUnlessKeyTaken();
}

template <class... Arguments>
bool LibraryWriter::holdsRow(const std::string& sql, const Arguments&... arguments) {
    return bound(sql, arguments...).step();
}

namespace {
std::uint64_t rowsAdded(const FullTextIndexBuilder* index) { return index ? index->rowsAdded() : 0; }
void invalidateIfAdded(FullTextIndexBuilder* index, std::uint64_t before) {
    if (index && index->rowsAdded() != before) index->invalidate();
}
}  // namespace

LibraryWriter::IndexedRowsGuard::IndexedRowsGuard(LibraryWriter& writer)
    : writer_(writer),
      messagesBefore_(rowsAdded(writer.messageIndex_)),
      conversationsBefore_(rowsAdded(writer.conversationIndex_)) {}

LibraryWriter::IndexedRowsGuard::~IndexedRowsGuard() {
    if (committed_) return;
    invalidateIfAdded(writer_.messageIndex_, messagesBefore_);
    invalidateIfAdded(writer_.conversationIndex_, conversationsBefore_);
}

// --- Public operations ---

std::size_t ImportWrites::recordBytes(const ConversationRecord& c) {
    return sizeof(c) + c.title.size() + (c.rawMetadataJSON ? c.rawMetadataJSON->size() : 0);
}

std::size_t ImportWrites::recordBytes(const MessageRecord& m) {
    return sizeof(m) + m.stableID.size() + m.text.size() + (m.rawJSON ? m.rawJSON->size() : 0) +
           (m.metadataJSON ? m.metadataJSON->size() : 0);
}

std::optional<std::string> ImportWrites::compressedContent(std::string_view content) {
    return StoredText::compressed(content);
}

// Most syncs find their installations as the library holds them: those are compared, not written,
// and with none to write there is no write transaction at all.
void LibraryWriter::syncInstallations(const std::vector<SourceInstallation>& installations) {
    std::vector<const SourceInstallation*> differing;
    for (const auto& installation : installations) {
        if (!holdsInstallationRow(installation)) differing.push_back(&installation);
    }
    if (differing.empty()) return;
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    for (const SourceInstallation* installation : differing)
        upsertInstallation(*installation, installation->lastSyncAt);
    transaction.commit();
}

void LibraryWriter::removeInstallation(const std::string& installationID) {
    deleteStaleConversations(installationID, {});
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    for (const char* table :
         {"raw_source_blobs", "diagnostics", "import_cursors", "installation_kept_conversations"})
        run(std::string("DELETE FROM ") + table + " WHERE installation_id = ?", installationID);
    run("DELETE FROM source_installations WHERE id = ?", installationID);
    transaction.commit();
}

bool LibraryWriter::holdsInstallationRow(const SourceInstallation& i) {
    static const std::string sql =
        "SELECT 1 FROM source_installations WHERE id = ? AND kind IS ? AND display_name IS ? AND root_path "
        "IS ? "
        "AND access_mode IS ? AND is_beta IS ? AND is_enabled IS ? AND health_status IS ? "
        "AND health_message IS ? AND last_sync_at IS ? AND metadata_json IS ?";
    return holdsRow(sql, i.id, raw(i.kind), i.displayName, i.rootPath, raw(i.accessMode), i.isBeta,
                    i.isEnabled, raw(i.healthStatus), i.healthMessage, i.lastSyncAt, i.metadataJSON);
}

void LibraryWriter::saveConversationLink(const ConversationLink& link) {
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    run(linkInsertSQL(), link.id, link.sourceConversationID, link.linkedConversationID,
        raw(link.connectorKind), raw(link.kind), link.createdAt);
    transaction.commit();
}

// --- Transactions of an import ---

void LibraryWriter::replaceInstallation(const SourceImportBatch& batch,
                                        const std::vector<ConversationRecord>& conversations) {
    const std::string& installationID = batch.installation.id;
    std::vector<std::string_view> kept(batch.retainedConversationIDs.begin(),
                                       batch.retainedConversationIDs.end());
    for (const auto& conversation : conversations) kept.push_back(conversation.stableID);
    deleteStaleConversations(installationID, std::move(kept));

    auto transaction = std::make_unique<SQLiteTransaction>(db_, SQLiteTransaction::Kind::write);
    upsertInstallation(batch.installation, clock_.now());
    replaceDiagnostics(installationID, batch.diagnostics);
    for (const BlobScope& scope :
         replacedBlobScopes(!batch.retainedConversationIDs.empty(), batch.rawBlobs)) {
        const std::string sql = "DELETE FROM raw_source_blobs WHERE installation_id = ?" + scope.condition;
        if (scope.conversationID) {
            run(sql, installationID, *scope.conversationID);
        } else {
            run(sql, installationID);
        }
    }
    // Blobs are written kChunkBytes at a time; the cursor comes after the last of them.
    std::size_t bytes = 0;
    for (const auto& blob : batch.rawBlobs) {
        if (bytes >= kChunkBytes) {
            transaction->commit();
            transaction = std::make_unique<SQLiteTransaction>(db_, SQLiteTransaction::Kind::write);
            bytes = 0;
        }
        insertBlob(blob);
        bytes += blob.content.size();
    }

    // With conversations to write, the cursor waits for the last of them (see writeChunk).
    if (conversations.empty()) storeCursor(installationID, batch.cursor);
    transaction->commit();
}

// Only the indexes are read: the installation's rows from its own index, and the rows of the kept
// ids from the primary key's, in one ordered pass over the range the kept ids span. Reading each
// stored id instead would visit most of the conversations table.
void LibraryWriter::deleteStaleConversations(const std::string& installationID,
                                             std::vector<std::string_view> kept) {
    std::vector<std::int64_t> stored;  // in rowid order
    {
        auto statement = db_.prepareCached("SELECT rowid FROM conversations WHERE installation_id = ?");
        statement.bind(1, installationID);
        while (statement.step()) stored.push_back(statement.integer(0));
    }
    if (stored.empty()) return;

    std::vector<std::int64_t> keptRows;
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (!kept.empty()) {
        auto statement = db_.prepareCached(
            "SELECT stable_id, rowid FROM conversations WHERE stable_id BETWEEN ? AND ? ORDER BY stable_id");
        statement.bindTextView(1, kept.front()).bindTextView(2, kept.back());
        auto next = kept.begin();
        while (next != kept.end() && statement.step()) {
            const std::string_view id = statement.text(0);
            while (next != kept.end() && *next < id) ++next;
            if (next != kept.end() && *next == id) keptRows.push_back(statement.integer(1));
        }
    }
    std::sort(keptRows.begin(), keptRows.end());

    std::vector<std::string> stale;
    for (const std::int64_t row : stored) {
        if (std::binary_search(keptRows.begin(), keptRows.end(), row)) continue;
        auto statement = db_.prepareCached("SELECT stable_id FROM conversations WHERE rowid = ?");
        statement.bind(1, row);
        if (statement.step()) stale.push_back(statement.string(0));
    }
    // In transactions of kChunkSize conversations: an installation that lost its whole store does
    // not hold the write lock for the time of deleting all of it.
    for (std::size_t begin = 0; begin < stale.size(); begin += kChunkSize) {
        SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
        if (factsAside_) factsAside_->begin();
        for (std::size_t i = begin; i < std::min(stale.size(), begin + kChunkSize); ++i)
            deleteConversation(stale[i]);
        transaction.commit();
        if (factsAside_) factsAside_->commit();
    }
}

// A cursor stored with the batch's last conversations: if any conversation is not written, the
// previous cursor stays and the next import reads it again.
void LibraryWriter::writeChunk(const ImportChunk& chunk) {
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    IndexedRowsGuard indexed(*this);
    if (factsAside_) factsAside_->begin();
    rawJSONDictionary_.store(db_);  // before the rows whose raw JSON may name it
    // Read again, a conversation mostly comes back as it was with messages added at its end: its
    // stored messages that lead it unchanged keep their rows and full-text rows. A first import
    // built aside has no stored messages to keep.
    std::vector<bool> kept(messageIndex_ ? 0 : chunk.messages.size(), false);
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions;
    if (!messageIndex_) {
        for (std::size_t i = 0; i < chunk.messages.size(); ++i)
            positions[chunk.messages[i]->conversationID].push_back(i);
    }
    // Aside, a conversation holds rows once its transaction committed, or once given earlier in it.
    std::unordered_set<std::string_view> writtenHere, mayBeStored;
    for (const ConversationRecord* conversation : chunk.conversations) {
        const bool stored =
            mayHoldRowsOf(conversation->stableID) || !writtenHere.insert(conversation->stableID).second;
        if (stored) mayBeStored.insert(conversation->stableID);
        writeConversation(*conversation, stored);
        if (messageIndex_) {
            if (stored) deleteMessages(conversation->stableID);
            continue;
        }
        const auto found = positions.find(conversation->stableID);
        static const std::vector<std::size_t> none;
        const std::vector<std::size_t>& own = found == positions.end() ? none : found->second;
        const std::size_t leading = keepLeadingMessages(conversation->stableID, chunk, own);
        for (std::size_t j = 0; j < leading; ++j) kept[own[j]] = true;
    }
    for (std::size_t i = 0; i < chunk.messages.size(); ++i) {
        if (kept.empty() || !kept[i])
            insertMessage(*chunk.messages[i], chunk.rawJSONForms.empty() ? nullptr : chunk.rawJSONForms[i],
                          chunk.givenTexts.empty() ? nullptr : chunk.givenTexts[i]);
        if (chunk.messageStored) chunk.messageStored(i);
    }
    for (std::size_t i = 0; i < chunk.conversations.size(); ++i) {
        replaceAnalyticsFacts(chunk.conversations[i]->stableID, std::move(*chunk.facts[i]));
    }
    if (chunk.installationID) {
        // Until its end, an import into a file built aside that held nothing of the installation
        // stores a conversation's blobs only with it: one it has not written has none to delete.
        const bool blobsWithTheirConversations =
            messageIndex_ && begunEmptyAside_.contains(*chunk.installationID);
        for (const std::string* conversationID : chunk.blobConversations) {
            if (blobsWithTheirConversations && !mayBeStored.contains(*conversationID)) continue;
            run("DELETE FROM raw_source_blobs WHERE installation_id = ? AND conversation_id = ?",
                *chunk.installationID, *conversationID);
        }
        for (std::size_t i = 0; i < chunk.blobs.size(); ++i) {
            insertBlob(*chunk.blobs[i], chunk.blobForms.empty() ? nullptr : chunk.blobForms[i]);
        }
    }
    if (chunk.cursorOf) storeCursor(chunk.cursorOf->installation.id, chunk.cursorOf->cursor);
    transaction.commit();
    indexed.committed();
    if (factsAside_) factsAside_->commit();
    if (messageIndex_) {
        for (const ConversationRecord* conversation : chunk.conversations)
            writtenAside_.insert(conversation->stableID);
    }
}

// What a conversation written in pieces writes, inside the transaction writeConversationInPieces
// holds. Message ids are remembered by their hash only: a repeat of one is then looked up.
class PieceWrites final : public ConversationPieceWrites {
public:
    PieceWrites(LibraryWriter& writer, const std::string& installationID, const std::string& conversationID)
        : writer_(writer), installationID_(installationID), conversationID_(conversationID) {}

    void appendMessages(const std::vector<const MessageRecord*>& messages,
                        const std::vector<const std::optional<std::string>*>& rawJSONForms,
                        const std::function<void(std::size_t)>& messageStored) override {
        requireOpen();
        writer_.rawJSONDictionary_.store(writer_.db_);  // before the rows whose raw JSON may name it
        std::unordered_set<std::size_t> piece;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const MessageRecord& message = *messages[i];
            const std::size_t hash = std::hash<std::string>{}(message.stableID);
            if ((writtenIDs_.contains(hash) || !piece.insert(hash).second) && written(message)) {
                throw Error("The conversation " + conversationID_ + " gave the message " + message.stableID +
                            " twice.");
            }
            writer_.insertMessage(message, rawJSONForms.empty() ? nullptr : rawJSONForms[i]);
            if (messageStored) messageStored(i);
        }
        writtenIDs_.add(piece);
    }

    void finish(const ConversationRecord& conversation, const std::vector<AnalyticsFact>& facts,
                const std::vector<const RawSourceBlob*>& blobs,
                const std::vector<const std::optional<std::string>*>& blobForms) override {
        requireOpen();
        // A conversation given in pieces may be one long message, whose preview is about to be
        // stored: the side indexes are let finish with its text first, not held beside it.
        if (writer_.messageIndex_) writer_.messageIndex_->awaitIndexed();
        writer_.writeConversation(conversation, writer_.mayHoldRowsOf(conversation.stableID));
        writer_.replaceAnalyticsFacts(conversation.stableID, facts);
        writer_.replaceConversationBlobs(installationID_, conversation.stableID, blobs, blobForms);
        finished_ = true;
    }

    bool finished() const { return finished_; }

private:
    void requireOpen() const {
        if (finished_)
            throw std::logic_error("The conversation " + conversationID_ + " was already finished.");
    }
    bool written(const MessageRecord& message) {
        return writer_.holdsRow("SELECT 1 FROM messages WHERE stable_id = ? AND conversation_id = ?",
                                message.stableID, message.conversationID);
    }

    LibraryWriter& writer_;
    const std::string& installationID_;
    const std::string& conversationID_;
    // The hashes of the ids of the messages written, in sorted runs whose sizes fall (two of a size
    // merged, as a binary counter counts): a few bytes a message where a hash set takes dozens, for
    // a conversation of millions of messages.
    class WrittenHashes {
    public:
        bool contains(std::size_t hash) const {
            return std::any_of(runs_.begin(), runs_.end(), [&](const std::vector<std::size_t>& run) {
                return std::binary_search(run.begin(), run.end(), hash);
            });
        }
        void add(const std::unordered_set<std::size_t>& hashes) {
            if (hashes.empty()) return;
            std::vector<std::size_t> run(hashes.begin(), hashes.end());
            std::sort(run.begin(), run.end());
            while (!runs_.empty() && runs_.back().size() <= run.size()) {
                std::vector<std::size_t> merged;
                merged.reserve(runs_.back().size() + run.size());
                std::merge(runs_.back().begin(), runs_.back().end(), run.begin(), run.end(),
                           std::back_inserter(merged));
                runs_.pop_back();
                run = std::move(merged);
            }
            runs_.push_back(std::move(run));
        }

    private:
        std::vector<std::vector<std::size_t>> runs_;
    };
    WrittenHashes writtenIDs_;
    bool finished_ = false;
};

// The conversation's row is written last, once its messages are known: no row refers to it, so the
// library ends as writeChunk of the whole conversation leaves it.
bool LibraryWriter::writeConversationInPieces(const std::string& installationID,
                                              const std::string& conversationID,
                                              const std::function<void(ConversationPieceWrites&)>& write) {
    // A conversation this large may be one long message whose pages would fill the cache, beside its
    // text and the copies SQLite makes of it: they are written out as they come instead.
    const SmallCache smallCache(db_);
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    if (factsAside_) factsAside_->begin();
    deleteMessages(conversationID);
    IndexedRowsGuard indexed(*this);
    PieceWrites pieces(*this, installationID, conversationID);
    write(pieces);
    if (!pieces.finished()) return false;  // rolled back as the transaction goes
    transaction.commit();
    indexed.committed();
    if (factsAside_) factsAside_->commit();
    if (messageIndex_) writtenAside_.insert(conversationID);
    return true;
}

// Taken whole, a chunk's facts go to the side file's thread without a copy on this one.
void LibraryWriter::replaceAnalyticsFacts(const std::string& conversationID,
                                          std::vector<AnalyticsFact> facts) {
    if (factsAside_) {
        factsAside_->replace(conversationID, std::move(facts));
        return;
    }
    deleteAnalyticsFacts(conversationID);
    for (const auto& fact : facts) insertAnalyticsFact(fact);
}

void LibraryWriter::replaceConversationBlobs(
    const std::string& installationID, const std::string& conversationID,
    const std::vector<const RawSourceBlob*>& blobs,
    const std::vector<const std::optional<std::string>*>& blobForms) {
    run("DELETE FROM raw_source_blobs WHERE installation_id = ? AND conversation_id = ?", installationID,
        conversationID);
    for (std::size_t i = 0; i < blobs.size(); ++i)
        insertBlob(*blobs[i], blobForms.empty() ? nullptr : blobForms[i]);
}

void LibraryWriter::beginInstallation(const std::string& installationID) {
    begunEmptyAside_.erase(installationID);
    if (messageIndex_ && !holdsRow("SELECT 1 FROM conversations WHERE installation_id = ?", installationID) &&
        !holdsRow("SELECT 1 FROM raw_source_blobs WHERE installation_id = ?", installationID))
        begunEmptyAside_.insert(installationID);
}

void LibraryWriter::finishInstallation(const SourceInstallation& installation, const ImportBatchEnd& end,
                                       const std::unordered_set<std::string>& writtenConversationIDs,
                                       const std::unordered_set<std::string>& writtenBlobIDs,
                                       const std::vector<std::optional<std::string>>& blobForms) {
    const std::string& installationID = installation.id;
    // What this transaction reads once and mostly leaves as it is (the indexes of the stale check,
    // the stored large rows) is read through a small cache, where those pages share a little memory
    // instead of each taking fresh memory. SQLite compares the large rows stored again (the end's
    // blobs, the cursor) page by page with what it holds and writes only the pages that change.
    const SmallCache smallCache(db_);
    // The retained ids come sorted and unique (a set); only ids written besides them need sorting.
    std::vector<std::string_view> kept;
    kept.reserve(end.retainedConversationIDs.size() + writtenConversationIDs.size());
    kept.assign(end.retainedConversationIDs.begin(), end.retainedConversationIDs.end());
    if (!writtenConversationIDs.empty()) {
        kept.insert(kept.end(), writtenConversationIDs.begin(), writtenConversationIDs.end());
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    }
    // An import that keeps the very ids the previous one kept, with no conversation of the
    // installation added, removed or moved since, has nothing stale to look for.
    const bool sideRows = unchangedSyncRowsKept();
    const std::string keptDigest = keptConversationsDigest(kept);
    const bool keptAsBefore = sideRows && storedKeptDigest(installationID) == keptDigest;
    // An import built aside into a file that held nothing of the installation wrote all the file
    // holds of it: none of it is stale, and its thousands of rows are not read back to find that.
    const bool mayHoldStaleRows = !(messageIndex_ && begunEmptyAside_.erase(installationID));
    const std::string versionBefore = db_.queryText("PRAGMA data_version").value_or("");
    if (!keptAsBefore && mayHoldStaleRows) deleteStaleConversations(installationID, std::move(kept));

    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::write);
    // The digest holds only when no other connection wrote between the check and now; what the
    // check deleted went through the triggers, which is why it is stored after them.
    if (sideRows && !keptAsBefore && db_.queryText("PRAGMA data_version").value_or("") == versionBefore) {
        run("INSERT OR REPLACE INTO installation_kept_conversations (installation_id, kept_digest) "
            "VALUES (?, ?)",
            installationID, keptDigest);
    }
    upsertInstallation(installation, clock_.now());
    replaceDiagnostics(installationID, end.diagnostics);

    if (mayHoldStaleRows) deleteStaleBlobs(installationID, end, writtenBlobIDs);
    for (std::size_t i = 0; i < end.rawBlobs.size(); ++i) {
        const RawSourceBlob& blob = end.rawBlobs[i];
        const auto loader = end.blobContentLoaders.find(blob.id);
        storeBlob(blob, end.blobsAsBefore.count(blob.id) > 0,
                  loader == end.blobContentLoaders.end() ? nullptr : &loader->second,
                  i < blobForms.size() ? &blobForms[i] : nullptr);
    }
    if (!end.cursorAsBefore || !end.cursor ||
        !holdsRow("SELECT 1 FROM import_cursors WHERE installation_id = ? AND cursor_key = ?", installationID,
                  end.cursor->cursorKey))
        storeCursor(installationID, end.cursor);
    transaction.commit();
}

// The blobs a whole batch would have deleted, less those just written with their conversations and
// those about to be stored again.
void LibraryWriter::deleteStaleBlobs(const std::string& installationID, const ImportBatchEnd& end,
                                     const std::unordered_set<std::string>& writtenBlobIDs) {
    std::unordered_set<std::string_view> endBlobIDs;
    for (const auto& blob : end.rawBlobs) endBlobIDs.insert(blob.id);
    for (const BlobScope& scope : replacedBlobScopes(!end.retainedConversationIDs.empty(), end.rawBlobs)) {
        std::vector<std::string> ids;
        {
            auto statement = db_.prepareCached("SELECT id FROM raw_source_blobs WHERE installation_id = ?" +
                                               scope.condition);
            bindOne(statement, 1, installationID);
            if (scope.conversationID) bindOne(statement, 2, *scope.conversationID);
            while (statement.step()) ids.push_back(statement.string(0));
        }
        for (const auto& id : ids) {
            if (!writtenBlobIDs.count(id) && !endBlobIDs.count(id))
                run("DELETE FROM raw_source_blobs WHERE id = ?", id);
        }
    }
}

// Most of an installation's own blobs come back unchanged from one import to the next (a prompt
// history of megabytes that grew by nothing): such a blob only takes its new date, which costs a
// read of the stored frame instead of compressing the text again, and not even that when the source
// vouches that it is as the previous import gave it (the row it then dates is that import's); such
// a blob may come without its content, read only when the row is gone.
void LibraryWriter::storeBlob(const RawSourceBlob& b, bool asBefore,
                              const std::function<std::string()>* loadContent,
                              const std::optional<std::string>* form) {
    const bool sideDates = unchangedSyncRowsKept();
    if (asBefore) {
        if (sideDates) {
            if (holdsBlobRow(b)) {
                dateBlobAsStored(b);
                return;
            }
        } else {
            run("UPDATE raw_source_blobs SET created_at = ? WHERE id = ? AND installation_id = ? "
                "AND conversation_id IS ? AND blob_type = ? AND source_path = ?",
                b.createdAt, b.id, b.installationID, b.conversationID, b.blobType, b.sourcePath);
            if (db_.changes() > 0) return;
        }
    }
    if (loadContent) {
        RawSourceBlob loaded = b;
        loaded.content = (*loadContent)();
        storeBlob(loaded, false, nullptr);
        return;
    }
    bool held = false;
    {
        auto stored = db_.prepareCached(
            "SELECT content FROM raw_source_blobs WHERE id = ? AND installation_id = ? "
            "AND conversation_id IS ? AND blob_type = ? AND source_path = ?");
        bindOne(stored, 1, b.id);
        bindOne(stored, 2, b.installationID);
        bindOne(stored, 3, b.conversationID);
        bindOne(stored, 4, b.blobType);
        bindOne(stored, 5, b.sourcePath);
        held = stored.step() && StoredText::holds(stored, 0, b.content);
    }
    if (held && sideDates) {
        dateBlobAsStored(b);
        return;
    }
    if (held) {
        run("UPDATE raw_source_blobs SET created_at = ? WHERE id = ?", b.createdAt, b.id);
        return;
    }
    run(blobUpsertSQL(), b.id, b.installationID, b.conversationID, b.blobType, b.sourcePath,
        Stored{&b.content, form}, b.createdAt);
}

// Only the columns before the content are read: they lie in the row's first page.
bool LibraryWriter::holdsBlobRow(const RawSourceBlob& b) {
    return holdsRow(
        "SELECT 1 FROM raw_source_blobs WHERE id = ? AND installation_id = ? AND conversation_id IS ? "
        "AND blob_type = ? AND source_path = ?",
        b.id, b.installationID, b.conversationID, b.blobType, b.sourcePath);
}

void LibraryWriter::dateBlobAsStored(const RawSourceBlob& b) {
    run("INSERT OR REPLACE INTO installation_blob_dates (blob_id, created_at) VALUES (?, ?)", b.id,
        b.createdAt);
}

bool LibraryWriter::unchangedSyncRowsKept() {
    return LibrarySchema::triggersPresent(db_, LibrarySchema::kUnchangedSyncTriggers);
}

std::optional<std::string> LibraryWriter::storedKeptDigest(const std::string& installationID) {
    auto stored = db_.prepareCached(
        "SELECT kept_digest FROM installation_kept_conversations WHERE installation_id = ?");
    bindOne(stored, 1, installationID);
    if (!stored.step()) return std::nullopt;
    return stored.string(0);
}

// Two hashes of the ids in order, and their count: equal digests are taken for equal sets.
std::string LibraryWriter::keptConversationsDigest(const std::vector<std::string_view>& sortedIDs) {
    // The ids of a large store join into a text of hundreds of kilobytes: it is made once, at its
    // full size, behind the salt, and both hashes read it there.
    constexpr std::string_view salt = "kept";
    std::size_t size = salt.size();
    for (std::string_view id : sortedIDs) size += id.size() + 1;
    std::string salted;
    salted.reserve(size);
    salted.append(salt);
    for (std::string_view id : sortedIDs) salted.append(id).push_back('\0');
    const std::hash<std::string_view> hash;
    const std::size_t forward = hash(std::string_view(salted).substr(salt.size()));
    const std::size_t saltedHash = hash(salted);
    return std::to_string(sortedIDs.size()) + ':' + std::to_string(forward) + ':' +
           std::to_string(saltedHash);
}

void LibraryWriter::storeCursor(const std::string& installationID,
                                const std::optional<ImportCursor>& cursor) {
    if (!cursor) {
        run("DELETE FROM import_cursors WHERE installation_id = ?", installationID);
        return;
    }
    // A payload of tens of thousands of entries is stored compressed, and not again when it is
    // what the library holds: most imports find their source as it was.
    bool held = false;
    {
        auto stored = db_.prepareCached(
            "SELECT payload_json FROM import_cursors WHERE installation_id = ? AND cursor_key = ?");
        bindOne(stored, 1, cursor->installationID);
        bindOne(stored, 2, cursor->cursorKey);
        held = stored.step() && StoredText::holds(stored, 0, cursor->payloadJSON);
    }
    if (held) {
        run("UPDATE import_cursors SET updated_at = ? WHERE installation_id = ?", cursor->updatedAt,
            cursor->installationID);
        return;
    }
    run(cursorUpsertSQL(), cursor->installationID, cursor->cursorKey, Stored{&cursor->payloadJSON},
        cursor->updatedAt);
}

// --- Row operations ---

void LibraryWriter::upsertInstallation(const SourceInstallation& installation,
                                       const std::optional<Date>& lastSyncAt) {
    run(installationUpsertSQL(), installation.id, raw(installation.kind), installation.displayName,
        installation.rootPath, raw(installation.accessMode), installation.isBeta, installation.isEnabled,
        raw(installation.healthStatus), installation.healthMessage, lastSyncAt, installation.metadataJSON);
}

void LibraryWriter::deleteConversation(const std::string& id) {
    deleteMessages(id);
    run("DELETE FROM raw_source_blobs WHERE conversation_id = ?", id);
    deleteAnalyticsFacts(id);
    if (!conversationIndex_) run(kConversationFTSDelete, id);
    run("DELETE FROM conversations WHERE stable_id = ?", id);
    if (conversationIndex_ && db_.changes() > 0) conversationIndex_->invalidate();
}

void LibraryWriter::deleteMessages(const std::string& conversationID) {
    if (!messageIndex_) run(kMessageFTSDeleteForConversation, conversationID);
    run("DELETE FROM messages WHERE conversation_id = ?", conversationID);
    if (messageIndex_ && db_.changes() > 0) messageIndex_->invalidate();
}

// Compares the stored messages in the order they were written with the chunk's in theirs, every
// column alike: a raw JSON compressed ahead is compared frame with frame (the same text and
// dictionary make the same frame), so that the stored frames need not be decompressed.
std::size_t LibraryWriter::keepLeadingMessages(const std::string& conversationID, const ImportChunk& chunk,
                                               const std::vector<std::size_t>& positions) {
    std::size_t leading = 0;
    std::optional<std::int64_t> firstChanged;
    {
        auto stored = db_.prepareCached(
            "SELECT rowid, stable_id, source_message_id, role, text, created_at, ordinal, content_kind, "
            "raw_json, metadata_json FROM messages WHERE conversation_id = ? ORDER BY rowid");
        bindOne(stored, 1, conversationID);
        while (stored.step()) {
            const std::optional<std::string>* form = leading < positions.size() && !chunk.rawJSONForms.empty()
                                                         ? chunk.rawJSONForms[positions[leading]]
                                                         : nullptr;
            if (leading == positions.size() ||
                !storedMessageEquals(stored, *chunk.messages[positions[leading]], form)) {
                firstChanged = stored.integer(0);
                break;
            }
            ++leading;
        }
    }
    if (firstChanged) {
        run("DELETE FROM message_fts WHERE rowid IN (SELECT rowid FROM messages WHERE conversation_id = ? "
            "AND rowid >= ?)",
            conversationID, *firstChanged);
        run("DELETE FROM messages WHERE conversation_id = ? AND rowid >= ?", conversationID, *firstChanged);
    }
    return leading;
}

// `row`: the columns keepLeadingMessages selects.
bool LibraryWriter::storedMessageEquals(const SQLiteStatement& row, const MessageRecord& m,
                                        const std::optional<std::string>* rawJSONForm) {
    const auto sameText = [&](int column, const std::optional<std::string>& text) {
        return text ? !row.isNull(column) && row.text(column) == *text : row.isNull(column);
    };
    if (row.text(1) != m.stableID || !sameText(2, m.sourceMessageID) || row.text(3) != raw(m.role) ||
        row.text(4) != m.text || row.isNull(5) || row.real(5) != m.createdAt || row.isNull(6) ||
        row.integer(6) != m.ordinal || row.text(7) != raw(m.contentKind) || !sameText(9, m.metadataJSON))
        return false;
    if (!m.rawJSON) return row.isNull(8);
    if (rawJSONForm && *rawJSONForm)
        return row.columnKind(8) == SQLiteValue::Kind::blob && row.text(8) == **rawJSONForm;
    return StoredText::holds(row, 8, *m.rawJSON);
}

// A first import built aside starts from an empty library: a conversation it has not written yet
// has nothing to delete. Skipping those deletes matters beyond their own lookups: each is a statement
// over a full-text table that has FTS5 write out the terms it was gathering, a small segment per
// conversation to merge later.
bool LibraryWriter::mayHoldRowsOf(const std::string& conversationID) const {
    return !messageIndex_ || writtenAside_.contains(conversationID);
}

void LibraryWriter::deleteAnalyticsFacts(const std::string& conversationID) {
    if (factsAside_) {
        factsAside_->replace(conversationID, std::nullopt);
        return;
    }
    if (mayHoldRowsOf(conversationID)) run(kFactFTSDeleteForConversation, conversationID);
    run("DELETE FROM analytics_facts WHERE conversation_id = ?", conversationID);
}

void LibraryWriter::writeConversation(const ConversationRecord& c, bool mayBeStored) {
    if (mayBeStored) {
        if (conversationIndex_) {
            conversationIndex_->invalidate();
        } else {
            run(kConversationFTSDelete, c.stableID);
        }
    }
    std::int64_t rowid = 0;
    {
        SQLiteStatement upsert = bound(
            conversationUpsertSQL(), c.stableID, c.installationID, raw(c.sourceKind), c.sourceConversationID,
            c.title, c.subtitle, c.projectPath, c.sourceFilePath, c.createdAt, c.updatedAt, c.isWritable,
            c.isBeta, c.isHidden, c.confidence, c.messageCount, c.lastMessagePreview, c.rawMetadataJSON);
        if (!upsert.step()) throw Error("The conversation " + c.stableID + " was not stored.");
        rowid = upsert.integer(0);
    }
    // The preview bound as the whole text it is, which the tokenizer then reads where it stands.
    static const std::string none;
    const std::string& preview = c.lastMessagePreview ? *c.lastMessagePreview : none;
    if (conversationIndex_) {
        const std::string& subtitle = c.subtitle ? *c.subtitle : none;
        conversationIndex_->add(rowid, {&c.stableID, &c.title, &subtitle, &preview});
        return;
    }
    run(kConversationFTSInsert, rowid, c.stableID, Tokenized{c.title}, textOrEmpty(c.subtitle),
        Tokenized{preview});
}

// A message that replaces a stored one with the same id takes a new rowid; the old row's
// full-text row goes first so that it cannot linger.
void LibraryWriter::insertMessage(const MessageRecord& m, const std::optional<std::string>* rawJSONForm,
                                  std::string* givenText) {
    const auto insert = [&](const std::string& sql) {
        return runUnlessKeyTaken(sql, m.stableID, m.conversationID, m.sourceMessageID, raw(m.role), m.text,
                                 m.createdAt, m.ordinal, raw(m.contentKind),
                                 Stored{textOrNull(m.rawJSON), rawJSONForm}, m.metadataJSON);
    };
    if (!insert(messageInsertSQL())) {
        run(kQualityFiguresDeleteForMovedMessage, m.stableID, m.conversationID);
        if (messageIndex_) {
            messageIndex_->invalidate();
        } else {
            run(kMessageFTSDeleteForMessage, m.stableID);
        }
        insert(messageReplaceSQL());
    }
    if (messageIndex_ && givenText) {
        messageIndex_->add(db_.lastInsertRowID(), std::move(*givenText));
    } else if (messageIndex_) {
        messageIndex_->add(db_.lastInsertRowID(), m.text);
    } else {
        run(kMessageFTSInsert, db_.lastInsertRowID(), m.stableID, m.conversationID, Tokenized{m.text});
    }
}

void LibraryWriter::insertAnalyticsFact(const AnalyticsFact& f) {
    const auto insert = [&](const std::string& sql) {
        return runUnlessKeyTaken(sql, f.id, f.conversationID, f.messageID, raw(f.sourceKind), f.projectPath,
                                 f.observedAt, raw(f.factType), f.name, f.valueText, f.valueNumber, f.unit,
                                 f.excerpt, f.sourcePath, f.rawPayloadJSON);
    };
    if (!insert(factInsertSQL())) {
        run(kFactFTSDeleteForFact, f.id);
        insert(factReplaceSQL());
    }
    run(kFactFTSInsert, db_.lastInsertRowID(), f.id, Tokenized{f.name}, textOrEmpty(f.valueText),
        textOrEmpty(f.excerpt));
}

void LibraryWriter::insertBlob(const RawSourceBlob& b, const std::optional<std::string>* contentForm) {
    run(blobInsertSQL(), b.id, b.installationID, b.conversationID, b.blobType, b.sourcePath,
        Stored{&b.content, contentForm}, b.createdAt);
}

void LibraryWriter::replaceDiagnostics(const std::string& installationID,
                                       const std::vector<DiagnosticRecord>& diagnostics) {
    std::vector<std::string_view> ids;
    for (const auto& diagnostic : diagnostics) ids.push_back(diagnostic.id);
    static const std::string goneSQL =
        "DELETE FROM diagnostics WHERE installation_id = ? AND NOT " + inBoundArray("id");
    auto gone = db_.prepareCached(goneSQL);
    gone.bindTextView(1, installationID);
    gone.bind(2, SQLiteValue::textArray(ids));
    gone.execute();
    for (const auto& d : diagnostics)
        run(diagnosticUpsertSQL(), d.id, d.installationID, raw(d.severity), d.message, d.createdAt);
}

}  // namespace tolva
