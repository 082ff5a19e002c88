#pragma once
// The library's side of a streamed import: receives one installation's conversations as an adapter
// reads them, extracts each one's facts on the worker pool, and writes them in chunk transactions
// on a thread of its own while later ones are still being read and extracted; the
// installation-level rest follows at the end. The adapter waits only while
// ImportWrites::kChunksAhead chunks' worth of conversations, or one chunk's worth of their records,
// are held. Internal to LibrarySync; the import pipeline hands it to the producer.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/WorkerPool.h"

namespace tolva {

class StreamedImport final : public ImportBatchSink {
public:
    // Writes through `database`, one writeImport call per transaction. It must outlive this.
    StreamedImport(TolvaDatabase& database, SourceInstallation installation);
    // Stops the writing thread after its current chunk and waits for the extractions still running;
    // what was not written is dropped.
    ~StreamedImport() override;

    void conversation(ImportedConversation conversation) override;
    void finish(ImportBatchEnd end) override;
    void wholeBatch(SourceImportBatch batch) override;
    // Writes what was given before, then the conversation in one transaction of its own while it
    // is read (ImportWrites::writeConversationInPieces); each piece's facts are observed and its
    // raw JSON compressed on this thread before it is written.
    void conversationInPieces(const std::string& conversationID, const PieceReader& read) override;

    // Throws unless `finish` or `wholeBatch` has completed.
    void requireFinished() const;

private:
    struct Pending {
        ImportedConversation records;
        std::vector<const MessageRecord*> messages;
        std::vector<const RawSourceBlob*> blobs;
        std::vector<AnalyticsFact> facts;
        // The stored forms of the messages' raw JSON and of the blobs' contents, made with the facts.
        std::vector<std::optional<std::string>> rawJSONForms;
        std::vector<std::optional<std::string>> blobForms;
        std::vector<std::future<void>> extracted;  // the facts and stored forms, made
        std::size_t bytes = 0;
    };

    // Hands the conversation to extraction and the writing thread; returns its record bytes.
    std::size_t admit(ImportedConversation conversation);
    // Extracts a large conversation read with its observations: its facts at once, its stored forms
    // in slices on the worker pool.
    void extractInSlices(Pending& pending);
    // The conversation's facts, from what reading observed when it was given, else from its records.
    static void drawFacts(Pending& pending);
    // The stored forms (sized ahead) of messages [begin, end)'s raw JSON, and of one blob's content.
    static void storeRawJSONForms(TolvaDatabase& database, Pending& pending, std::size_t begin,
                                  std::size_t end);
    static void storeBlobForm(Pending& pending, std::size_t index);
    // The writing thread: writes each chunk once it is whole, or once no more conversations come.
    void writeChunks();
    // Writes these pending conversations, the oldest, in one transaction.
    void writeChunk(const std::vector<Pending*>& conversations);
    // Frees written conversations (of `bytes` records) on the worker pool.
    void release(std::shared_ptr<std::vector<Pending>> written, std::size_t bytes);
    // Waits until `done` holds (with mutex_ held) or the writing thread has failed, then rethrows
    // its failure.
    template <class Condition>
    void awaitWriting(Condition done);
    // Writes through the database, the first time telling it the import begins.
    void writeInTurn(const std::function<void(ImportWrites&)>& write);
    // Has the writing thread write every conversation given so far, and waits until it has.
    void writePending();
    void requireOpen() const;

    TolvaDatabase& database_;
    SourceInstallation installation_;
    std::size_t received_ = 0;
    std::unordered_set<std::string> receivedIDs_;
    // Shared with the writing thread under mutex_: the adapter's thread appends, the writing
    // thread removes what it wrote. Elements stay where they are until removed.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> pending_;
    std::size_t pendingBytes_ = 0;        // of the admitted ones
    std::size_t releasingBytes_ = 0;      // of written ones not yet freed
    std::size_t releasedSinceCheck_ = 0;  // freed since the process's memory was last looked at
    std::size_t admitted_ = 0;            // the first ones of pending_, complete and handed to extraction
    bool closing_ = false;                // no conversation follows: the rest is written whatever its size
    bool flushing_ = false;               // what was admitted is written whatever its size
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<RawSourceBlob> strayBlobs_;  // given with a conversation they do not belong to
    std::unordered_set<std::string> writtenConversations_;
    std::unordered_set<std::string> writtenBlobs_;
    bool finished_ = false;
    bool begun_ = false;    // under the database's lock: every write of the import takes it
    TaskGroup extraction_;  // waits for its tasks before the records they read go
    TaskGroup releasing_;   // frees written records (release)
    std::thread writing_;
};

}  // namespace tolva
