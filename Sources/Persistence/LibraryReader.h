#pragma once
// The read side of the library database on its reader connection. Each operation runs in one
// read transaction, so all its statements see one committed snapshot; on a connection already in a
// transaction (the query engine's, reading several records in one snapshot) it reads within that
// one. Lists of any length are bound as one JSON array. Not thread-safe; TolvaDatabase serialises
// the calls.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

class LibraryReader {
public:
    // The connection is not owned and must outlive the reader.
    explicit LibraryReader(SQLiteConnection& connection) : db_(connection) {}

    std::optional<SourceInstallation> installation(const std::string& id);
    std::vector<SourceInstallation> listInstallations();
    std::optional<ImportCursor> importCursor(const std::string& installationID);
    std::vector<DiagnosticRecord> diagnostics();
    std::vector<ConversationLink> allConversationLinks();

    std::vector<ConversationRecord> listConversations(const ConversationQuery& query);
    // The conversations of listConversations(query), in its order, with only what names and dates
    // them read: stableID, installationID, sourceKind, sourceConversationID, title, projectPath,
    // createdAt, updatedAt and isHidden; every other field keeps its default. For reports over many
    // conversations, which sort far fewer bytes so.
    std::vector<ConversationRecord> listConversationOutlines(const ConversationQuery& query);
    std::vector<ConversationRecord> allConversations(bool includeHidden);
    std::vector<ConversationRecord> conversationsMatching(const std::set<std::string>& stableIDs);
    std::optional<ConversationDetail> conversationDetail(const std::string& id);
    std::optional<ConversationRecord> mostRecentConversation(SourceKind kind);
    std::optional<ConversationRecord> conversation(const std::string& sourceConversationID, SourceKind kind);
    std::vector<ConversationRecord> conversationsWithSourceID(const std::string& sourceConversationID);

    std::vector<MessageRecord> allMessages();
    std::map<std::string, std::int64_t> messageCountsByConversation(
        const std::set<std::string>& conversationIDs);
    std::optional<MessageRecord> message(const std::string& id);
    std::vector<AnalyticsFact> analyticsFacts(const AnalyticsFactQuery& query);
    std::vector<RetroConversationInput> retroInputs(const ConversationQuery& query);

private:
    // The conversations of a query, inside the caller's read transaction.
    std::vector<ConversationRecord> fetchConversations(const ConversationQuery& query,
                                                       std::string_view columns);

    // Runs `read` inside one read transaction and returns its result.
    template <class F>
    auto inRead(F read) -> decltype(read());

    // Reads of fixed SQL through the connection's statement cache, the arguments bound in order.
    template <class R, class... Arguments>
    std::vector<R> fetchAll(const std::string& sql, const Arguments&... arguments);
    template <class R, class... Arguments>
    std::optional<R> fetchFirst(const std::string& sql, const Arguments&... arguments);
    // A read of SQL built for this call, on a statement of its own (the cache keeps fixed SQL only).
    template <class R>
    std::vector<R> fetchBuilt(const std::string& sql, const std::vector<SQLiteValue>& arguments);

    SQLiteConnection& db_;
};

}  // namespace tolva
