/*
 * The constructor reads the conversations table in parallel parts, fetching only the text columns
 * that the caller or the filters need. It packs every text into one buffer addressed by 1-based
 * handles, then marks the rows that pass the filters and lists their indices in matching_.
 * readRows must run before select, because select reads stable ids, handles and indexByID_ through
 * readFactNames. Model, tool and skill name filters narrow matching_ after the column filters.
 * forEachMessage then streams message rows for the matching conversations, either with one query
 * bound to their ids or by splitting the messages table into id ranges read on parallel
 * connections; normalised project paths are cached per handle on first use.
 */
#include "LibraryQueries/Internal/ConversationScope.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "AppCore/ConversationProjectGrouping.h"
#include "LibraryQueries/Internal/FactReads.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "Persistence/LibraryRows.h"

namespace tolva {
namespace {

using CanonicalSet = std::set<std::string, std::less<>>;

// Every text is turned into its canonical key so lookups compare canonical forms; texts with the
// same key collapse into one.
CanonicalSet canonicalSet(const std::set<std::string>& texts) {
    CanonicalSet keys;
    for (const std::string& text : texts) keys.insert(QueryOrderings::canonicalKey(text));
    return keys;
}

// ASCII text is looked up as it stands, without computing a canonical key; any other text is
// canonicalised first.
bool contains(const CanonicalSet& keys, std::string_view text) {
    if (QueryOrderings::isASCII(text)) return keys.find(text) != keys.end();
    return keys.find(QueryOrderings::canonicalKey(text)) != keys.end();
}

// Any fact type other than model or tool reads the skills filter.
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

// Conversation and name filters both need stable ids, and indexByID_ is built only when stable ids
// are read.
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

// Both bounds are inclusive; an absent bound sets no limit.
bool inWindow(Date date, const AnalyticsFilters& filters) {
    if (filters.since && date < *filters.since) return false;
    if (filters.until && date > *filters.until) return false;
    return true;
}

ConversationScope::ConversationScope(SQLiteConnection& library, const AnalyticsFilters& filters,
                                     unsigned needs) {
    // The columns read are the caller's needs joined with the filters' own needs.
    readRows(library, filters.includeHidden, needs | filterNeeds(filters));
    select(library, filters);
}

std::string_view ConversationScope::text(std::uint32_t handle) const {
    // Handle 0 means no text and gives an empty view; handle n is spans_[n-1].
    if (handle == 0) return {};
    auto [offset, length] = spans_[handle - 1];
    return std::string_view(texts_).substr(offset, length);
}

// Tells a missing path (handle 0) apart from a stored empty one.
std::optional<std::string_view> ConversationScope::projectPath(const ConversationRow& row) const {
    if (row.projectPath == 0) return std::nullopt;
    return text(row.projectPath);
}

namespace {

// What one part of the conversations table gives: rows whose text handles count from 1 within
// the part, and the part's texts.
struct RowsPart {
    std::vector<ConversationRow> rows;
    std::string texts;
    // Offset and length in texts for each handle, in handle order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    // Each distinct project path in this part, mapped to its handle, so repeated paths share one
    // text.
    std::map<std::string, std::uint32_t, std::less<>> projects;

