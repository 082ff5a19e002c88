#pragma once
// The write side of the library database on its writer connection: installations, import
// batches and links. Every transaction is BEGIN IMMEDIATE and rolls back on failure. Not
// thread-safe; TolvaDatabase serialises the calls. Internal to Persistence.
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "Persistence/SQLiteConnection.h"
#include "Platform/Date.h"

namespace tolva {

class LibraryWriter {
public:
    // Neither argument is owned; both must outlive the writer.
    LibraryWriter(sqlite::Connection& connection, const Clock& clock) : db_(connection), clock_(clock) {}

    void syncInstallations(const std::vector<SourceInstallation>& installations);
    void replaceImportBatch(const SourceImportBatch& batch);
    void saveConversationLink(const ConversationLink& link);

    // Conversations rewritten per chunk transaction.
    static constexpr std::size_t kChunkSize = 50;

private:
    struct Plan;

    void upsertInstallation(const SourceInstallation& installation, const std::optional<Date>& lastSyncAt);
    void writeInstallationLevel(const Plan& plan);
    void writeChunk(const Plan& plan, std::size_t begin, std::size_t end, bool last);
    void storeCursor(const SourceImportBatch& batch);

    void deleteConversation(const std::string& id);
    void deleteMessages(const std::string& conversationID);
    void deleteAnalyticsFacts(const std::string& conversationID);
    void upsertConversation(const ConversationRecord& conversation);
    void insertMessage(const MessageRecord& message);
    void syncConversationFTS(const ConversationRecord& conversation);
    void insertAnalyticsFact(const AnalyticsFact& fact);
    void insertBlob(const RawSourceBlob& blob);
    void insertDiagnostic(const DiagnosticRecord& diagnostic);

    // Runs a statement with the arguments, ignoring rows.
    void run(const std::string& sql, const std::vector<sqlite::Value>& arguments);

    sqlite::Connection& db_;
    const Clock& clock_;
};

}  // namespace tolva
