/*
 * Builds the retro report from conversation inputs in a single pass. For each conversation it
 * counts messages, files the normalised project path (or counts it as unassigned), and gathers the
 * distinct names of six fact types from the fact extractor. These names are folded into per-type
 * counters keyed by canonical identifier. The counters then become rows sorted by conversation
 * count, with ties broken by name.
 */
#include "AppCore/Internal/RetroSummaryBuilder.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/FactExtraction.h"
#include "Platform/UnicodeText.h"

namespace tolva::RetroSummaryBuilder {
namespace {

// Conversations per canonical key, and the first written form of each key.
struct FacetCounts {
    // Keyed by canonical identifier; the value is the number of conversations adding to that key.
    std::map<std::string, std::int64_t> counts;
    std::map<std::string, std::string> displayNames;

    // A conversation adds 1 for each distinct written form it holds of a key.
    void merge(const std::set<std::string>& names) {
        // The set already removes exact duplicates within a conversation. Two different spellings
        // that share one canonical key still add 2 for that conversation.
        for (const std::string& name : names) {
            std::string key = FactExtraction::canonicalIdentifier(name);
            // Names with an empty canonical form are not counted at all.
            if (key.empty()) continue;
            ++counts[key];
            // `try_emplace` keeps the first spelling seen for a key, so the displayed name follows
            // input order.
            displayNames.try_emplace(std::move(key), name);
        }
    }
};

// The position of each type here is the index `build` uses when it fills `models` through `mcps`;
// reordering this list swaps those report sections.
constexpr std::array<AnalyticsFactType, 6> kFacetTypes = {
    AnalyticsFactType::model,   AnalyticsFactType::tool, AnalyticsFactType::skill,
    AnalyticsFactType::command, AnalyticsFactType::hook, AnalyticsFactType::mcp};

// Higher count first; equal counts by the current locale's case-insensitive order.
template <class Row>
bool compareFacet(const Row& lhs, const Row& rhs) {
    if (lhs.conversationCount != rhs.conversationCount) return lhs.conversationCount > rhs.conversationCount;
    return text::localizedCaseInsensitiveLess(lhs.name, rhs.name);
}

template <class Row>
void sortRows(std::vector<Row>& rows) {
    // A stable sort, so rows equal under both keys keep their map order.
    std::stable_sort(rows.begin(), rows.end(), compareFacet<Row>);
}

std::vector<RetroFacetSummary> makeFacetSummaries(const FacetCounts& facet) {
    std::vector<RetroFacetSummary> rows;
    rows.reserve(facet.counts.size());
    for (const auto& [key, count] : facet.counts) {
        const auto display = facet.displayNames.find(key);
        rows.push_back({display == facet.displayNames.end() ? key : display->second, count});
    }
    sortRows(rows);
    return rows;
}

}  // namespace

// Trims the path and drops trailing slashes but keeps a lone root. For example, "  /repo/ " gives
// "/repo", "//" gives "/", and a blank path gives none.
std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    std::string key = text::trimmed(*path);
    if (key.empty()) return std::nullopt;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

RetroSummary build(const std::vector<RetroConversationInput>& inputs) {
    RetroSummary summary;
    std::map<std::string, std::int64_t> projectCounts;
    std::array<FacetCounts, kFacetTypes.size()> facets;

    for (const RetroConversationInput& input : inputs) {
        summary.messageCount += static_cast<std::int64_t>(input.messages.size());
        if (auto project = normalizedProjectPath(input.conversation.projectPath)) {
            ++projectCounts[*project];
        } else {
            ++summary.unassignedConversationCount;
        }

        // One set per facet type for this conversation, so a name repeated across facts counts
        // once.
        std::array<std::set<std::string>, kFacetTypes.size()> names;
        for (const AnalyticsFact& fact : AnalyticsFactExtractor::extractFacts(input)) {
            // Facts whose type is not among the six facet types are skipped.
            const auto facet = std::find(kFacetTypes.begin(), kFacetTypes.end(), fact.factType);
            if (facet != kFacetTypes.end()) names[facet - kFacetTypes.begin()].insert(fact.name);
        }
        for (std::size_t i = 0; i < facets.size(); ++i) facets[i].merge(names[i]);
    }

    for (const auto& [path, count] : projectCounts) summary.projects.push_back({path, count});
    sortRows(summary.projects);
    // Every input counts as a conversation, whether or not it has a project or any facts.
    summary.conversationCount = static_cast<std::int64_t>(inputs.size());
    summary.projectCount = static_cast<std::int64_t>(summary.projects.size());
    summary.models = makeFacetSummaries(facets[0]);
    summary.tools = makeFacetSummaries(facets[1]);
    summary.skills = makeFacetSummaries(facets[2]);
    summary.commands = makeFacetSummaries(facets[3]);
    summary.hooks = makeFacetSummaries(facets[4]);
    summary.mcps = makeFacetSummaries(facets[5]);
    return summary;
}

}  // namespace tolva::RetroSummaryBuilder
