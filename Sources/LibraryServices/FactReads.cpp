/*
 * Reads analytics facts of one type for the conversations a ConversationScope matches, scanning
 * the facts table in rowid ranges through readInParts, and builds per-conversation sets of
 * interned names. readFacts drops facts of non-matching or hidden conversations before it calls
 * `visit` with the part index. readFactNames buffers names per part and replays them after the
 * scan, in part order. NameTable folds canonically equivalent names into one id shown in its
 * smallest stored form, and factValues uses it to give each conversation a sorted, distinct list
 * of name ids.
 */
#include "LibraryServices/FactReads.h"

#include <algorithm>
#include <numeric>

#include "LibraryServices/ParallelScan.h"
#include "LibraryServices/QueryOrderings.h"

namespace tolva {
namespace {

// Facts per conversation are some tens; the guess only decides how many parts are worth it.
constexpr std::size_t kFactsPerConversationGuess = 5;

struct NamedFacts {
    // The names of a part are appended to one string, and each fact keeps its conversation index
    // and the offset and length of its name in that string.
    std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> facts;  // conversation, span
    std::string texts;
};

}  // namespace

// This uses the same estimate that readFacts passes to readInParts, so the per-part buffers line
// up with the part indices that readFacts reports.
std::size_t factPartCount(const ConversationScope& scope) {
    return partCount(scope.rows().size() * kFactsPerConversationGuess);
}

std::size_t readFacts(
    LibraryReader& reader, const ConversationScope& scope, AnalyticsFactType type, std::string_view columns,
    const std::function<void(const LibraryReader::Statement&, std::size_t, std::size_t)>& visit) {
    // With no matching conversation, no part is read and 0 is returned.
    if (scope.matching().empty()) return 0;
    std::string sql = "SELECT conversation_id, " + std::string(columns) +
                      " FROM analytics_facts WHERE fact_type = ? AND rowid BETWEEN ? AND ?";
    return readInParts(
        reader, "analytics_facts", scope.rows().size() * kFactsPerConversationGuess,
        [&](LibraryReader& part, const RowidRange& range, std::size_t index) {
            // Each part prepares its own statement on the reader it is handed.
            LibraryReader::Statement statement = part.prepare(sql);
            statement.bind(1, rawValue(type)).bind(2, range.first).bind(3, range.last);
            while (statement.step()) {
                std::ptrdiff_t conversation = scope.matchingIndex(statement.text(0));
                // Facts of unknown, non-matching or hidden conversations are skipped.
                if (conversation < 0 || scope.rows()[static_cast<std::size_t>(conversation)].isHidden) {
                    continue;
                }
                visit(statement, static_cast<std::size_t>(conversation), index);
            }
        });
}

void readFactNames(LibraryReader& reader, const ConversationScope& scope, AnalyticsFactType type,
                   const std::function<void(std::size_t, std::string_view)>& visit) {
    std::vector<NamedFacts> parts(factPartCount(scope));
    std::size_t used =
        readFacts(reader, scope, type, "name",
                  [&](const LibraryReader::Statement& row, std::size_t conversation, std::size_t part) {
                      NamedFacts& named = parts[part];
                      std::string_view name = row.text(1);
                      named.facts.push_back({conversation, {named.texts.size(), name.size()}});
                      named.texts.append(name);
                  });
    // Only the parts that were read are replayed, in part order and then in read order within each
    // part.
    for (std::size_t part = 0; part < used; ++part) {
        std::string_view texts = parts[part].texts;
        for (const auto& [conversation, span] : parts[part].facts)
            visit(conversation, texts.substr(span.first, span.second));
    }
}

std::uint32_t NameTable::intern(std::string_view name) {
    // An ASCII name is its own key; any other name is keyed by its canonical form.
    std::string canonical =
        QueryOrderings::isASCII(name) ? std::string() : QueryOrderings::canonicalKey(name);
    std::string_view key = canonical.empty() ? name : std::string_view(canonical);
    auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        std::string& shown = names_[found->second];
        // When equivalent forms meet, the byte-wise smallest one is shown, so the shown name does
        // not depend on which form was read first.
        if (name < std::string_view(shown)) shown = std::string(name);
        return found->second;
    }
    auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    keys_.emplace_back(key);
    byKey_.emplace(std::string(key), id);
    return id;
}

// Each id gets its position in canonical-key order, so ranks[id] can sort ids without comparing
// strings.
std::vector<std::uint32_t> NameTable::plainTextRanks() const {
    std::vector<std::uint32_t> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    // Canonical keys: their byte order is the code-point order.
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t lhs, std::uint32_t rhs) { return keys_[lhs] < keys_[rhs]; });
    std::vector<std::uint32_t> ranks(keys_.size());
    for (std::size_t i = 0; i < order.size(); ++i) ranks[order[i]] = static_cast<std::uint32_t>(i);
    return ranks;
}

ConversationValues factValues(LibraryReader& reader, const ConversationScope& scope, AnalyticsFactType type) {
    ConversationValues values;
    values.byConversation.resize(scope.rows().size());
    readFactNames(reader, scope, type, [&](std::size_t conversation, std::string_view name) {
        values.byConversation[conversation].push_back(values.names.intern(name));
    });
    std::vector<std::uint32_t> ranks = values.names.plainTextRanks();
    // Ranks form a permutation of the ids, so sorting by rank puts repeats of one id next to each
    // other, and unique removes them.
    for (std::vector<std::uint32_t>& ids : values.byConversation) {
        std::sort(ids.begin(), ids.end(),
                  [&](std::uint32_t lhs, std::uint32_t rhs) { return ranks[lhs] < ranks[rhs]; });
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return values;
}

}  // namespace tolva
