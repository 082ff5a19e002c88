/*
 * Reads the analytics facts of one or several types for the conversations a scope selected,
 * cutting the table's rowid range into parts through readInParts and passing each kept row to a
 * visitor with its conversation's row index and part. Fact names are buffered per part in
 * PartNames and then interned, part by part, into a NameTable that merges canonically equal names.
 * ConversationValues turns the (row, name id) pairs into a compact per-row list, deduplicated and
 * ordered by the names' plain-text rank. factValues chains these steps: factNames first, then
 * values over every scope row.
 */
#include "LibraryQueries/Internal/FactReads.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "LibraryQueries/Internal/QueryOrderings.h"

namespace tolva {
namespace {

// The stored facts whose type names no fact type (which read as tool facts): the ranges of
// type texts around the known ones, so that the type index finds them (there are none unless
// something other than an import wrote the row).
std::string unknownTypeCondition() {
    // The known type texts are copied and sorted so that the gaps between neighbours can be
    // written as ranges the type index can serve; for sorted texts "a" and "b" the result is
    // "fact_type < 'a' OR (fact_type > 'a' AND fact_type < 'b') OR fact_type > 'b'".
    std::vector<std::string_view> known(EnumText<AnalyticsFactType>::raw.begin(),
                                        EnumText<AnalyticsFactType>::raw.end());
    std::sort(known.begin(), known.end());
    std::string condition = "fact_type < '" + std::string(known.front()) + "'";
    for (std::size_t i = 1; i < known.size(); ++i) {
        condition += " OR (fact_type > '" + std::string(known[i - 1]) + "' AND fact_type < '" +
                     std::string(known[i]) + "')";
    }
    return condition + " OR fact_type > '" + std::string(known.back()) + "'";
}

// Facts count for the selected conversations only; a hidden conversation is among them only when
// the filters include hidden ones, and then its facts count as any other's.
void visitFacts(SQLiteStatement& statement, const ConversationScope& scope, std::size_t part,
                const std::function<void(const SQLiteStatement&, std::size_t, std::size_t)>& visit) {
    ConversationLookup lookup(scope);
    while (statement.step()) {
        // The lookup caches the last stable id, so consecutive rows of one conversation cost one
        // matchingIndex call; -1 means the conversation was not selected and the row is skipped.
        std::ptrdiff_t conversation = lookup(statement.text(0));
        if (conversation >= 0) visit(statement, static_cast<std::size_t>(conversation), part);
    }
}

}  // namespace

std::size_t readFacts(SQLiteConnection& library, const ConversationScope& scope, AnalyticsFactType type,
                      std::string_view columns,
                      const std::function<void(const SQLiteStatement&, std::size_t, std::size_t)>& visit) {
    // With nothing selected, no part is read and 0 parts are reported.
    if (scope.matching().empty()) return 0;
    std::string select = "SELECT conversation_id, " + std::string(columns) + " FROM analytics_facts WHERE ";
    std::size_t parts = readInParts(
        library, "analytics_facts", [&](SQLiteConnection& part, const RowidRange& range, std::size_t index) {
            // Each part reads only its own rowid range of the requested type.
            SQLiteStatement statement = part.prepare(select + "fact_type = ? AND rowid BETWEEN ? AND ?");
            statement.bind(1, rawValue(type)).bind(2, range.first).bind(3, range.last);
            visitFacts(statement, scope, index, visit);
        });
    // Rows whose type text matches no known type are reported as tool facts; they are read in one
    // extra statement on the caller's connection after every part has finished, and are passed as
    // part 0.
    if (type == AnalyticsFactType::tool) {
        SQLiteStatement unknown = library.prepare(select + unknownTypeCondition());
        visitFacts(unknown, scope, 0, visit);  // the parts are done, so part 0's state is free
    }
    return parts;
}

std::size_t readFacts(
    SQLiteConnection& library, const ConversationScope& scope, std::span<const AnalyticsFactType> types,
    std::string_view columns,
    const std::function<void(const SQLiteStatement&, std::size_t, std::size_t, std::size_t)>& visit) {
    if (scope.matching().empty()) return 0;
    // Facts of a type no fact type names read as tool facts.
    const auto tool = std::find(types.begin(), types.end(), AnalyticsFactType::tool);
    // Maps a stored type text to its position in `types`; with duplicate entries the first one
    // wins. An unknown text goes to the position of tool only when tool was requested, while a
    // known but unrequested type yields nullopt.
    auto which = [&](std::string_view stored) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < types.size(); ++i) {
            if (stored == rawValue(types[i])) return i;
        }
        if (tool == types.end()) return std::nullopt;
        const auto& known = EnumText<AnalyticsFactType>::raw;
        if (std::find(known.begin(), known.end(), stored) != known.end()) return std::nullopt;
        return static_cast<std::size_t>(tool - types.begin());
    };
    // There is no type filter here: one scan of every row, with fact_type appended last so that
    // its column is columnCount() - 1 whatever `columns` holds.
    std::string sql = "SELECT conversation_id, " + std::string(columns) +
                      ", fact_type FROM analytics_facts WHERE rowid BETWEEN ? AND ?";
    return readInParts(library, "analytics_facts",
                       [&](SQLiteConnection& part, const RowidRange& range, std::size_t index) {
                           SQLiteStatement statement = part.prepare(sql);
                           statement.bind(1, range.first).bind(2, range.last);
                           const int typeColumn = statement.columnCount() - 1;
                           // A separate lookup is made for each part, because a ConversationLookup
                           // is meant for one thread.
                           ConversationLookup lookup(scope);
                           while (statement.step()) {
                               std::optional<std::size_t> type = which(statement.text(typeColumn));
                               // The type is tested before the stable-id lookup, so unwanted rows
                               // never reach the lookup.
                               if (!type) continue;
                               std::ptrdiff_t conversation = lookup(statement.text(0));
                               if (conversation >= 0)
                                   visit(statement, static_cast<std::size_t>(conversation), index, *type);
                           }
                       });
}

