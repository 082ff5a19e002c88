#include "LibraryQueries/Internal/LibraryUsageInventory.h"

#include <array>
#include <set>
#include <string>
#include <vector>

#include "LibraryQueries/Internal/ConversationScope.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/UsageInventory.h"
#include "Persistence/LibraryRows.h"

namespace tolva::LibraryUsageInventory {
namespace {

constexpr std::string_view kFactColumns =
    "SELECT conversation_id, fact_type, name, observed_at FROM analytics_facts";

// Adds the named facts among the statement's rows that belong to a selected conversation and fall
// in the window. A stored type that names no fact type reads as a tool, as in every query.
void tallyRows(SQLiteStatement& statement, const ConversationScope& scope, const AnalyticsFilters& filters,
               UsageTally& tally) {
    ConversationLookup lookup(scope);
    while (statement.step()) {
        const AnalyticsFactType type = LibraryRows::storedCase<AnalyticsFactType>(statement.text(1));
        if (!UsageTally::tallies(type)) continue;
        const std::ptrdiff_t conversation = lookup(statement.text(0));
        if (conversation < 0) continue;
        const Date observedAt = LibraryRows::requiredDate(statement, 3);
        if (!inWindow(observedAt, filters)) continue;
        tally.add(type, statement.text(2), static_cast<UsageTally::ConversationNumber>(conversation),
                  observedAt);
    }
}

// The named facts of the selected conversations within the window. A small selection is looked up
// through the facts' conversation index; otherwise the table is read once, in parts at once, whose
// tallies are merged in rowid order so that conversation runs stay as read.
UsageTally tallyFacts(SQLiteConnection& library, const ConversationScope& scope,
                      const AnalyticsFilters& filters) {
    UsageTally tally;
    if (scope.matching().empty()) return tally;
    if (scope.matching().size() * 4 < scope.rows().size()) {
        std::vector<std::string_view> ids;
        ids.reserve(scope.matching().size());
        for (std::size_t index : scope.matching()) ids.push_back(scope.stableID(scope.rows()[index]));
        SQLiteStatement statement = library.prepare(
            std::string(kFactColumns) + " WHERE conversation_id IN (SELECT value FROM json_each(?))");
        statement.bind(1, SQLiteValue::textArray(ids));
        tallyRows(statement, scope, filters, tally);
        return tally;
    }
    std::array<UsageTally, kMaximumParts> parts;
    const std::size_t used = readInParts(
        library, "analytics_facts", [&](SQLiteConnection& part, const RowidRange& range, std::size_t index) {
            SQLiteStatement statement =
                part.prepare(std::string(kFactColumns) + " WHERE rowid BETWEEN ? AND ?");
            statement.bind(1, range.first).bind(2, range.last);
            tallyRows(statement, scope, filters, parts[index]);
        });
    for (std::size_t part = 0; part < used; ++part) tally.merge(std::move(parts[part]));
    return tally;
}

std::vector<ConversationLink> linksTouching(SQLiteConnection& library, const ConversationScope& scope) {
    std::vector<ConversationLink> links;
    if (scope.matching().empty()) return links;
    SQLiteStatement statement = library.prepare(
        "SELECT source_conversation_id, linked_conversation_id, connector_kind, created_at "
        "FROM conversation_links ORDER BY created_at DESC");
    const LibraryRows::Decoder<ConversationLink> decode(statement);
    while (statement.step()) {
        if (scope.matchingIndex(statement.text(0)) >= 0 || scope.matchingIndex(statement.text(1)) >= 0) {
            links.push_back(decode());
        }
    }
    return links;
}

std::set<std::string> projectFolders(const ConversationScope& scope) {
    std::set<std::string> folders;
    for (std::size_t index : scope.matching()) {
        if (const auto& path = scope.normalizedProjectPath(scope.rows()[index])) folders.insert(*path);
    }
    return folders;
}

}  // namespace

TolvaQueryResult analyzeUsage(SQLiteConnection& library, const AnalyticsFilters& filters,
                              const std::filesystem::path& homeDirectory) {
    const ConversationScope scope(library, filters,
                                  ConversationScope::stableIDs | ConversationScope::projectPaths);
    const UsageTally tally = tallyFacts(library, scope, filters);
    const std::vector<ConversationLink> links = linksTouching(library, scope);
    return {UsageInventory::data(tally, links, homeDirectory, projectFolders(scope)), {}};
}

}  // namespace tolva::LibraryUsageInventory
