#pragma once
// An import sink that gathers what it is given into the one batch it amounts to: the streamed
// conversations, messages and blobs in the order given, then the end's blobs, cursor, diagnostics
// and retained ids; or the whole batch as given. It counts the calls, so that a test can tell a
// streamed import from a whole one. Header-only, like the records it gathers.
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "AppCore/SourceAdapter.h"

namespace tolva::testing {

class CollectingSink final : public ImportBatchSink {
public:
    explicit CollectingSink(SourceInstallation installation) { batch.installation = std::move(installation); }

    void conversation(ImportedConversation given) override {
        ++conversationCalls;
        batch.conversations.push_back(std::move(given.conversation));
        std::move(given.messages.begin(), given.messages.end(), std::back_inserter(batch.messages));
        std::move(given.rawBlobs.begin(), given.rawBlobs.end(), std::back_inserter(batch.rawBlobs));
    }
    void finish(ImportBatchEnd end) override {
        ++finishCalls;
        std::move(end.rawBlobs.begin(), end.rawBlobs.end(), std::back_inserter(batch.rawBlobs));
        batch.cursor = std::move(end.cursor);
        batch.diagnostics = std::move(end.diagnostics);
        batch.retainedConversationIDs = std::move(end.retainedConversationIDs);
        blobsAsBefore = std::move(end.blobsAsBefore);
        blobContentLoaders = std::move(end.blobContentLoaders);
        cursorAsBefore = end.cursorAsBefore;
    }
    void wholeBatch(SourceImportBatch whole) override {
        ++wholeBatchCalls;
        batch = std::move(whole);
    }

    SourceImportBatch batch;
    std::set<std::string> blobsAsBefore;                                     // the end's
    std::map<std::string, std::function<std::string()>> blobContentLoaders;  // the end's
    bool cursorAsBefore = false;                                             // the end's
    int conversationCalls = 0;
    int finishCalls = 0;
    int wholeBatchCalls = 0;
};

}  // namespace tolva::testing
