#pragma once
// The write side of the library database on its writer connection: installations, the writes an
// import is made of (ImportWrites) and links. Every transaction is BEGIN IMMEDIATE and rolls back
// on failure. Not thread-safe; TolvaDatabase serialises the calls. Internal to Persistence.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "AppCore/SourceAdapter.h"
#include "Persistence/ImportWrites.h"
#include "Persistence/Internal/CompressionDictionary.h"
#include "Platform/Date.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

class FactsAside;
class FullTextIndexBuilder;
class PieceWrites;

class LibraryWriter final : public ImportWrites {
public:
    // Neither argument is owned; both must outlive the writer. The connection's library is migrated.
    LibraryWriter(SQLiteConnection& connection, const Clock& clock)
        : db_(connection), clock_(clock), rawJSONDictionary_(connection) {}

    // Compresses messages' raw JSON (any thread): the forms a Chunk's rawJSONForms hold.
    CompressionDictionary& rawJSONDictionary() { return rawJSONDictionary_; }

    // While set (a first import built aside), messages' full-text rows go to `builder` instead of
    // the library's full-text table. Not owned.
    void indexMessagesWith(FullTextIndexBuilder* builder) {
        messageIndex_ = builder;
        writtenAside_.clear();
        begunEmptyAside_.clear();
    }
    // Likewise for conversations' full-text rows, while a first import is built aside. Not owned.
    void indexConversationsWith(FullTextIndexBuilder* builder) { conversationIndex_ = builder; }
    // While set (a first import built aside), facts are written by `facts` instead of in the
    // library. Not owned.
    void writeFactsAside(FactsAside* facts) { factsAside_ = facts; }

    void syncInstallations(const std::vector<SourceInstallation>& installations);
    void removeInstallation(const std::string& installationID);
    void saveConversationLink(const ConversationLink& link);

    void writeChunk(const ImportChunk& chunk) override;
    bool writeConversationInPieces(const std::string& installationID, const std::string& conversationID,
                                   const std::function<void(ConversationPieceWrites&)>& write) override;
    void replaceInstallation(const SourceImportBatch& batch,
                             const std::vector<ConversationRecord>& conversations) override;
    void beginInstallation(const std::string& installationID) override;
    void finishInstallation(const SourceInstallation& installation, const ImportBatchEnd& end,
                            const std::unordered_set<std::string>& writtenConversationIDs,
                            const std::unordered_set<std::string>& writtenBlobIDs,
                            const std::vector<std::optional<std::string>>& blobForms) override;

private:
    friend class PieceWrites;
    friend class FactsAside;
    // Held for the time of one transaction: if it goes without commit() after rows were handed to a
    // first import's side indexes, those indexes no longer match the library (the rows are gone and
    // their rowids free for others) and are told so.
    class IndexedRowsGuard {
    public:
        explicit IndexedRowsGuard(LibraryWriter& writer);
        ~IndexedRowsGuard();
        IndexedRowsGuard(const IndexedRowsGuard&) = delete;
        IndexedRowsGuard& operator=(const IndexedRowsGuard&) = delete;
        void committed() { committed_ = true; }

    private:
        LibraryWriter& writer_;
        const std::uint64_t messagesBefore_, conversationsBefore_;
        bool committed_ = false;
    };
    void upsertInstallation(const SourceInstallation& installation, const std::optional<Date>& lastSyncAt);
    // Whether the library holds the installation's row with every field as given.
    bool holdsInstallationRow(const SourceInstallation& installation);
    // Deletes the installation's stored conversations whose ids `kept` lacks, in transactions of
    // its own (outside any other).
    void deleteStaleConversations(const std::string& installationID, std::vector<std::string_view> kept);
    // Deletes the installation's stored blobs that this import neither wrote nor stores at its end.
    void deleteStaleBlobs(const std::string& installationID, const ImportBatchEnd& end,
                          const std::unordered_set<std::string>& writtenBlobIDs);
    void storeCursor(const std::string& installationID, const std::optional<ImportCursor>& cursor);
    // Stores one of the installation's own blobs, in place of the stored one with its id.
    // `loadContent`: for a blob given without its content, called only when the row is not held.
    // `form`: its stored form, when made ahead.
    void storeBlob(const RawSourceBlob& blob, bool asBefore, const std::function<std::string()>* loadContent,
                   const std::optional<std::string>* form = nullptr);
    // Whether the library holds a row of the blob's id, installation, conversation, type and path.
    bool holdsBlobRow(const RawSourceBlob& blob);
    // Dates a blob the library holds as it is, beside its row (see kRawSourceBlobDate).
    void dateBlobAsStored(const RawSourceBlob& blob);
    // Whether the side rows of an unchanged sync (blob dates, kept-ids digests) may be written and
    // trusted: every trigger that keeps them is in place.
    bool unchangedSyncRowsKept();
    std::optional<std::string> storedKeptDigest(const std::string& installationID);
    static std::string keptConversationsDigest(const std::vector<std::string_view>& sortedIDs);

