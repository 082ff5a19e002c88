#include "Persistence/LibraryReader.h"

#include <algorithm>
#include <unordered_map>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/EnumText.h"
#include "Persistence/Internal/FullTextQuery.h"
#include "Persistence/LibraryRows.h"
#include "Platform/DatabaseError.h"
#include "Platform/SQLiteTransaction.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr const char* kListOrder = " ORDER BY updated_at DESC, title COLLATE NOCASE ASC";
constexpr const char* kFullTextClause =
    "\n  AND stable_id IN (\n"
    "    SELECT conversation_id FROM conversation_fts WHERE conversation_fts MATCH ?\n"
    "    UNION\n"
    "    SELECT conversation_id FROM message_fts WHERE message_fts MATCH ?\n"
    "  )";

template <class E, class Container>
SQLiteValue rawValuesArray(const Container& cases) {
    std::vector<std::string_view> texts;
    for (E value : cases) texts.push_back(rawValue(value));
    return SQLiteValue::textArray(texts);
}

template <class Texts>
SQLiteValue textArray(const Texts& texts) {
    return SQLiteValue::textArray(std::vector<std::string_view>(texts.begin(), texts.end()));
}

std::string joinedConditions(const std::vector<std::string>& parts, const std::string& separator) {
    std::string result;
    for (const auto& part : parts) {
        if (!result.empty()) result += separator;
        result += part;
    }
    return result;
}

// Drops archived conversations and those whose normalised project path is archived, keeping order.
std::vector<ConversationRecord> withoutArchived(std::vector<ConversationRecord> conversations,
                                                const ConversationQuery& query) {
    if (!query.archivedConversationIDs.empty()) {
        std::erase_if(conversations, [&](const ConversationRecord& c) {
            return query.archivedConversationIDs.count(c.stableID) > 0;
        });
    }
    if (!query.archivedProjectPaths.empty()) {
        std::erase_if(conversations, [&](const ConversationRecord& c) {
            auto path = ConversationProjectGrouping::normalizedProjectPath(c.projectPath);
            return path && query.archivedProjectPaths.count(*path) > 0;
        });
    }
    return conversations;
}

template <class R>
std::map<std::string, std::vector<R>> groupedByConversation(std::vector<R> records) {
    std::map<std::string, std::vector<R>> groups;
    for (auto& record : records) {
        std::string key = record.conversationID.value_or(std::string());
        groups[key].push_back(std::move(record));
    }
    return groups;
}

template <>
std::map<std::string, std::vector<MessageRecord>> groupedByConversation(std::vector<MessageRecord> records) {
    std::map<std::string, std::vector<MessageRecord>> groups;
    for (auto& record : records) groups[record.conversationID].push_back(std::move(record));
    return groups;
}

}  // namespace

template <class F>
auto LibraryReader::inRead(F read) -> decltype(read()) {
    // Within the caller's transaction the read joins its snapshot.
    if (db_.inTransaction()) return read();
    SQLiteTransaction transaction(db_, SQLiteTransaction::Kind::read);
    auto result = read();
    transaction.commit();
    return result;
}

template <class R, class... Arguments>
std::vector<R> LibraryReader::fetchAll(const std::string& sql, const Arguments&... arguments) {
    auto statement = db_.prepareCached(sql);
    int position = 0;
    (statement.bind(++position, arguments), ...);
    return LibraryRows::decodeAll<R>(statement);
}

template <class R, class... Arguments>
std::optional<R> LibraryReader::fetchFirst(const std::string& sql, const Arguments&... arguments) {
    auto statement = db_.prepareCached(sql);
    int position = 0;
    (statement.bind(++position, arguments), ...);
    return LibraryRows::decodeFirst<R>(statement);
}

template <class R>
std::vector<R> LibraryReader::fetchBuilt(const std::string& sql, const std::vector<SQLiteValue>& arguments) {
    auto statement = db_.prepare(sql);
    statement.bindAll(arguments);
    return LibraryRows::decodeAll<R>(statement);
}

// --- Installations, cursors, diagnostics, links ---

std::optional<SourceInstallation> LibraryReader::installation(const std::string& id) {
    return inRead([&] {
        return fetchFirst<SourceInstallation>("SELECT * FROM source_installations WHERE id = ?", id);
    });
}

