#pragma once
// The usage inventory (`tolva analyze usage`): for skills, commands, hooks, MCP servers, plugins,
// connectors and tools, the names the selected conversations used and, for all but tools, what
// lies on disk unused. Building it scans the disk (CapabilityScanner) once per category; it never
// fails and never warns.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "LibraryQueries/CapabilityScanner.h"
#include "LibraryQueries/JSONValue.h"
#include "LibraryQueries/UsageObservations.h"

namespace tolva {

// One category's result.
struct UsageSection {
    JSONValue::Object summary;  // "used_count", and but for tools "unused_count", "total_available"
    JSONValue::Array used;      // by conversation count, then name
    JSONValue::Array unused;    // by name

    // {"summary": …, "used": […], "unused": […]}.
    JSONValue jsonValue() const;
};

namespace UsageInventory {

// The identifier under which a used name is looked up among the available items' aliases.
using UsedNameIdentifier = std::string (*)(std::string_view);

// Used rows ({"name", "conversation_count", "status": "used"}, with "last_used" when known and
// "source" of the first available item holding the name's identifier as an alias), and unused
// rows ({"name", "source", "status": "unused"}) for the available items none of whose aliases a
// used name has. An alias shared by several items belongs to the first of them.
UsageSection buildUsageSection(const std::vector<UsedUsageObservation>& used,
                               const std::vector<DiscoveredUsageItem>& available,
                               UsedNameIdentifier identifier);
// Used rows only, without sources; its summary holds "used_count" alone.
UsageSection buildUsedOnlyUsageSection(const std::vector<UsedUsageObservation>& used);

// Every connector kind as an available item: source "tolva", aliases the identifiers of the
// kind's raw text and display name.
std::vector<DiscoveredUsageItem> connectorItems();

// The inventory's data: {"summary", "used_skills", "unused_skills" (the skills section's three
// parts), "entities": {one section per category}}. `tally` holds the facts of the selected
// conversations within the time window, `links` the hand-off links touching them; the disk is
// scanned under `homeDirectory` and in each of `projectPaths`.
JSONValue data(const UsageTally& tally, const std::vector<ConversationLink>& links,
               const std::filesystem::path& homeDirectory, const std::set<std::string>& projectPaths);

}  // namespace UsageInventory
}  // namespace tolva