void PartNames::add(std::size_t part, std::size_t conversation, std::string_view name) {
    // `part` must be below kMaximumParts. Names go into one buffer per part, each recorded as an
    // (offset, length) span; adding "ab" and then "cde" gives the spans {0,2} and {2,3}.
    Part& named = parts_[part];
    named.facts.push_back({conversation, {named.texts.size(), name.size()}});
    named.texts.append(name);
}

void PartNames::forEach(const std::function<void(std::size_t, std::string_view)>& visit) const {
    for (const Part& part : parts_) {
        // The views are taken only while reading, after all adds, because appending can reallocate
        // `texts`.
        std::string_view texts = part.texts;
        for (const auto& [conversation, span] : part.facts)
            visit(conversation, texts.substr(span.first, span.second));
    }
}

ConversationValues PartNames::values(std::size_t rowCount) const {
    ConversationValues values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    forEach([&](std::size_t conversation, std::string_view name) {
        // Interning follows forEach's order, so name ids depend on part order; the shown form does
        // not, since intern keeps the smallest one.
        pairs.emplace_back(static_cast<std::uint32_t>(conversation), values.names.intern(name));
    });
    values.assign(rowCount, std::move(pairs));
    return values;
}

namespace {

PartNames factNames(SQLiteConnection& library, const ConversationScope& scope, AnalyticsFactType type) {
    PartNames names;
    readFacts(library, scope, type, "name",
              [&](const SQLiteStatement& row, std::size_t conversation, std::size_t part) {
                  names.add(part, conversation, row.text(1));
              });
    return names;
}

}  // namespace

void readFactNames(SQLiteConnection& library, const ConversationScope& scope, AnalyticsFactType type,
                   const std::function<void(std::size_t, std::string_view)>& visit) {
    factNames(library, scope, type).forEach(visit);
}

std::uint32_t NameTable::intern(std::string_view name) {
    // An ASCII name is its own key; any other name is keyed by its canonical form, and if that
    // form comes back empty the name itself is used as the key.
    std::string canonical =
        QueryOrderings::isASCII(name) ? std::string() : QueryOrderings::canonicalKey(name);
    std::string_view key = canonical.empty() ? name : std::string_view(canonical);
    auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        std::string& shown = names_[found->second];
        // Among canonically equal names, the byte-smallest spelling is the one kept for display.
        if (name < std::string_view(shown)) shown = std::string(name);
        return found->second;
    }
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    keys_.emplace_back(key);
    // The transparent Hash and std::equal_to<> let the find above take a string_view without
    // building a string.
    byKey_.emplace(std::string(key), id);
    return id;
}

std::vector<std::uint32_t> NameTable::plainTextRanks() const {
    std::vector<std::uint32_t> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    // Canonical keys: their byte order is the code-point order.
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t lhs, std::uint32_t rhs) { return keys_[lhs] < keys_[rhs]; });
    std::vector<std::uint32_t> ranks(keys_.size());
    // This inverts the sort permutation: keys ["b","a","c"] give order [1,0,2] and therefore ranks
    // [1,0,2].
    for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i]] = static_cast<std::uint32_t>(i);
    return ranks;
}

void ConversationValues::assign(std::size_t rowCount,
                                std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
    std::vector<std::uint32_t> ranks = names.plainTextRanks();
    // Sorting by row and then by rank puts each row's ids in plain-text order and makes repeated
    // pairs adjacent, so that unique can drop them.
    std::sort(pairs.begin(), pairs.end(), [&](const auto& lhs, const auto& rhs) {
        if (lhs.first != rhs.first) return lhs.first < rhs.first;
        return ranks[lhs.second] < ranks[rhs.second];
    });
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // Each row's count is stored at offsets_[row+1] and then prefix-summed. With rowCount 3 and
    // pair rows 0, 0, 2, the counts [0,2,0,1] become [0,2,2,3]. Every row must be below rowCount.
    offsets_.assign(rowCount + 1, 0);
    ids_.clear();
    ids_.reserve(pairs.size());
    for (const auto& [row, id] : pairs) {
        ++offsets_[row + 1];
        ids_.push_back(id);
    }
    std::partial_sum(offsets_.begin(), offsets_.end(), offsets_.begin());
}

ConversationValues factValues(SQLiteConnection& library, const ConversationScope& scope,
                              AnalyticsFactType type) {
    // The row count is the size of all of rows(), not only of the matching ones, because the
    // conversation indexes point into rows().
    return factNames(library, scope, type).values(scope.rows().size());
}

}  // namespace tolva
