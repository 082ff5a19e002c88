/*
 * Loads the conversations table into compact rows, decides which rows match an AnalyticsFilters,
 * and then answers lookups from stable id to row index and reads of messages restricted to
 * matching rows. Construction reads only the text columns that the caller's `needs` and the
 * filters require. It stores those texts in one shared buffer addressed by 1-based handles, where
 * 0 means none. `select` then marks rows by the column filters and narrows them further by model,
 * tool and skill names read from analytics facts. Normalized project paths and plain-text ranks
 * are computed lazily and cached in members that const methods update.
 */
#include "LibraryServices/ConversationScope.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "AppCore/ConversationProjectGrouping.h"
#include "LibraryServices/FactReads.h"
#include "LibraryServices/QueryOrderings.h"

namespace tolva {
namespace {

using CanonicalSet = std::set<std::string, std::less<>>;

// Each filter text becomes its canonical key, so equivalent spellings collapse into one entry and
// compare equal to canonicalized row values.
CanonicalSet canonicalSet(const std::set<std::string>& texts) {
    CanonicalSet keys;
    for (const std::string& text : texts) keys.insert(QueryOrderings::canonicalKey(text));
    return keys;
}

// ASCII text is looked up as it stands, which skips the canonicalKey call; other text is
// canonicalized first, so that equivalent forms find the same key.
bool contains(const CanonicalSet& keys, std::string_view text) {
    if (QueryOrderings::isASCII(text)) return keys.find(text) != keys.end();
    return keys.find(QueryOrderings::canonicalKey(text)) != keys.end();
}

// Only model, tool and skill are asked for by `select`; every other type maps to the skills set.
const std::set<std::string>& nameFilter(const AnalyticsFilters& filters, AnalyticsFactType type) {
    switch (type) {
        case AnalyticsFactType::model:
            return filters.models;
        case AnalyticsFactType::tool:
            return filters.tools;
        default:
            return filters.skills;
    }
}

// Name filters need stable ids as well, because fact rows are matched to conversations through the
// stable-id index that is built only when ids are read.
unsigned filterNeeds(const AnalyticsFilters& filters) {
    unsigned needs = 0;
    if (!filters.conversationIDs.empty() || !filters.models.empty() || !filters.tools.empty() ||
        !filters.skills.empty()) {
        needs |= ConversationScope::stableIDs;
    }
    if (!filters.installationIDs.empty()) needs |= ConversationScope::installationIDs;
    if (!filters.projectPaths.empty()) needs |= ConversationScope::projectPaths;
    return needs;
}

}  // namespace

// Both bounds are inclusive, and an absent bound sets no limit.
bool inWindow(Date date, const AnalyticsFilters& filters) {
    if (filters.since && date < *filters.since) return false;
    if (filters.until && date > *filters.until) return false;
    return true;
}

// The rows must be read before `select`, because selection and its fact reads use the rows and the
// id index.
ConversationScope::ConversationScope(LibraryReader& reader, const AnalyticsFilters& filters, unsigned needs) {
    readRows(reader, filters.includeHidden, needs | filterNeeds(filters));
    select(reader, filters);
}

// The returned handle is the span index plus one, so 0 can mean "no text". For example, the first
// text stored gets span {0, length} and handle 1.
std::uint32_t ConversationScope::addText(std::string_view text) {
    spans_.emplace_back(static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size()));
    texts_.append(text);
    return static_cast<std::uint32_t>(spans_.size());
}

std::string_view ConversationScope::text(std::uint32_t handle) const {
    if (handle == 0) return {};
    auto [offset, length] = spans_[handle - 1];
    return std::string_view(texts_).substr(offset, length);
}

std::optional<std::string_view> ConversationScope::projectPath(const ConversationRow& row) const {
    if (row.projectPath == 0) return std::nullopt;
    return text(row.projectPath);
}

