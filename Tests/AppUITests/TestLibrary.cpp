#include "TestLibrary.h"

#include "LibrarySync/ImportPipeline.h"
#include "Platform/Error.h"

namespace tolva::testing {

TestLibrary::TestLibrary() : environment_(folder_.path()) {}

TestLibrary::~TestLibrary() = default;

TolvaDatabase& TestLibrary::database() {
    if (!database_) {
        TolvaDatabase::Options options;
        // Imports stamp their installation's last sync; store() writes the listed rows over it.
        options.clock = std::make_shared<FixedClock>(1'000'000);
        database_ = std::make_unique<TolvaDatabase>(environment_, options);
    }
    return *database_;
}

void TestLibrary::store() {
    std::map<std::string, SourceImportBatch> batches;
    const auto batchOf = [&](const std::string& installationID, SourceKind kind) -> SourceImportBatch& {
        auto [place, added] = batches.try_emplace(installationID);
        if (added) {
            place->second.installation.id = installationID;
            place->second.installation.kind = kind;
            place->second.installation.displayName = installationID;
        }
        return place->second;
    };
    for (const auto& [id, installation] : stored_) batches[id].installation = installation;
    for (const SourceInstallation& installation : installations)
        batches[installation.id].installation = installation;
    for (const ConversationRecord& conversation : conversations) {
        SourceImportBatch& batch = batchOf(conversation.installationID, conversation.sourceKind);
        batch.conversations.push_back(conversation);
        if (auto found = messagesByConversation.find(conversation.stableID);
            found != messagesByConversation.end())
            batch.messages.insert(batch.messages.end(), found->second.begin(), found->second.end());
    }
    for (const DiagnosticRecord& diagnostic : diagnosticRecords)
        batchOf(diagnostic.installationID.value_or(""), SourceKind::codex).diagnostics.push_back(diagnostic);
    for (const auto& [id, cursor] : cursors) batchOf(id, SourceKind::codex).cursor = cursor;

    TolvaDatabase& db = database();
    for (const auto& [id, batch] : batches) {
        ImportPipeline::replaceImportBatch(db, batch);
        stored_[id] = batch.installation;
    }
    db.syncInstallations(installations);
}

void TestLibrary::stampLastSync(Date date) {
    std::vector<SourceInstallation> stamped = installations;
    for (SourceInstallation& installation : stamped) installation.lastSyncAt = date;
    database().syncInstallations(stamped);
}

std::vector<ConversationLink> TestLibrary::links() {
    return database().read([](LibraryReader& r) { return r.allConversationLinks(); });
}

void TestLibrary::failRead(int skipped, bool andLater) {
    failingLater_ = andLater;
    failingIn_ = skipped;
}

void TestLibrary::failNoRead() {
    failingLater_ = false;
    failingIn_ = -1;
}

void TestLibrary::resetCounts() {
    reads_ = 0;
    versionReads_ = 0;
}

std::int64_t TestLibrary::contentVersion() {
    ++versionReads_;
    return database().contentVersion();
}

void TestLibrary::saveConversationLink(const ConversationLink& link) {
    database().saveConversationLink(link);
}

void TestLibrary::readInSnapshot(const std::function<void(LibraryReader&)>& reads) {
    ++reads_;
    const int left = failingIn_;
    if (left >= 0) {
        if (left > 0 || !failingLater_) failingIn_ = left - 1;
        if (left == 0) throw Error("read failed");
    }
    database().read(reads);
}

}  // namespace tolva::testing
