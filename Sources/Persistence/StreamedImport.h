#pragma once
// The library's side of a streamed import: receives one installation's conversations as an adapter
// reads them, extracts each one's facts on the worker pool, and writes them in chunk transactions
// while later ones are still being read; the installation-level rest follows at the end. At most
// two chunks' worth of conversations (by count and by size) are held at once. Internal to
// Persistence; TolvaDatabase hands it to the producer.
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Persistence/LibraryWriter.h"
#include "Platform/WorkerPool.h"

namespace tolva {

class StreamedImport final : public ImportBatchSink {
public:
    // Writes through `writer`, taking `writerLock` for each transaction. Both must outlive this.
    StreamedImport(LibraryWriter& writer, std::mutex& writerLock, SourceInstallation installation);
    // Waits for the extractions still running; what was not written is dropped.
    ~StreamedImport() override;

    void conversation(ImportedConversation conversation) override;
    void finish(ImportBatchEnd end) override;
    void wholeBatch(SourceImportBatch batch) override;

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
        std::future<void> extracted;
        std::size_t bytes = 0;
    };

    void admit(ImportedConversation conversation, bool alignWithMessages);
    void writeOneChunk();
    void requireOpen() const;

    LibraryWriter& writer_;
    std::mutex& writerLock_;
    SourceInstallation installation_;
    std::optional<ImportedConversation> first_;  // held until a second shows whether to align
    std::size_t received_ = 0;
    std::unordered_set<std::string> receivedIDs_;
    std::deque<Pending> pending_;
    std::size_t pendingBytes_ = 0;
    std::vector<RawSourceBlob> strayBlobs_;  // given with a conversation they do not belong to
    std::unordered_set<std::string> writtenConversations_;
    std::unordered_set<std::string> writtenBlobs_;
    bool finished_ = false;
    TaskGroup extraction_;  // last: waits for its tasks before the records they read go
};

}  // namespace tolva