void ConversationScope::readRows(LibraryReader& reader, bool includeHidden, unsigned needs) {
    // Columns that are not needed are selected as NULL, so indices 5 to 7 keep the same meaning
    // whatever is requested.
    std::string sql = "SELECT rowid, created_at, updated_at, source_kind, is_hidden <> 0";
    sql += needs & stableIDs ? ", stable_id" : ", NULL";
    sql += needs & installationIDs ? ", installation_id" : ", NULL";
    sql += needs & projectPaths ? ", project_path" : ", NULL";
    sql += " FROM conversations";
    if (!includeHidden) sql += " WHERE is_hidden = 0";
    LibraryReader::Statement statement = reader.prepare(sql);
    while (statement.step()) {
        ConversationRow row;
        row.rowid = statement.integer(0);
        row.createdAt = statement.date(1);
        row.updatedAt = statement.date(2);
        // A source kind that does not parse falls back to codex.
        row.sourceKind = enumFromRaw<SourceKind>(statement.text(3)).value_or(SourceKind::codex);
        row.isHidden = statement.integer(4) != 0;
        if (needs & stableIDs) row.stableID = addText(statement.text(5));
        if (needs & installationIDs) row.installationID = addText(statement.text(6));
        // A NULL project path leaves the row's handle at 0, which projectPath and
        // normalizedProjectPath read as none.
        if ((needs & projectPaths) && !statement.isNull(7)) {
            // Projects are few: each distinct path is kept once.
            std::string_view path = statement.text(7);
            auto found = projectHandles_.find(path);
            if (found == projectHandles_.end())
                found = projectHandles_.emplace(std::string(path), addText(path)).first;
            row.projectPath = found->second;
        }
        rows_.push_back(row);
    }
    // The index exists only when stable ids were read. If two rows share an id, emplace keeps the
    // first row's index.
    if (needs & stableIDs) {
        indexByID_.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) indexByID_.emplace(stableID(rows_[i]), i);
    }
}

void ConversationScope::select(LibraryReader& reader, const AnalyticsFilters& filters) {
    // Project filters are normalized before they are canonicalized. A path that does not normalize
    // is dropped, and if every path is dropped, no project filter applies.
    CanonicalSet installations = canonicalSet(filters.installationIDs);
    CanonicalSet conversations = canonicalSet(filters.conversationIDs);
    CanonicalSet projects;
    for (const std::string& path : filters.projectPaths) {
        if (auto normalized = ConversationProjectGrouping::normalizedProjectPath(path)) {
            projects.insert(QueryOrderings::canonicalKey(*normalized));
        }
    }
    for (ConversationRow& row : rows_) {
        // An empty filter set restricts nothing. A row with no normalizable project path is
        // compared as the empty string.
        row.matches = (filters.includeHidden || !row.isHidden) &&
                      (filters.sourceKinds.empty() || filters.sourceKinds.count(row.sourceKind)) &&
                      (installations.empty() || contains(installations, installationID(row))) &&
                      (conversations.empty() || contains(conversations, stableID(row))) &&
                      (projects.empty() || contains(projects, normalizedProjectPath(row).value_or("")));
    }
    // matching_ lists row indices in row order.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].matches) matching_.push_back(i);
    }

    // Name filters: a conversation passes when one of its facts of the type has a listed name.
    // Hidden conversations have no facts in any query, so they never pass.
    for (AnalyticsFactType type :
         {AnalyticsFactType::model, AnalyticsFactType::tool, AnalyticsFactType::skill}) {
        // Each listed type narrows matching_ further, so the name filters combine with AND.
        CanonicalSet names = canonicalSet(nameFilter(filters, type));
        if (names.empty()) continue;
        std::vector<bool> passes(rows_.size(), false);
        // `passes` is indexed by row index. readFactNames reports only facts of conversations that
        // still match, so a later type reads fewer facts.
        readFactNames(reader, *this, type, [&](std::size_t conversation, std::string_view name) {
            if (contains(names, name)) passes[conversation] = true;
        });
        std::vector<std::size_t> kept;
        for (std::size_t index : matching_) {
            if (passes[index]) {
                kept.push_back(index);
            } else {
                // The row flag is kept in step with matching_, so matchingIndex also rejects rows
                // that a name filter removed.
                rows_[index].matches = false;
            }
        }
        matching_ = std::move(kept);
    }
}

