#include "LibrarySync/ImportPipeline.h"

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFactExtractor.h"
#include "LibrarySync/Internal/ImportBatchNormalizer.h"
#include "LibrarySync/Internal/StoredRecordRelease.h"
#include "LibrarySync/Internal/StreamedImport.h"
#include "Persistence/ImportWrites.h"
#include "Platform/WorkerPool.h"

namespace tolva::ImportPipeline {
namespace {

std::size_t conversationBytes(const ConversationRecord& conversation,
                              const std::vector<const MessageRecord*>& messages) {
    std::size_t bytes = ImportWrites::recordBytes(conversation);
    for (const MessageRecord* m : messages) bytes += ImportWrites::recordBytes(*m);
    return bytes;
}

// The batch is normalised without copying its messages, each conversation's facts are extracted on
// the worker pool while the installation transaction and the earlier chunks are written, and each
// chunk waits only for its own conversations' facts. With `owned` (the batch itself, handed over),
// each blob is let go of once it is stored and its conversation's facts are drawn, and each message
// once its rows are made.
void writeWholeBatch(TolvaDatabase& database, ImportWrites& writes, const SourceImportBatch& batch,
                     SourceImportBatch* owned) {
    const auto records = ImportBatchNormalizer::normalizedRecords(batch);
    const auto& conversations = records.conversations;
    const std::size_t count = conversations.size();

    std::unordered_map<std::string_view, std::size_t> indexOf;
    indexOf.reserve(count);
    for (std::size_t i = 0; i < count; ++i) indexOf.emplace(conversations[i].stableID, i);
    // Each conversation's messages, and where they stand in the normalised list.
    std::vector<std::vector<const MessageRecord*>> messagesOf(count);
    std::vector<std::vector<std::size_t>> positionsOf(count);
    for (std::size_t k = 0; k < records.messages.size(); ++k) {
        const MessageRecord* message = records.messages[k];
        if (auto found = indexOf.find(message->conversationID); found != indexOf.end()) {
            messagesOf[found->second].push_back(message);
            positionsOf[found->second].push_back(k);
        }
    }
    std::vector<std::vector<const RawSourceBlob*>> blobsOf(count);
    for (const auto& blob : batch.rawBlobs) {
        if (!blob.conversationID) continue;
        if (auto found = indexOf.find(*blob.conversationID); found != indexOf.end())
            blobsOf[found->second].push_back(&blob);
    }

    std::vector<std::vector<AnalyticsFact>> facts(count);
    std::vector<std::optional<std::string>> rawJSONForms(records.messages.size());
    std::vector<std::future<void>> extracted;
    extracted.reserve(count);
    TaskGroup extraction;  // after everything its tasks read, so it waits for them before they go
    for (std::size_t i = 0; i < count; ++i) {
        extracted.push_back(extraction.run([&, i] {
            facts[i] = AnalyticsFactExtractor::extractFacts(conversations[i], messagesOf[i], blobsOf[i]);
            for (std::size_t j = 0; j < messagesOf[i].size(); ++j) {
                if (const auto& rawJSON = messagesOf[i][j]->rawJSON)
                    rawJSONForms[positionsOf[i][j]] = database.compressedRawJSON(*rawJSON);
            }
        }));
    }

    writes.replaceInstallation(batch, conversations);
    StoredRecordRelease::ReleasedRoom released;
    const auto releaseBlob = [&](const RawSourceBlob* blob) {
        if (owned)
            released.add(
                StoredRecordRelease::releaseText(owned->rawBlobs[blob - batch.rawBlobs.data()].content));
    };
    // Stored now, and read by no extraction: the installation's own blobs and those of conversations
    // the batch does not hold.
    for (const auto& blob : batch.rawBlobs) {
        if (!blob.conversationID || !indexOf.contains(*blob.conversationID)) releaseBlob(&blob);
    }
    // Chunks close at kChunkSize conversations or kChunkBytes of records, so that no transaction
    // holds the write lock for long; each message goes to its conversation's chunk in one pass,
    // keeping the normalised list's order.
    std::vector<std::size_t> chunkEnds;
    for (std::size_t i = 0, first = 0, bytes = 0; i < count; ++i) {
        bytes += conversationBytes(conversations[i], messagesOf[i]);
        if (i + 1 == count || i + 1 - first == ImportWrites::kChunkSize ||
            bytes >= ImportWrites::kChunkBytes) {
            chunkEnds.push_back(i + 1);
            first = i + 1;
            bytes = 0;
        }
    }
    std::vector<std::size_t> chunkOf(count);
    for (std::size_t c = 0, i = 0; c < chunkEnds.size(); ++c) {
        for (; i < chunkEnds[c]; ++i) chunkOf[i] = c;
    }
    std::vector<ImportChunk> chunks(chunkEnds.size());
    std::vector<std::vector<std::size_t>> positionsIn(owned ? chunks.size() : 0);
    for (std::size_t k = 0; k < records.messages.size(); ++k) {
        const MessageRecord* message = records.messages[k];
        if (auto found = indexOf.find(message->conversationID); found != indexOf.end()) {
            ImportChunk& chunk = chunks[chunkOf[found->second]];
            chunk.messages.push_back(message);
            chunk.rawJSONForms.push_back(&rawJSONForms[k]);
            if (owned) positionsIn[chunkOf[found->second]].push_back(k);
        }
    }
    const MessageRecord* const batchMessages = batch.messages.data();
    for (std::size_t c = 0, begin = 0; c < chunks.size(); begin = chunkEnds[c++]) {
        ImportChunk& chunk = chunks[c];
        for (std::size_t i = begin; i < chunkEnds[c]; ++i) {
            extracted[i].get();
            chunk.conversations.push_back(&conversations[i]);
            chunk.facts.push_back(&facts[i]);
            for (const RawSourceBlob* blob : blobsOf[i]) releaseBlob(blob);
        }
        if (c + 1 == chunks.size()) chunk.cursorOf = &batch;
        if (owned) {
            // Merged copies of repeated messages are few and stay; the batch's own go.
            chunk.messageStored = [&, c](std::size_t j) {
                const std::size_t k = positionsIn[c][j];
                const MessageRecord* message = records.messages[k];
                if (message >= batchMessages && message < batchMessages + batch.messages.size())
                    released.add(StoredRecordRelease::releaseMessage(owned->messages[message - batchMessages],
                                                                     &rawJSONForms[k]));
            };
        }
        writes.writeChunk(chunk);
        chunk = ImportChunk{};  // its message list is no longer needed
    }
}

}  // namespace

void replaceImportBatch(TolvaDatabase& database, const SourceImportBatch& batch) {
    database.writeImport([&](ImportWrites& writes) { writeWholeBatch(database, writes, batch, nullptr); });
}

void replaceImportBatch(TolvaDatabase& database, SourceImportBatch&& batch) {
    database.writeImport([&](ImportWrites& writes) { writeWholeBatch(database, writes, batch, &batch); });
}

void streamImportBatch(TolvaDatabase& database, const SourceInstallation& installation,
                       const std::function<void(ImportBatchSink&)>& produce) {
    StreamedImport stream(database, installation);
    produce(stream);
    stream.requireFinished();
}

}  // namespace tolva::ImportPipeline