    // Returns the new span count as the handle: the first text added gets 1.
    std::uint32_t add(std::string_view text) {
        spans.emplace_back(static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size()));
        texts.append(text);
        return static_cast<std::uint32_t>(spans.size());
    }
};

// Conversations are few next to messages and facts, yet reading them is most of a list query.
constexpr std::int64_t kConversationsPerPart = 25000;
// Enough room for most stable ids ("<source>:<uuid>").
constexpr std::size_t kTypicalIDLength = 48;

}  // namespace

// Columns not needed are selected as NULL so that indices 5 to 7 stay fixed. With includeHidden
// false, hidden rows are left out in SQL.
void ConversationScope::readRows(SQLiteConnection& library, bool includeHidden, unsigned needs) {
    std::string sql = "SELECT rowid, created_at, updated_at, source_kind, is_hidden <> 0";
    sql += needs & stableIDs ? ", stable_id" : ", NULL";
    sql += needs & installationIDs ? ", installation_id" : ", NULL";
    sql += needs & projectPaths ? ", project_path" : ", NULL";
    sql += " FROM conversations WHERE rowid BETWEEN ? AND ?";
    if (!includeHidden) sql += " AND is_hidden = 0";
    // Sized for the most parts readInParts can use; each part writes only its own slot, so parts
    // need no lock.
    std::vector<RowsPart> parts(kMaximumParts);
    auto readPart = [&](SQLiteConnection& partLibrary, const RowidRange& range, std::size_t index) {
        RowsPart& part = parts[index];
        // Growing the vectors row by row would copy them and touch fresh memory over and over.
        auto span = static_cast<std::size_t>(std::max<std::int64_t>(0, range.last - range.first + 1));
        part.rows.reserve(span);
        if (needs & stableIDs) {
            part.spans.reserve(span);
            part.texts.reserve(span * kTypicalIDLength);
        }
        SQLiteStatement statement = partLibrary.prepare(sql);
        statement.bind(1, range.first).bind(2, range.last);
        while (statement.step()) {
            ConversationRow row;
            row.rowid = statement.integer(0);
            row.createdAt = LibraryRows::requiredDate(statement, 1);
            row.updatedAt = LibraryRows::requiredDate(statement, 2);
            row.sourceKind = LibraryRows::storedCase<SourceKind>(statement.text(3));
            row.isHidden = statement.integer(4) != 0;
            if (needs & stableIDs) row.stableID = part.add(statement.text(5));
            if (needs & installationIDs) row.installationID = part.add(statement.text(6));
            if ((needs & projectPaths) && !statement.isNull(7)) {
                // Projects are few: each distinct path is kept once.
                std::string_view path = statement.text(7);
                auto found = part.projects.find(path);
                if (found == part.projects.end())
                    found = part.projects.emplace(std::string(path), part.add(path)).first;
                row.projectPath = found->second;
            }
            part.rows.push_back(row);
        }
    };
    // Returns how many part slots were filled.
    std::size_t used = readInParts(library, "conversations", readPart, kConversationsPerPart);

    std::size_t total = 0, texts = 0;
    for (std::size_t index = 0; index < used; ++index) {
        total += parts[index].rows.size();
        texts += parts[index].texts.size();
    }
    rows_.reserve(total);
    texts_.reserve(texts);
    for (std::size_t index = 0; index < used; ++index) {
        RowsPart& part = parts[index];
        // Each part's handles count from 1 within the part. Adding base, the span count before the
        // part, makes them global: when earlier parts hold 3 texts, handle 2 becomes 5. Offsets
        // shift by the buffer size in the same way.
        auto base = static_cast<std::uint32_t>(spans_.size());
        auto offset = static_cast<std::uint32_t>(texts_.size());
        texts_ += part.texts;
        for (const auto& [start, length] : part.spans) spans_.emplace_back(start + offset, length);
        for (ConversationRow row : part.rows) {
            for (std::uint32_t* handle : {&row.stableID, &row.installationID, &row.projectPath}) {
                // Handle 0 stays 0 so absent texts remain absent.
                if (*handle != 0) *handle += base;
            }
            rows_.push_back(row);
        }
    }
    // Built only when stable ids were read; matchingIndex and the message lookup depend on it.
    if (needs & stableIDs) {
        indexByID_.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) indexByID_.emplace(stableID(rows_[i]), i);
    }
}

void ConversationScope::select(SQLiteConnection& library, const AnalyticsFilters& filters) {
    CanonicalSet installations = canonicalSet(filters.installationIDs);
    CanonicalSet conversations = canonicalSet(filters.conversationIDs);
    CanonicalSet projects;
    for (const std::string& path : filters.projectPaths) {
        // Filter paths are normalised the same way as the rows' paths. A path that does not
        // normalise is dropped, and if all are dropped the project filter does not restrict.
        if (auto normalized = ConversationProjectGrouping::normalizedProjectPath(path)) {
            projects.insert(QueryOrderings::canonicalKey(*normalized));
        }
    }
    for (ConversationRow& row : rows_) {
        row.matches = (filters.includeHidden || !row.isHidden) &&
                      (filters.sourceKinds.empty() || filters.sourceKinds.count(row.sourceKind)) &&
                      (installations.empty() || contains(installations, installationID(row))) &&
                      (conversations.empty() || contains(conversations, stableID(row))) &&
                      (projects.empty() || contains(projects, normalizedProjectPath(row).value_or("")));
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // matching_ keeps row order.
        if (rows_[i].matches) matching_.push_back(i);
    }

    // Name filters: a conversation passes when one of its facts of the type has a listed name
    // (a hidden one too, when the filters include hidden conversations).
    for (AnalyticsFactType type :
         {AnalyticsFactType::model, AnalyticsFactType::tool, AnalyticsFactType::skill}) {
        // Each non-empty name filter narrows the previous result, so a conversation must pass all
        // of them.
        CanonicalSet names = canonicalSet(nameFilter(filters, type));
        if (names.empty()) continue;
        // Indexed by row; readFactNames reports each fact's conversation by its row index.
        std::vector<bool> passes(rows_.size(), false);
        readFactNames(library, *this, type, [&](std::size_t conversation, std::string_view name) {
            if (contains(names, name)) passes[conversation] = true;
        });
        std::vector<std::size_t> kept;
        for (std::size_t index : matching_) {
            if (passes[index]) {
                kept.push_back(index);
            } else {
                rows_[index].matches = false;
            }
        }
        matching_ = std::move(kept);
    }
}