// Returns -1 both for an unknown id and for a known row that does not match.
std::ptrdiff_t ConversationScope::matchingIndex(std::string_view stableID) const {
    auto found = indexByID_.find(stableID);
    if (found == indexByID_.end() || !rows_[found->second].matches) return -1;
    return static_cast<std::ptrdiff_t>(found->second);
}

// The result is cached per project handle. Rows without a path get a reference to a shared empty
// optional.
const std::optional<std::string>& ConversationScope::normalizedProjectPath(const ConversationRow& row) const {
    static const std::optional<std::string> none;
    if (row.projectPath == 0) return none;
    auto found = normalizedPaths_.find(row.projectPath);
    if (found == normalizedPaths_.end()) {
        std::optional<std::string> raw(std::string(text(row.projectPath)));
        found =
            normalizedPaths_.emplace(row.projectPath, ConversationProjectGrouping::normalizedProjectPath(raw))
                .first;
    }
    return found->second;
}

// A row with no path, or with one that does not normalize, falls under "unassigned".
std::string ConversationScope::projectKey(const ConversationRow& row) const {
    return normalizedProjectPath(row).value_or("unassigned");
}

// Built once, on first call. Only matching rows get a meaningful rank, and every other row holds
// 0. For example, if rows 2 and 5 match with ids "b" and "a", then ranks_[5] is 0, ranks_[2] is 1,
// and all other entries are 0.
const std::vector<std::uint32_t>& ConversationScope::plainTextRanks() const {
    if (ranks_.empty() && !rows_.empty()) {
        std::vector<std::size_t> order = matching_;
        std::sort(order.begin(), order.end(), [&](std::size_t lhs, std::size_t rhs) {
            return QueryOrderings::plainTextLess(stableID(rows_[lhs]), stableID(rows_[rhs]));
        });
        ranks_.assign(rows_.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i) ranks_[order[i]] = static_cast<std::uint32_t>(i);
    }
    return ranks_;
}

LibraryReader::Statement ConversationScope::messages(LibraryReader& reader, std::string_view columns) const {
    std::string sql = "SELECT conversation_id, " + std::string(columns) + " FROM messages";
    // The id list is sent only when fewer than a quarter of the rows match. With 100 rows, 20
    // matches (80 < 100) filter in SQL, while 30 matches (120 ≥ 100) scan every message and leave
    // filtering to forEachMessage.
    bool lookUp = matching_.size() * 4 < rows_.size();
    if (lookUp) sql += " WHERE conversation_id IN (SELECT value FROM json_each(?))";
    LibraryReader::Statement statement = reader.prepare(sql);
    if (lookUp) {
        std::vector<std::string_view> ids;
        ids.reserve(matching_.size());
        for (std::size_t index : matching_) ids.push_back(stableID(rows_[index]));
        // All matching stable ids are bound as one JSON array, which json_each expands in the
        // query.
        statement.bind(1, LibraryReader::jsonArray(ids));
    }
    return statement;
}

void ConversationScope::forEachMessage(
    LibraryReader& reader, std::string_view columns,
    const std::function<void(const LibraryReader::Statement&, std::size_t)>& visit) const {
    // With nothing matching, no statement is prepared.
    if (matching_.empty()) return;
    LibraryReader::Statement statement = messages(reader, columns);
    // Rows mostly come grouped by conversation, so the last lookup is remembered.
    std::string last;
    std::ptrdiff_t index = -1;
    while (statement.step()) {
        std::string_view id = statement.text(0);
        if (id != last) {
            last.assign(id);
            index = matchingIndex(id);
        }
        // Messages of conversations that are unknown or not matching are skipped here, which
        // matters when the query was not filtered by id.
        if (index >= 0) visit(statement, static_cast<std::size_t>(index));
    }
}

}  // namespace tolva