std::vector<SourceInstallation> LibraryReader::listInstallations() {
    return inRead([&] {
        return fetchAll<SourceInstallation>("SELECT * FROM source_installations ORDER BY display_name ASC");
    });
}

// A payload can hold an entry for each of tens of thousands of files: a text payload in a UTF-8
// library is read straight into the cursor, where selecting it would first copy it whole.
std::optional<ImportCursor> LibraryReader::importCursor(const std::string& installationID) {
    return inRead([&] {
        auto statement = db_.prepareCached(
            "SELECT rowid FROM import_cursors WHERE installation_id = ? AND typeof(payload_json) = 'text' "
            "AND (SELECT encoding FROM pragma_encoding) = 'UTF-8'");
        statement.bind(1, installationID);
        if (!statement.step()) {
            // A long payload is stored compressed (StoredText). One that cannot be read back is no
            // payload: the import then reads its whole source again and stores a new one.
            try {
                return fetchFirst<ImportCursor>("SELECT * FROM import_cursors WHERE installation_id = ?",
                                                installationID);
            } catch (const DatabaseError&) {
                throw;
            } catch (const Error&) {
                return fetchFirst<ImportCursor>(
                    "SELECT installation_id, cursor_key, '' AS payload_json, updated_at FROM import_cursors "
                    "WHERE installation_id = ?",
                    installationID);
            }
        }
        const std::int64_t rowid = statement.integer(0);
        auto cursor = fetchFirst<ImportCursor>(
            "SELECT installation_id, cursor_key, '' AS payload_json, updated_at FROM import_cursors WHERE "
            "rowid = ?",
            rowid);
        if (cursor) cursor->payloadJSON = db_.readValueBytes("import_cursors", "payload_json", rowid);
        return cursor;
    });
}

std::vector<DiagnosticRecord> LibraryReader::diagnostics() {
    return inRead(
        [&] { return fetchAll<DiagnosticRecord>("SELECT * FROM diagnostics ORDER BY created_at DESC"); });
}

std::vector<ConversationLink> LibraryReader::allConversationLinks() {
    return inRead([&] {
        return fetchAll<ConversationLink>("SELECT * FROM conversation_links\nORDER BY created_at DESC");
    });
}

// --- Conversations ---

std::vector<ConversationRecord> LibraryReader::fetchConversations(const ConversationQuery& query,
                                                                  std::string_view columns) {
    std::vector<std::string> conditions = {inBoundArray("source_kind")};
    std::vector<SQLiteValue> arguments;
    if (query.selectedKinds.empty()) {
        arguments.push_back(rawValuesArray<SourceKind>(allCases<SourceKind>()));
    } else {
        arguments.push_back(rawValuesArray<SourceKind>(query.selectedKinds));
    }
    if (!query.showHidden) conditions.push_back("is_hidden = 0");
    if (query.updatedAfter) {
        conditions.push_back("updated_at >= ?");
        arguments.push_back(SQLiteValue::real(*query.updatedAfter));
    }

    const std::string select = "SELECT " + std::string(columns) + " FROM conversations";
    std::string sql = select + " WHERE " + joinedConditions(conditions, " AND ");
    if (!text::isBlank(query.searchText)) {
        if (auto expression = FullTextQuery::makeFTSQuery(query.searchText)) {
            sql = select + "\nWHERE " + joinedConditions(conditions, " AND ") + kFullTextClause;
            arguments.push_back(SQLiteValue::text(*expression));
            arguments.push_back(SQLiteValue::text(*expression));
        }
    }
    sql += kListOrder;
    return withoutArchived(fetchBuilt<ConversationRecord>(sql, arguments), query);
}

std::vector<ConversationRecord> LibraryReader::listConversations(const ConversationQuery& query) {
    return inRead([&] { return fetchConversations(query, "*"); });
}

std::vector<ConversationRecord> LibraryReader::listConversationOutlines(const ConversationQuery& query) {
    // Only columns the list's index holds (LibrarySchema).
    return inRead([&] {
        return fetchConversations(query,
                                  "stable_id, installation_id, source_kind, source_conversation_id, title, "
                                  "project_path, created_at, updated_at, is_hidden");
    });
}

