#pragma once
// The write side of the library database on its writer connection: installations, import
// batches (whole or streamed) and links. Every transaction is BEGIN IMMEDIATE and rolls back on
// failure. Not thread-safe; TolvaDatabase serialises the calls. Internal to Persistence.
#include <string>
#include <unordered_set>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "AppCore/SourceAdapter.h"
#include "Persistence/CompressionDictionary.h"
#include "Platform/Date.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

class MessageIndexBuilder;

class LibraryWriter {
public:
    // Neither argument is owned; both must outlive the writer. The connection's library is migrated.
    LibraryWriter(SQLiteConnection& connection, const Clock& clock)
        : db_(connection), clock_(clock), rawJSONDictionary_(connection) {}

    // Compresses messages' raw JSON (any thread): the forms a Chunk's rawJSONForms hold.
    CompressionDictionary& rawJSONDictionary() { return rawJSONDictionary_; }

    // While set (a first import built aside), messages' full-text rows go to `builder` instead of
    // the library's full-text table. Not owned.
    void indexMessagesWith(MessageIndexBuilder* builder) { messageIndex_ = builder; }

    void syncInstallations(const std::vector<SourceInstallation>& installations);
    void replaceImportBatch(const SourceImportBatch& batch);
    void saveConversationLink(const ConversationLink& link);

    // A chunk transaction rewrites at most kChunkSize conversations, and closes early once its
    // records reach kChunkBytes: no transaction holds the write lock long enough for another
    // process to give up waiting for it.
    static constexpr std::size_t kChunkSize = 50;
    static constexpr std::size_t kChunkBytes = 48u << 20;
    // The memory a record takes, as chunks count it.
    static std::size_t recordBytes(const ConversationRecord& conversation);
    static std::size_t recordBytes(const MessageRecord& message);

    // What one chunk transaction rewrites. Pointers into records the caller keeps alive.
    struct Chunk {
        std::vector<const ConversationRecord*> conversations;
        std::vector<const std::vector<AnalyticsFact>*> facts;  // per conversation
        std::vector<const MessageRecord*> messages;            // in write order
        // When not empty, one per message: its raw JSON compressed ahead (rawJSONDictionary()).
        std::vector<const std::optional<std::string>*> rawJSONForms;
        // Streamed imports write each conversation's own blobs with it: the stored blobs of
        // `installationID` for the conversations named in `blobConversations` are replaced by `blobs`.
        const std::string* installationID = nullptr;
        std::vector<const std::string*> blobConversations;
        std::vector<const RawSourceBlob*> blobs;
        std::vector<const std::optional<std::string>*> blobForms;  // like rawJSONForms, per blob
        // When set, the batch's cursor is stored in the same transaction.
        const SourceImportBatch* cursorOf = nullptr;
    };
    void writeChunk(const Chunk& chunk);

    // The installation-level end of a streamed import, in one transaction: the installation row,
    // its diagnostics, its stored conversations neither written in this import nor retained
    // deleted, its blobs other than those written with the conversations replaced by the end's
    // blobs, and the cursor. With the chunks before it, the library ends as replaceImportBatch of
    // the same parts would leave it.
    void finishStreamedImport(const SourceInstallation& installation, const ImportBatchEnd& end,
                              const std::unordered_set<std::string>& writtenConversationIDs,
                              const std::unordered_set<std::string>& writtenBlobIDs);

private:
    struct Plan;

    void upsertInstallation(const SourceInstallation& installation, const std::optional<Date>& lastSyncAt);
    void writeInstallationLevel(const SourceImportBatch& batch,
                                const std::vector<ConversationRecord>& conversations);
    // Deletes the installation's stored conversations whose ids `kept` lacks, in transactions of
    // its own (outside any other).
    void deleteStaleConversations(const std::string& installationID, std::vector<std::string_view> kept);
    void storeCursor(const std::string& installationID, const std::optional<ImportCursor>& cursor);
    // Stores one of the installation's own blobs, in place of the stored one with its id.
    void storeBlob(const RawSourceBlob& blob);

    void deleteConversation(const std::string& id);
    void deleteMessages(const std::string& conversationID);
    void deleteAnalyticsFacts(const std::string& conversationID);
    void upsertConversation(const ConversationRecord& conversation);
    void insertMessage(const MessageRecord& message, const std::optional<std::string>* rawJSONForm = nullptr);
    void syncConversationFTS(const ConversationRecord& conversation);
    void insertAnalyticsFact(const AnalyticsFact& fact);
    void insertBlob(const RawSourceBlob& blob, const std::optional<std::string>* contentForm = nullptr);
    void insertDiagnostic(const DiagnosticRecord& diagnostic);

    // Runs a statement with the arguments bound in order, ignoring rows. Texts are bound without a
    // copy.
    template <class... Arguments>
    void run(const std::string& sql, const Arguments&... arguments);
    template <class... Arguments>
    bool runUnlessKeyTaken(const std::string& sql, const Arguments&... arguments);

    SQLiteConnection& db_;
    const Clock& clock_;
    CompressionDictionary rawJSONDictionary_;
    MessageIndexBuilder* messageIndex_ = nullptr;
};

}  // namespace tolva
