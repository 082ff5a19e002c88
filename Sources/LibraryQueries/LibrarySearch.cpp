#include "LibraryQueries/Internal/LibrarySearch.h"

#include <algorithm>
#include <functional>

#include "LibraryQueries/Internal/ConversationScope.h"
#include "LibraryQueries/Internal/LibraryRecordReads.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/QueryItems.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "LibraryQueries/Internal/SearchText.h"
#include "Persistence/LibraryRows.h"

namespace tolva::LibrarySearch {
namespace {

struct Hit {
    double score = 0;
    std::size_t conversation = 0;
    std::int64_t ordinal = 0;
    Date createdAt = 0;
    std::int64_t rowid = 0;
};

struct SearchRequest {
    SQLiteConnection& library;
    const ConversationScope& scope;
    TokenMatcher tokens;
    std::int64_t limit;
    std::int64_t offset;
};

JSONValue hitObject(const std::string& entity, const std::string& id, double score, std::string snippet,
                    const std::string& conversationID, const std::optional<std::string>& messageID) {
    return JSONValue::Object{{"id", id},
                             {"entity", entity},
                             {"score", score},
                             {"snippet", std::move(snippet)},
                             {"conversation_id", conversationID},
                             {"message_id", JSONValue::from(messageID)}};
}

TolvaQueryResult searchResult(JSONValue::Array hits, std::size_t count, const QueryItems::Page& page) {
    return {
        JSONValue::Object{{"hits", std::move(hits)}, {"count", count}, {"next_cursor", page.cursorJSON()}},
        {}};
}

// Scoring a text costs more than reading it: parts far smaller than a plain read's keep every core
// busy on a library of a few ten thousand messages.
constexpr std::int64_t kMessagesPerPart = 16384;
constexpr std::int64_t kConversationsPerPart = 2048;

// Calls `visit(row, conversation, part)` for each message of a selected conversation whose text
// scores above 0; `row` holds conversation_id and then `columns`. A selection that is most of the
// library is scanned in parts at once; a small one is looked up through the index.
void forEachScoredMessage(
    const SearchRequest& request, std::string_view columns,
    const std::function<void(const SQLiteStatement&, std::size_t, double, std::size_t)>& visit) {
    const ConversationScope& scope = request.scope;
    if (scope.matching().empty()) return;
    auto scan = [&](SQLiteStatement& statement, std::size_t part) {
        while (statement.step()) {
            double score = SearchText::score(request.tokens, statement.text(1));
            if (score <= 0) continue;
            std::ptrdiff_t index = scope.matchingIndex(statement.text(0));
            if (index >= 0) visit(statement, static_cast<std::size_t>(index), score, part);
        }
    };
    std::string selected = "text, " + std::string(columns);
    if (scope.matching().size() * 4 < scope.rows().size()) {
        SQLiteStatement statement = scope.messages(request.library, selected);
        scan(statement, 0);
        return;
    }
    std::string sql = "SELECT conversation_id, " + selected + " FROM messages WHERE rowid BETWEEN ? AND ?";
    readInParts(
        request.library, "messages",
        [&](SQLiteConnection& library, const RowidRange& range, std::size_t part) {
            SQLiteStatement statement = library.prepare(sql);
            statement.bind(1, range.first).bind(2, range.last);
            scan(statement, part);
        },
        kMessagesPerPart);
}

TolvaQueryResult searchMessages(const SearchRequest& request) {
    const ConversationScope& scope = request.scope;
    std::vector<std::vector<Hit>> parts(kMaximumParts);
    forEachScoredMessage(
        request, "rowid, ordinal, created_at",
        [&](const SQLiteStatement& row, std::size_t conversation, double score, std::size_t part) {
            parts[part].push_back(
                {score, conversation, row.integer(3), LibraryRows::requiredDate(row, 4), row.integer(2)});
        });
    std::vector<Hit> hits;
    for (std::vector<Hit>& part : parts) hits.insert(hits.end(), part.begin(), part.end());
    // Best first; equal scores in the library's message order. Only the hits up to the page's end
    // need their places.
    QueryItems::Page page = QueryItems::paginate(hits.size(), request.limit, request.offset);
    auto pageEnd = hits.begin() + static_cast<std::ptrdiff_t>(page.end);
    std::partial_sort(hits.begin(), pageEnd, hits.end(), [&](const Hit& lhs, const Hit& rhs) {
        if (lhs.score != rhs.score) return lhs.score > rhs.score;
        std::string_view a = scope.stableID(scope.rows()[lhs.conversation]);
        std::string_view b = scope.stableID(scope.rows()[rhs.conversation]);
        if (a != b) return a < b;
        if (lhs.ordinal != rhs.ordinal) return lhs.ordinal < rhs.ordinal;
        if (lhs.createdAt != rhs.createdAt) return lhs.createdAt < rhs.createdAt;
        return lhs.rowid < rhs.rowid;
    });

    std::vector<std::int64_t> rowids;
    for (std::size_t i = page.begin; i < page.end; ++i) rowids.push_back(hits[i].rowid);
    JSONValue::Array objects = LibraryRecordReads::readObjects(
        request.library, "SELECT rowid, stable_id, text FROM messages", rowids,
        [&](const SQLiteStatement& row, std::size_t at) {
            const Hit& hit = hits[page.begin + at];
            std::string id = row.string(1);
            return hitObject("message", id, hit.score, SearchText::snippet(row.text(2), request.tokens),
                             std::string(scope.stableID(scope.rows()[hit.conversation])), id);
        });
    return searchResult(std::move(objects), hits.size(), page);
}

// The snippet of a conversation's text: its title, subtitle, preview and messages joined by line
// feeds (a line feed ending the text when it has no message), of which only the part up to the
// snippet is read.
std::string conversationSnippet(SQLiteConnection& library, const ConversationScope& scope,
                                const ConversationRow& row, const TokenMatcher& tokens) {
    SQLiteStatement heading =
        library.prepare("SELECT title, subtitle, last_message_preview FROM conversations WHERE rowid = ?");
    heading.bind(1, row.rowid);
    SQLiteStatement messages = library.prepare(
        "SELECT text FROM messages WHERE conversation_id = ? ORDER BY ordinal ASC, created_at ASC, rowid "
        "ASC");
    messages.bind(1, scope.stableID(row));
    std::string headingText;
    if (heading.step()) {
        headingText.append(heading.text(0))
            .append("\n")
            .append(heading.text(1))
            .append("\n")
            .append(heading.text(2));
    }
    enum class Next { heading, firstMessage, message, end } next = Next::heading;
    return SearchText::joinedSnippet(
        [&]() -> std::optional<std::string_view> {
            switch (next) {
                case Next::heading:
                    next = Next::firstMessage;
                    return headingText;
                case Next::firstMessage:
                    next = Next::message;
                    return messages.step() ? messages.text(0) : (next = Next::end, std::string_view());
                case Next::message:
                    if (messages.step()) return messages.text(0);
                    next = Next::end;
                    return std::nullopt;
                case Next::end:
                    return std::nullopt;
            }
            return std::nullopt;
        },
        tokens);
}

// Tokens never hold white space, so no match spans the line feeds between the parts of a
// conversation's text: its score is the sum of its parts' scores, and the parts are scored as
// they are read instead of being joined for every conversation.
TolvaQueryResult searchConversations(const SearchRequest& request) {
    const ConversationScope& scope = request.scope;
    const std::vector<ConversationRow>& rows = scope.rows();
    std::vector<double> scores(rows.size(), 0);
    std::vector<std::string> titles(rows.size());
    if (!scope.matching().empty()) {
        // Each conversation is a row of its own: parts write to distinct places.
        readInParts(
            request.library, "conversations",
            [&](SQLiteConnection& library, const RowidRange& range, std::size_t) {
                SQLiteStatement statement = library.prepare(
                    "SELECT stable_id, title, subtitle, last_message_preview FROM conversations "
                    "WHERE rowid BETWEEN ? AND ?");
                statement.bind(1, range.first).bind(2, range.last);
                while (statement.step()) {
                    std::ptrdiff_t index = scope.matchingIndex(statement.text(0));
                    if (index < 0) continue;
                    titles[static_cast<std::size_t>(index)] = statement.string(1);
                    scores[static_cast<std::size_t>(index)] =
                        SearchText::score(request.tokens, statement.text(1)) +
                        SearchText::score(request.tokens, statement.text(2)) +
                        SearchText::score(request.tokens, statement.text(3));
                }
            },
            kConversationsPerPart);
    }
    std::vector<std::vector<std::pair<std::size_t, double>>> parts(kMaximumParts);
    forEachScoredMessage(
        request, "1", [&](const SQLiteStatement&, std::size_t conversation, double score, std::size_t part) {
            parts[part].emplace_back(conversation, score);
        });
    for (const auto& part : parts) {
        for (const auto& [conversation, score] : part) scores[conversation] += score;
    }
    std::vector<std::size_t> hits;
    for (std::size_t index : scope.matching()) {
        if (scores[index] > 0) hits.push_back(index);
    }
    // Best first; equal scores in the library's conversation order (newest first, then title
    // ignoring ASCII case, then storage order). Only the hits up to the page's end need their places.
    QueryItems::Page page = QueryItems::paginate(hits.size(), request.limit, request.offset);
    auto pageEnd = hits.begin() + static_cast<std::ptrdiff_t>(page.end);
    std::partial_sort(hits.begin(), pageEnd, hits.end(), [&](std::size_t lhs, std::size_t rhs) {
        if (scores[lhs] != scores[rhs]) return scores[lhs] > scores[rhs];
        if (rows[lhs].updatedAt != rows[rhs].updatedAt) return rows[lhs].updatedAt > rows[rhs].updatedAt;
        if (int order = QueryOrderings::noCaseCompare(titles[lhs], titles[rhs])) return order < 0;
        return rows[lhs].rowid < rows[rhs].rowid;
    });

    JSONValue::Array objects;
    for (std::size_t i = page.begin; i < page.end; ++i) {
        const ConversationRow& row = rows[hits[i]];
        std::string snippet = conversationSnippet(request.library, scope, row, request.tokens);
        std::string id(scope.stableID(row));
        objects.push_back(
            hitObject("conversation", id, scores[hits[i]], std::move(snippet), id, std::nullopt));
    }
    return searchResult(std::move(objects), hits.size(), page);
}

}  // namespace

TolvaQueryResult search(SQLiteConnection& library, TolvaSearchEntity entity, const std::string& text,
                        const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset) {
    // Search has no time window.
    AnalyticsFilters unbounded = filters;
    unbounded.since.reset();
    unbounded.until.reset();
    ConversationScope scope(library, unbounded, ConversationScope::stableIDs);
    SearchRequest request{library, scope, TokenMatcher(SearchText::tokens(text)), limit, offset};
    if (request.tokens.empty()) return searchResult({}, 0, QueryItems::paginate(0, limit, offset));
    return entity == TolvaSearchEntity::messages ? searchMessages(request) : searchConversations(request);
}

}  // namespace tolva::LibrarySearch
