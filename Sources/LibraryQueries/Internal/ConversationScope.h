#pragma once
// The conversation filter engine: which conversations of the library a query's AnalyticsFilters
// select. It reads only the columns the filters and the query need (a query names what it needs
// beyond the filters), skips hidden conversations in SQL when the filters leave them out, and
// reads facts only for name filters. Text equality is canonical (composed and decomposed forms are
// equal); project paths are normalised on both sides. The time window is not part of selection:
// each query applies it to its own records with `inWindow`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

// One conversation as the filters and joins see it. Its texts are kept by the scope.
struct ConversationRow {
    std::int64_t rowid = 0;
    Date createdAt = 0;
    Date updatedAt = 0;
    std::uint32_t stableID = 0;  // text handles, see ConversationScope
    std::uint32_t installationID = 0;
    std::uint32_t projectPath = 0;  // 0: absent
    SourceKind sourceKind = SourceKind::codex;
    bool isHidden = false;
    bool matches = false;  // selected by the filters
};

// Inclusive at both ends; absent bounds restrict nothing.
bool inWindow(Date date, const AnalyticsFilters& filters);

class ConversationScope {
public:
    // What a query reads of each conversation besides dates, source kind and the hidden flag.
    enum Needs : unsigned { stableIDs = 1, installationIDs = 2, projectPaths = 4 };

    // Reads the conversations (hidden ones only when the filters include them) and selects.
    ConversationScope(SQLiteConnection& library, const AnalyticsFilters& filters, unsigned needs = 0);
    ConversationScope(const ConversationScope&) = delete;
    ConversationScope& operator=(const ConversationScope&) = delete;

    const std::vector<ConversationRow>& rows() const { return rows_; }
    // Indexes into rows() of the selected conversations, in the order they were read.
    const std::vector<std::size_t>& matching() const { return matching_; }

    // The row's texts; each is "" unless its need was given (or the filters needed it).
    std::string_view stableID(const ConversationRow& row) const { return text(row.stableID); }
    std::string_view installationID(const ConversationRow& row) const { return text(row.installationID); }
    std::optional<std::string_view> projectPath(const ConversationRow& row) const;

    // Index into rows() of the selected conversation with that stable id (exact text), or -1.
    // Safe to call from several threads at once.
    std::ptrdiff_t matchingIndex(std::string_view stableID) const;

    // `normalizedProjectPath` of a row's project path, computed once per distinct path.
    const std::optional<std::string>& normalizedProjectPath(const ConversationRow& row) const;
    // The project key of list projects and the project dimension: the normalised path or "unassigned".
    std::string projectKey(const ConversationRow& row) const;

    // A statement over the messages of the selected conversations when they are a small part of
    // the library (looked up through the index), else over every message (callers test
    // `matchingIndex` of column 0). It selects conversation_id and then `columns`, so the first of
    // them is column 1.
    SQLiteStatement messages(SQLiteConnection& library, std::string_view columns) const;
    // Calls `visit(row, conversation, part)` for each stored message of a selected conversation,
    // `row` being a row of `messages` and `conversation` the index of its conversation's row. When
    // the selection is most of the library the messages are read in parts at once, each part the
    // messages of a range of conversation ids on a thread of its own: all messages of one
    // conversation come in one part, so a visit may touch that conversation's state freely, and
    // anything else only in its part's own state. Rows come in no particular order.
    void forEachMessage(
        SQLiteConnection& library, std::string_view columns,
        const std::function<void(const SQLiteStatement&, std::size_t, std::size_t)>& visit) const;

private:
    void readRows(SQLiteConnection& library, bool includeHidden, unsigned needs);
    void select(SQLiteConnection& library, const AnalyticsFilters& filters);
    // Whether the selection is a small part of the library, whose messages are best looked up.
    bool looksUpMessages() const;
    std::string_view text(std::uint32_t handle) const;

    std::vector<ConversationRow> rows_;
    std::vector<std::size_t> matching_;
    std::string texts_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // handle - 1 → offset, length
    std::unordered_map<std::string_view, std::size_t> indexByID_;
    mutable std::map<std::uint32_t, std::optional<std::string>> normalizedPaths_;
};

// Looks stable ids up in a scope (`matchingIndex`), remembering the last answer: rows read from
// the library mostly come grouped by conversation. One per thread.
class ConversationLookup {
public:
    explicit ConversationLookup(const ConversationScope& scope) : scope_(scope) {}
    std::ptrdiff_t operator()(std::string_view stableID) {
        if (!known_ || stableID != last_) {
            last_.assign(stableID);
            index_ = scope_.matchingIndex(stableID);
            known_ = true;
        }
        return index_;
    }

private:
    const ConversationScope& scope_;
    std::string last_;
    std::ptrdiff_t index_ = -1;
    bool known_ = false;
};

}  // namespace tolva