// Gives -1 for an unknown id or a row that does not match; it needs stable ids to have been read.
std::ptrdiff_t ConversationScope::matchingIndex(std::string_view stableID) const {
    auto found = indexByID_.find(stableID);
    if (found == indexByID_.end() || !rows_[found->second].matches) return -1;
    return static_cast<std::ptrdiff_t>(found->second);
}

// The cache is keyed by handle, and handles are shared per part, so each distinct path is
// normalised about once. Handle 0 returns a static empty optional by reference.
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

std::string ConversationScope::projectKey(const ConversationRow& row) const {
    // "unassigned" covers both a missing path and one that does not normalise.
    return normalizedProjectPath(row).value_or("unassigned");
}

// True when fewer than a quarter of the rows match: with 100 rows, 24 matches gives 96 < 100 and
// uses the id list, while 25 gives 100 < 100 and scans the table.
bool ConversationScope::looksUpMessages() const { return matching_.size() * 4 < rows_.size(); }

SQLiteStatement ConversationScope::messages(SQLiteConnection& library, std::string_view columns) const {
    std::string sql = "SELECT conversation_id, " + std::string(columns) + " FROM messages";
    // The matching ids are bound below as one array and expanded by json_each; otherwise the whole
    // messages table is read and filtered in memory.
    if (looksUpMessages()) sql += " WHERE conversation_id IN (SELECT value FROM json_each(?))";
    SQLiteStatement statement = library.prepare(sql);
    if (looksUpMessages()) {
        std::vector<std::string_view> ids;
        ids.reserve(matching_.size());
        for (std::size_t index : matching_) ids.push_back(stableID(rows_[index]));
        statement.bind(1, SQLiteValue::textArray(ids));
    }
    return statement;
}

void ConversationScope::forEachMessage(
    SQLiteConnection& library, std::string_view columns,
    const std::function<void(const SQLiteStatement&, std::size_t, std::size_t)>& visit) const {
    if (matching_.empty()) return;
    // The lookup gives -1 for ids of conversations that do not match, so unfiltered scans skip
    // those messages here.
    auto scan = [&](SQLiteStatement& statement, std::size_t part) {
        ConversationLookup lookup(*this);
        while (statement.step()) {
            std::ptrdiff_t index = lookup(statement.text(0));
            if (index >= 0) visit(statement, static_cast<std::size_t>(index), part);
        }
    };
    // The part count follows the number of matching conversations, not the number of messages.
    std::size_t parts = partsFor(static_cast<std::int64_t>(matching_.size()), kConversationsPerPart);
    if (looksUpMessages() || parts == 1) {
        SQLiteStatement statement = messages(library, columns);
        scan(statement, 0);
        return;
    }
    // Part i reads the conversation ids from bounds[i-1] (inclusive) to bounds[i] (exclusive), in
    // the byte order of the messages' conversation index.
    std::vector<std::string_view> ids;
    ids.reserve(matching_.size());
    for (std::size_t index : matching_) ids.push_back(stableID(rows_[index]));
    // Sorted in byte order so that the bounds split the id index into ordered ranges.
    std::sort(ids.begin(), ids.end());
    std::vector<std::string_view> bounds;
    // With 10 ids and 3 parts, the bounds are ids[3] and ids[6]: part 0 reads below ids[3], part 1
    // reads from ids[3] up to ids[6], and part 2 reads from ids[6] on.
    for (std::size_t i = 1; i < parts; ++i) bounds.push_back(ids[ids.size() * i / parts]);
    std::string select = "SELECT conversation_id, " + std::string(columns) + " FROM messages WHERE ";
    runInParts(library, parts, [&](SQLiteConnection& partLibrary, std::size_t part) {
        bool first = part == 0, last = part + 1 == parts;
        std::string sql = select + (first  ? "conversation_id < ?1"
                                    : last ? "conversation_id >= ?2"
                                           : "conversation_id >= ?2 AND conversation_id < ?1");
        SQLiteStatement statement = partLibrary.prepare(sql);
        // ?1 is this part's upper bound and ?2 the previous part's, so the first part binds only
        // ?1 and the last only ?2.
        if (!last) statement.bind(1, bounds[part]);
        if (!first) statement.bind(2, bounds[part - 1]);
        scan(statement, part);
    });
}

}  // namespace tolva