std::vector<ConversationRecord> LibraryReader::allConversations(bool includeHidden) {
    std::string sql = std::string("SELECT * FROM conversations") +
                      (includeHidden ? "" : " WHERE is_hidden = 0") + kListOrder;
    return inRead([&] { return fetchAll<ConversationRecord>(sql); });
}

std::vector<ConversationRecord> LibraryReader::conversationsMatching(const std::set<std::string>& stableIDs) {
    if (stableIDs.empty()) return {};
    return inRead([&] {
        return fetchAll<ConversationRecord>("SELECT * FROM conversations\nWHERE " +
                                                inBoundArray("stable_id") +
                                                "\nORDER BY updated_at DESC, title COLLATE NOCASE ASC",
                                            textArray(stableIDs));
    });
}

std::optional<ConversationDetail> LibraryReader::conversationDetail(const std::string& id) {
    return inRead([&]() -> std::optional<ConversationDetail> {
        auto conversation =
            fetchFirst<ConversationRecord>("SELECT * FROM conversations WHERE stable_id = ?", id);
        if (!conversation) return std::nullopt;
        const std::string& installationID = conversation->installationID;
        ConversationDetail detail{*conversation, {}, {}, {}, {}};
        detail.messages = fetchAll<MessageRecord>(
            "SELECT * FROM messages WHERE conversation_id = ? ORDER BY ordinal ASC, created_at ASC", id);
        static const std::string blobs =
            "SELECT id, installation_id, conversation_id, blob_type, source_path, content, " +
            std::string(LibraryRows::kRawSourceBlobDate) +
            " AS created_at FROM raw_source_blobs\nWHERE conversation_id = ?\n"
            "   OR (conversation_id IS NULL AND installation_id = ?)\nORDER BY created_at DESC";
        detail.rawBlobs = fetchAll<RawSourceBlob>(blobs, id, installationID);
        detail.links = fetchAll<ConversationLink>(
            "SELECT * FROM conversation_links\nWHERE source_conversation_id = ? OR linked_conversation_id = "
            "?\n"
            "ORDER BY created_at DESC",
            id, id);
        detail.diagnostics = fetchAll<DiagnosticRecord>(
            "SELECT * FROM diagnostics WHERE installation_id = ? ORDER BY created_at DESC", installationID);
        return detail;
    });
}

std::optional<ConversationRecord> LibraryReader::mostRecentConversation(SourceKind kind) {
    return inRead([&] {
        return fetchFirst<ConversationRecord>(
            "SELECT * FROM conversations WHERE source_kind = ? ORDER BY updated_at DESC LIMIT 1",
            rawValue(kind));
    });
}

std::optional<ConversationRecord> LibraryReader::conversation(const std::string& sourceConversationID,
                                                              SourceKind kind) {
    return inRead([&] {
        return fetchFirst<ConversationRecord>(
            "SELECT * FROM conversations WHERE source_kind = ? AND source_conversation_id = ? LIMIT 1",
            rawValue(kind), sourceConversationID);
    });
}

std::vector<ConversationRecord> LibraryReader::conversationsWithSourceID(
    const std::string& sourceConversationID) {
    return inRead([&] {
        return fetchAll<ConversationRecord>(
            "SELECT * FROM conversations\nWHERE source_conversation_id = ?\nORDER BY updated_at DESC, "
            "stable_id ASC",
            sourceConversationID);
    });
}

// --- Messages, facts, retro inputs ---

std::vector<MessageRecord> LibraryReader::allMessages() {
    return inRead([&] {
        return fetchAll<MessageRecord>(
            "SELECT * FROM messages\nORDER BY conversation_id ASC, ordinal ASC, created_at ASC");
    });
}

std::map<std::string, std::int64_t> LibraryReader::messageCountsByConversation(
    const std::set<std::string>& conversationIDs) {
    if (conversationIDs.empty()) return {};
    return inRead([&] {
        std::map<std::string, std::int64_t> counts;
        auto statement = db_.prepareCached("SELECT conversation_id, COUNT(*) AS cnt FROM messages\nWHERE " +
                                           inBoundArray("conversation_id") + "\nGROUP BY conversation_id");
        statement.bind(1, textArray(conversationIDs));
        while (statement.step()) counts[statement.string(0)] = statement.integer(1);
        return counts;
    });
}

