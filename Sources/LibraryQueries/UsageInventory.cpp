#include "LibraryQueries/Internal/UsageInventory.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "AppCore/Kinds.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "LibraryQueries/TolvaDateCoding.h"

namespace tolva {

JSONValue UsageSection::jsonValue() const {
    return JSONValue::Object{{"summary", summary}, {"used", used}, {"unused", unused}};
}

namespace UsageInventory {
namespace {

namespace CS = CapabilityScanner;

JSONValue::Object usedRow(const UsedUsageObservation& observation) {
    JSONValue::Object row = {
        {"name", observation.name},
        {"conversation_count", observation.conversationCount},
        {"status", "used"},
    };
    if (observation.lastUsed) row.emplace("last_used", TolvaDateCoding::string(*observation.lastUsed));
    return row;
}

void sortUsedRows(JSONValue::Array& rows) {
    std::stable_sort(rows.begin(), rows.end(), QueryOrderings::sortNamedObjectsByValueThenName);
}

JSONValue::Object summary(std::size_t used, std::size_t unused, std::size_t available) {
    return {{"used_count", used}, {"unused_count", unused}, {"total_available", available}};
}

}  // namespace

UsageSection buildUsageSection(const std::vector<UsedUsageObservation>& used,
                               const std::vector<DiscoveredUsageItem>& available,
                               UsedNameIdentifier identifier) {
    std::unordered_map<std::string_view, const DiscoveredUsageItem*> itemByAlias;
    for (const DiscoveredUsageItem& item : available) {
        for (const std::string& alias : item.aliases) itemByAlias.try_emplace(alias, &item);
    }

    UsageSection section;
    std::unordered_set<std::string> usedIdentifiers;
    for (const UsedUsageObservation& observation : used) {
        JSONValue::Object row = usedRow(observation);
        std::string id = identifier(observation.name);
        if (const auto found = itemByAlias.find(id); found != itemByAlias.end()) {
            row.emplace("source", found->second->source);
        }
        usedIdentifiers.insert(std::move(id));
        section.used.emplace_back(std::move(row));
    }
    sortUsedRows(section.used);

    for (const DiscoveredUsageItem& item : available) {
        const bool isUsed =
            std::any_of(item.aliases.begin(), item.aliases.end(),
                        [&](const std::string& alias) { return usedIdentifiers.count(alias) > 0; });
        if (isUsed) continue;
        section.unused.emplace_back(
            JSONValue::Object{{"name", item.displayName}, {"source", item.source}, {"status", "unused"}});
    }
    std::stable_sort(section.unused.begin(), section.unused.end(),
                     QueryOrderings::sortNamedObjectsAlphabetically);

    section.summary = summary(used.size(), section.unused.size(), available.size());
    return section;
}

UsageSection buildUsedOnlyUsageSection(const std::vector<UsedUsageObservation>& used) {
    UsageSection section;
    for (const UsedUsageObservation& observation : used) section.used.emplace_back(usedRow(observation));
    sortUsedRows(section.used);
    section.summary = {{"used_count", used.size()}};
    return section;
}

std::vector<DiscoveredUsageItem> connectorItems() {
    std::vector<DiscoveredUsageItem> items;
    for (ConnectorKind kind : allCases<ConnectorKind>()) {
        std::string canonical = CS::canonicalUsageIdentifier(rawValue(kind));
        std::set<std::string> aliases = {canonical, CS::canonicalUsageIdentifier(displayName(kind))};
        items.push_back({std::string(displayName(kind)), std::move(canonical), "tolva", std::move(aliases)});
    }
    return items;
}

JSONValue data(const UsageTally& tally, const std::vector<ConversationLink>& links,
               const std::filesystem::path& homeDirectory, const std::set<std::string>& projectPaths) {
    using Type = AnalyticsFactType;
    const auto section = [&](Type type, auto discover, UsedNameIdentifier identifier) {
        return buildUsageSection(tally.observations(type), discover(homeDirectory, projectPaths), identifier);
    };
    const UsageSection skills =
        section(Type::skill, CS::discoverAvailableSkills, CS::canonicalUsageIdentifier);
    const UsageSection commands =
        section(Type::command, CS::discoverAvailableCommands, CS::canonicalUsageIdentifier);
    const UsageSection hooks = section(Type::hook, CS::discoverAvailableHooks, CS::canonicalHookIdentifier);
    const UsageSection mcps = section(Type::mcp, CS::discoverAvailableMCPs, CS::canonicalUsageIdentifier);
    const std::vector<DiscoveredUsageItem> plugins =
        CS::discoverAvailablePlugins(homeDirectory, projectPaths);
    const UsageSection pluginSection =
        buildUsageSection(tally.pluginObservations(plugins), plugins, CS::canonicalUsageIdentifier);
    const UsageSection connectors =
        buildUsageSection(connectorUsageObservations(links), connectorItems(), CS::canonicalUsageIdentifier);
    const UsageSection tools = buildUsedOnlyUsageSection(tally.observations(Type::tool));

    JSONValue::Object entities = {
        {"skills", skills.jsonValue()},         {"commands", commands.jsonValue()},
        {"hooks", hooks.jsonValue()},           {"mcps", mcps.jsonValue()},
        {"plugins", pluginSection.jsonValue()}, {"connectors", connectors.jsonValue()},
        {"tools", tools.jsonValue()},
    };
    return JSONValue::Object{
        {"summary", skills.summary},
        {"used_skills", skills.used},
        {"unused_skills", skills.unused},
        {"entities", std::move(entities)},
    };
}

}  // namespace UsageInventory
}  // namespace tolva