    void deleteConversation(const std::string& id);
    void deleteMessages(const std::string& conversationID);
    // Keeps the conversation's stored messages that are, in order and unchanged, the first of the
    // chunk's messages at `positions` (its own, in write order), and deletes the stored ones after
    // them with their full-text rows. Returns how many were kept.
    std::size_t keepLeadingMessages(const std::string& conversationID, const ImportChunk& chunk,
                                    const std::vector<std::size_t>& positions);
    static bool storedMessageEquals(const SQLiteStatement& row, const MessageRecord& message,
                                    const std::optional<std::string>* rawJSONForm);
    void deleteAnalyticsFacts(const std::string& conversationID);
    // The conversation's row and its full-text row; `mayBeStored`: whether the library may hold
    // them already, whose full-text row then goes first.
    void writeConversation(const ConversationRecord& conversation, bool mayBeStored);
    // `givenText`, when given, is the message's text, given up once its row is made (ImportChunk).
    void insertMessage(const MessageRecord& message, const std::optional<std::string>* rawJSONForm = nullptr,
                       std::string* givenText = nullptr);
    // Whether the library may hold full-text rows or facts of the conversation: always, but during
    // a first import built aside (which starts from an empty library) only once it was written in it.
    bool mayHoldRowsOf(const std::string& conversationID) const;
    void insertAnalyticsFact(const AnalyticsFact& fact);
    void insertBlob(const RawSourceBlob& blob, const std::optional<std::string>* contentForm = nullptr);
    // The installation's diagnostics become `diagnostics`: the others go, and those stored already
    // are written in place.
    void replaceDiagnostics(const std::string& installationID,
                            const std::vector<DiagnosticRecord>& diagnostics);
    // A conversation's facts in place of its stored ones.
    void replaceAnalyticsFacts(const std::string& conversationID, std::vector<AnalyticsFact> facts);
    // The conversation's stored blobs of the installation replaced by `blobs`.
    void replaceConversationBlobs(const std::string& installationID, const std::string& conversationID,
                                  const std::vector<const RawSourceBlob*>& blobs,
                                  const std::vector<const std::optional<std::string>*>& blobForms);

    // The cached statement for the SQL with the arguments bound in order.
    template <class... Arguments>
    SQLiteStatement bound(const std::string& sql, const Arguments&... arguments);
    // Runs a statement with the arguments bound in order, ignoring rows. Texts are bound without a
    // copy.
    template <class... Arguments>
    void run(const std::string& sql, const Arguments&... arguments);
    // Whether the query, with the arguments bound in order, gives a row.
    template <class... Arguments>
    bool holdsRow(const std::string& sql, const Arguments&... arguments);
    template <class... Arguments>
    bool runUnlessKeyTaken(const std::string& sql, const Arguments&... arguments);

    SQLiteConnection& db_;
    const Clock& clock_;
    CompressionDictionary rawJSONDictionary_;
    FullTextIndexBuilder* messageIndex_ = nullptr;
    FullTextIndexBuilder* conversationIndex_ = nullptr;
    FactsAside* factsAside_ = nullptr;
    // The conversations committed so far while messageIndex_ is set.
    std::unordered_set<std::string> writtenAside_;
    // The installations whose import began while messageIndex_ was set, with the file holding
    // nothing of them.
    std::unordered_set<std::string> begunEmptyAside_;
};

}  // namespace tolva