std::optional<MessageRecord> LibraryReader::message(const std::string& id) {
    return inRead(
        [&] { return fetchFirst<MessageRecord>("SELECT * FROM messages WHERE stable_id = ?", id); });
}

std::vector<AnalyticsFact> LibraryReader::analyticsFacts(const AnalyticsFactQuery& query) {
    const auto& filters = query.filters;
    std::vector<std::string> conditions;
    std::vector<SQLiteValue> arguments;
    auto add = [&](std::string condition, std::optional<SQLiteValue> argument = std::nullopt) {
        conditions.push_back(std::move(condition));
        if (argument) arguments.push_back(std::move(*argument));
    };

    constexpr std::size_t typeCount = EnumText<AnalyticsFactType>::raw.size();
    if (query.factTypes.empty()) {
        add(inBoundArray("fact_type"), rawValuesArray<AnalyticsFactType>(allCases<AnalyticsFactType>()));
    } else if (query.factTypes.size() < typeCount) {
        add(inBoundArray("fact_type"), rawValuesArray<AnalyticsFactType>(query.factTypes));
    }
    if (filters.since) add("observed_at >= ?", SQLiteValue::real(*filters.since));
    if (filters.until) add("observed_at <= ?", SQLiteValue::real(*filters.until));
    if (!filters.sourceKinds.empty()) {
        add(inBoundArray("source_kind"), rawValuesArray<SourceKind>(filters.sourceKinds));
    }
    if (!filters.installationIDs.empty()) {
        add("conversation_id IN (SELECT stable_id FROM conversations WHERE " +
                inBoundArray("installation_id") + ")",
            textArray(filters.installationIDs));
    }
    if (!filters.conversationIDs.empty()) {
        add(inBoundArray("conversation_id"), textArray(filters.conversationIDs));
    }
    if (!filters.projectPaths.empty()) add(inBoundArray("project_path"), textArray(filters.projectPaths));
    if (!filters.includeHidden)
        add("conversation_id IN (SELECT stable_id FROM conversations WHERE is_hidden = 0)");

    std::string sql = "SELECT * FROM analytics_facts";
    if (!conditions.empty()) sql += " WHERE " + joinedConditions(conditions, " AND ");
    sql += " ORDER BY observed_at DESC, conversation_id ASC";
    if (query.limit) {
        sql += " LIMIT " + std::to_string(std::max<std::int64_t>(*query.limit, 0)) + " OFFSET " +
               std::to_string(std::max<std::int64_t>(query.offset, 0));
    } else if (query.offset >= 1) {
        sql += " LIMIT -1 OFFSET " + std::to_string(query.offset);
    }
    return inRead([&] { return fetchBuilt<AnalyticsFact>(sql, arguments); });
}

std::vector<RetroConversationInput> LibraryReader::retroInputs(const ConversationQuery& query) {
    return inRead([&] {
        std::vector<RetroConversationInput> inputs;
        auto conversations = fetchConversations(query, "*");
        if (conversations.empty()) return inputs;
        std::vector<std::string> ids;
        for (const auto& c : conversations) ids.push_back(c.stableID);
        const SQLiteValue idArray = textArray(ids);

        auto messages = groupedByConversation(
            fetchAll<MessageRecord>("SELECT * FROM messages\nWHERE " + inBoundArray("conversation_id") +
                                        "\nORDER BY conversation_id ASC, ordinal ASC, created_at ASC",
                                    idArray));
        auto blobs = groupedByConversation(fetchAll<RawSourceBlob>(
            "SELECT * FROM raw_source_blobs\nWHERE " + inBoundArray("conversation_id") +
                "\nORDER BY conversation_id ASC, created_at DESC",
            idArray));
        for (auto& conversation : conversations) {
            auto ownMessages = messages.extract(conversation.stableID);
            auto ownBlobs = blobs.extract(conversation.stableID);
            inputs.push_back({std::move(conversation),
                              ownMessages ? std::move(ownMessages.mapped()) : std::vector<MessageRecord>{},
                              ownBlobs ? std::move(ownBlobs.mapped()) : std::vector<RawSourceBlob>{}});
        }
        return inputs;
    });
}

}  // namespace tolva
