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
    std::vector<const std::vector<AnalyticsFact>*> facts;  // per conversation
    std::vector<const MessageRecord*> messages;            // in write order
    // When not empty, one per message: its raw JSON compressed ahead
    // (TolvaDatabase::compressedRawJSON).
    std::vector<const std::optional<std::string>*> rawJSONForms;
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

class ImportWrites {
public:
    // A chunk transaction rewrites at most kChunkSize conversations, and closes early once its
    // records reach kChunkBytes: no transaction holds the write lock long enough for another
    // process to give up waiting for it.
    static constexpr std::size_t kChunkSize = 50;
    static constexpr std::size_t kChunkBytes = 48u << 20;
    // The memory a record takes, as chunks count it.
    static std::size_t recordBytes(const ConversationRecord& conversation);
    static std::size_t recordBytes(const MessageRecord& message);

    // The stored form of a blob's content, made ahead off the writer's thread (ImportChunk::blobForms).
    // Any thread.
    static std::optional<std::string> compressedContent(const std::string& content);

    // Rewrites the chunk's conversations with their messages, full-text rows and facts (and, for a
    // streamed import, their blobs), and stores the cursor when cursorOf is set; one transaction.
    virtual void writeChunk(const ImportChunk& chunk) = 0;

    // The installation-level part of a whole batch, before its conversation chunks: deletes the
    // installation's stored conversations that are neither among `conversations` (the batch's,
    // normalised) nor retained, in transactions of kChunkSize conversations; then, in one
    // transaction (more when its blobs pass kChunkBytes), stores the installation (lastSyncAt =
    // now), replaces its diagnostics and the blobs the batch replaces with the batch's, and stores
    // the batch's cursor when `conversations` is empty (else the last chunk stores it).
    virtual void replaceInstallation(const SourceImportBatch& batch,
                                     const std::vector<ConversationRecord>& conversations) = 0;

    // The installation-level end of a streamed import: its stored conversations neither written in
    // this import nor retained are deleted (without reading its ids when it keeps the very set the
    // previous end kept and none of its conversations was added, removed or moved since); then, in
    // one transaction, the installation row, its diagnostics, its blobs other than those written
    // with the conversations replaced by the end's blobs (of those the end names as before, only
    // the date when the library holds them, kept beside their rows), and the cursor (left as it is
    // when the end says it is as before). With the chunks before it, the library ends as a whole
    // batch of the same parts (replaceInstallation and its chunks) would leave it.
    virtual void finishInstallation(const SourceInstallation& installation, const ImportBatchEnd& end,
                                    const std::unordered_set<std::string>& writtenConversationIDs,
                                    const std::unordered_set<std::string>& writtenBlobIDs) = 0;

protected:
    ~ImportWrites() = default;
};

}  // namespace tolva
