#pragma once
// The library's writes that an import is made of. The import pipeline decides what goes into each
// (normalised records, their facts, how conversations are cut into chunks); these only store it.
// TolvaDatabase::writeImport hands them out under the database's lock. Each operation runs in
// transactions of its own (BEGIN IMMEDIATE, rolled back on failure) and throws DatabaseError.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "AppCore/SourceAdapter.h"

namespace tolva {

// What one chunk transaction rewrites. Pointers into records the caller keeps alive.
struct ImportChunk {
    std::vector<const ConversationRecord*> conversations;
    // Per conversation; they may be moved from once written (the caller does not read them again).
    std::vector<std::vector<AnalyticsFact>*> facts;
    std::vector<const MessageRecord*> messages;  // in write order
    // When not empty, one per message: its raw JSON compressed ahead
    // (TolvaDatabase::compressedRawJSON).
    std::vector<const std::optional<std::string>*> rawJSONForms;
    // When not empty, one per message: its text (the same string as the message's), which the caller
    // gives up once the message's row is made. A first import's full-text index then takes the text
    // itself instead of a copy; the message is left with an empty or unspecified text.
    std::vector<std::string*> givenTexts;
    // Streamed imports write each conversation's own blobs with it: the stored blobs of
    // `installationID` for the conversations named in `blobConversations` are replaced by `blobs`.
    const std::string* installationID = nullptr;
    std::vector<const std::string*> blobConversations;
    std::vector<const RawSourceBlob*> blobs;
    // Like rawJSONForms, per blob (ImportWrites::compressedContent).
    std::vector<const std::optional<std::string>*> blobForms;
    // When set, the batch's cursor is stored in the same transaction.
    const SourceImportBatch* cursorOf = nullptr;
    // When set, called with each message's position in `messages` once its rows are made: the
    // caller may let go of the message's texts (and its raw JSON form) while the transaction goes
    // on, as nothing of it is read again.
    std::function<void(std::size_t)> messageStored;
};

// The writes of one conversation whose messages come in pieces (ImportWrites::writeConversationInPieces).
class ConversationPieceWrites {
public:
    // The next messages of the conversation, in write order; `rawJSONForms` and `messageStored` as
    // an ImportChunk's (either may be empty). A message whose stable id was written before in this
    // conversation is refused with an Error: it cannot be merged with a message already let go of.
    virtual void appendMessages(const std::vector<const MessageRecord*>& messages,
                                const std::vector<const std::optional<std::string>*>& rawJSONForms,
                                const std::function<void(std::size_t)>& messageStored) = 0;
    // Last, at most once: the conversation's row, its full-text row and facts, and its blobs in
    // place of its stored ones (`blobForms` as an ImportChunk's). The transaction then commits.
    virtual void finish(const ConversationRecord& conversation, const std::vector<AnalyticsFact>& facts,
                        const std::vector<const RawSourceBlob*>& blobs,
                        const std::vector<const std::optional<std::string>*>& blobForms) = 0;

protected:
    ~ConversationPieceWrites() = default;
};

class ImportWrites {
public:
    // A chunk transaction rewrites at most kChunkSize conversations, and closes early once its
    // records reach kChunkBytes: no transaction holds the write lock long enough for another
    // process to give up waiting for it.
    static constexpr std::size_t kChunkSize = 50;
    static constexpr std::size_t kChunkBytes = 48u << 20;
    // A streamed import reads ahead of the chunks being written by at most kChunksAhead chunks' worth
    // of conversations, or one chunk's worth (kChunkBytes) of their records.
    static constexpr std::size_t kChunksAhead = 3;
    // The memory a record takes, as chunks count it.
    static std::size_t recordBytes(const ConversationRecord& conversation);
    static std::size_t recordBytes(const MessageRecord& message);

    // The stored form of a blob's content, made ahead off the writer's thread (ImportChunk::blobForms).
    // Any thread.
    static std::optional<std::string> compressedContent(std::string_view content);

    // Rewrites the chunk's conversations with their messages, full-text rows and facts (and, for a
    // streamed import, their blobs), and stores the cursor when cursorOf is set; one transaction.
    virtual void writeChunk(const ImportChunk& chunk) = 0;

    // Rewrites the conversation `conversationID` of `installationID` in one transaction while
    // `write` hands over its messages piece by piece, so that they never stand whole: its stored
    // messages go first, then each piece is written as it comes, then `finish` writes the rest, as a
    // streamed writeChunk of that conversation alone would. Returns whether it was stored: when
    // `write` returns without calling finish (what it read turned out unusable) the transaction is
    // rolled back and the library keeps the stored conversation, as it does when `write` throws
    // (rethrown). The database stays locked while `write` runs.
    virtual bool writeConversationInPieces(const std::string& installationID,
                                           const std::string& conversationID,
                                           const std::function<void(ConversationPieceWrites&)>& write) = 0;

    // The installation-level part of a whole batch, before its conversation chunks: deletes the
    // installation's stored conversations that are neither among `conversations` (the batch's,
    // normalised) nor retained, in transactions of kChunkSize conversations; then, in one
    // transaction (more when its blobs pass kChunkBytes), stores the installation (lastSyncAt =
    // now), replaces its diagnostics and the blobs the batch replaces with the batch's, and stores
    // the batch's cursor when `conversations` is empty (else the last chunk stores it).
    virtual void replaceInstallation(const SourceImportBatch& batch,
                                     const std::vector<ConversationRecord>& conversations) = 0;

    // A streamed import of the installation begins: called before its first write. In a first import
    // built aside, an installation the file held nothing of then has nothing stale at its end
    // (finishInstallation), where its stored rows need not be looked through.
    virtual void beginInstallation(const std::string& installationID) = 0;

    // The installation-level end of a streamed import: its stored conversations neither written in
    // this import nor retained are deleted (without reading its ids when it keeps the very set the
    // previous end kept and none of its conversations was added, removed or moved since); then, in
    // one transaction, the installation row, its diagnostics, its blobs other than those written
    // with the conversations replaced by the end's blobs (of those the end names as before, only
    // the date when the library holds them, kept beside their rows), and the cursor (left as it is
    // when the end says it is as before). With the chunks before it, the library ends as a whole
    // batch of the same parts (replaceInstallation and its chunks) would leave it. `blobForms`: the
    // stored forms of the end's blobs made ahead, by position (empty, or without a value where none
    // was made).
    virtual void finishInstallation(const SourceInstallation& installation, const ImportBatchEnd& end,
                                    const std::unordered_set<std::string>& writtenConversationIDs,
                                    const std::unordered_set<std::string>& writtenBlobIDs,
                                    const std::vector<std::optional<std::string>>& blobForms) = 0;

protected:
    ~ImportWrites() = default;
};

}  // namespace tolva
