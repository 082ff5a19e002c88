#pragma once
// The read side of the library database on its reader connection. Each operation runs in one
// read transaction, so all its statements see one committed snapshot; on a connection already in a
// transaction (the query engine's, reading several records in one snapshot) it reads within that
// one. Lists of any length are bound as one JSON array. Not thread-safe; the library's reader is
// reached through TolvaDatabase::read, which serialises the calls.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

class LibraryReader {
public:
    // The connection is not owned and must outlive the reader.
    explicit LibraryReader(SQLiteConnection& connection) : db_(connection) {}

    // --- Installations, cursors, diagnostics, links ---

    std::optional<SourceInstallation> installation(const std::string& id);
    // Every installation, ordered by display name in byte order ("Z…" before "a…").
    std::vector<SourceInstallation> listInstallations();
    // The installation's stored import cursor; absent when none was stored or the last batch had none.
    std::optional<ImportCursor> importCursor(const std::string& installationID);
    // Every diagnostic, newest first.
    std::vector<DiagnosticRecord> diagnostics();
    // Every link, newest first.
    std::vector<ConversationLink> allConversationLinks();

    // --- Conversations ---

    // The conversations matching the query: sources (empty set = all), hidden flag, updatedAt at or
    // after updatedAfter, and the search text (each word a prefix match; a conversation matches when
    // its title, subtitle and preview together, or one of its messages alone, hold every word;
    // words without any letter, number or private-use character are ignored). Archived ids and
    // conversations whose normalised project path is archived are then left out. Ordered by
    // updatedAt descending, then title case-insensitively (ASCII) ascending.
    std::vector<ConversationRecord> listConversations(const ConversationQuery& query);
    // The conversations of listConversations(query), in its order, with only what names and dates
    // them read: stableID, installationID, sourceKind, sourceConversationID, title, projectPath,
    // createdAt, updatedAt and isHidden; every other field keeps its default. For reports over many
    // conversations: an index holds these columns in the list's order, so neither the rows are read
    // nor the list sorted.
    std::vector<ConversationRecord> listConversationOutlines(const ConversationQuery& query);
    // Every conversation (hidden ones only when asked), in the list order above.
    std::vector<ConversationRecord> allConversations(bool includeHidden);
    // The stored conversations among the ids, in the list order above; ids without a row are
    // missing. Any number of ids; an empty set returns at once without reading.
    std::vector<ConversationRecord> conversationsMatching(const std::set<std::string>& stableIDs);
    // The conversation with its messages (ordinal, then createdAt), its own and its installation's
    // blobs (newest first), the links at either end (newest first) and its installation's
    // diagnostics (newest first); absent when no such conversation is stored.
    std::optional<ConversationDetail> conversationDetail(const std::string& id);
    // The source's most recently updated conversation, hidden ones included.
    std::optional<ConversationRecord> mostRecentConversation(SourceKind kind);
    // A conversation of the source with the source's own conversation id (any one when several
    // installations hold it).
    std::optional<ConversationRecord> conversation(const std::string& sourceConversationID, SourceKind kind);
    // Every conversation of any source with the source's own conversation id, hidden ones included,
    // newest first, then by stable id.
    std::vector<ConversationRecord> conversationsWithSourceID(const std::string& sourceConversationID);

    // --- Messages, facts, retro inputs ---

    // Every message, grouped by conversation id ascending, each group in ordinal then createdAt order.
    std::vector<MessageRecord> allMessages();
    // Message count per conversation id; ids without messages have no entry. Any number of ids; an
    // empty set returns at once without reading.
    std::map<std::string, std::int64_t> messageCountsByConversation(
        const std::set<std::string>& conversationIDs);
    std::optional<MessageRecord> message(const std::string& id);
    // Stored facts filtered by type (empty set = every type), observedAt range (inclusive),
    // source kinds, installations (through the facts' conversations), conversations, project paths
    // (exact stored text) and, unless includeHidden, facts of visible stored conversations only.
    // The name filters (models, tools, skills) are not applied here. Newest first, then by
    // conversation id; limit (negative = 0) and offset (negative = 0) page the result.
    std::vector<AnalyticsFact> analyticsFacts(const AnalyticsFactQuery& query);
    // For each conversation of listConversations(query), in that order: the conversation, its
    // messages (ordinal, then createdAt) and its own blobs (newest first). One snapshot.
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

// What a `read(reads)` over a reader runs: calls `inSnapshot` with a function that hands the
// reader it is given to `reads`, and returns what `reads` returned. For the types that lend the
// reader under their own lock (TolvaDatabase, the window's service seam).
template <class InSnapshot, class Reads>
auto readThrough(InSnapshot&& inSnapshot, Reads&& reads) -> std::invoke_result_t<Reads&, LibraryReader&> {
    using Result = std::invoke_result_t<Reads&, LibraryReader&>;
    if constexpr (std::is_void_v<Result>) {
        inSnapshot([&](LibraryReader& reader) { reads(reader); });
    } else {
        std::optional<Result> result;
        inSnapshot([&](LibraryReader& reader) { result.emplace(reads(reader)); });
        return std::move(*result);
    }
}

}  // namespace tolva
