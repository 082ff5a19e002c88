#pragma once
// Gathers a streamed import into the one batch that importBatch returns, for adapters that stream.
#include <iterator>
#include <utility>

#include "AppCore/SourceAdapter.h"
#include "SourceAdapters/Support/BatchOrdering.h"

namespace tolva {

class BatchCollector final : public ImportBatchSink {
public:
    explicit BatchCollector(const SourceInstallation& installation) { batch.installation = installation; }

    void conversation(ImportedConversation c) override {
        batch.conversations.push_back(std::move(c.conversation));
        std::move(c.messages.begin(), c.messages.end(), std::back_inserter(batch.messages));
        std::move(c.rawBlobs.begin(), c.rawBlobs.end(), std::back_inserter(batch.rawBlobs));
    }
    void finish(ImportBatchEnd end) override {
        end.loadBlobContents();  // a whole batch stores its blobs with their content
        std::move(end.rawBlobs.begin(), end.rawBlobs.end(), std::back_inserter(batch.rawBlobs));
        batch.cursor = std::move(end.cursor);
        batch.diagnostics = std::move(end.diagnostics);
        batch.retainedConversationIDs = std::move(end.retainedConversationIDs);
    }
    void wholeBatch(SourceImportBatch whole) override { batch = std::move(whole); }

    SourceImportBatch batch;
};

// The whole batch of an adapter that streams, for its importBatch: conversations newest first.
inline SourceImportBatch collectedBatch(const ConversationSourceAdapter& adapter,
                                        const SourceInstallation& installation,
                                        const SourceImportContext& context) {
    BatchCollector collector(installation);
    adapter.streamBatch(installation, context, collector);
    BatchOrdering::sortConversationsNewestFirst(collector.batch.conversations);
    return std::move(collector.batch);
}

}  // namespace tolva
