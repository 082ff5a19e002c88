#include "LibraryQueries/UsageObservations.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "LibraryQueries/Internal/QueryOrderings.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// The types whose names can credit a plugin.
constexpr std::array<AnalyticsFactType, 4> kPluginEvidence = {
    AnalyticsFactType::tool, AnalyticsFactType::skill, AnalyticsFactType::command, AnalyticsFactType::mcp};

void keepLatest(std::optional<Date>& latest, Date date) {
    if (std::isfinite(date) && (!latest || date > *latest)) latest = date;
}

}  // namespace

void UsageTally::NameUse::add(ConversationNumber conversation, Date observedAt) {
    if (conversations.empty() || conversations.back() != conversation) {
        if (!conversations.empty() && conversation < conversations.back()) ascending = false;
        conversations.push_back(conversation);
    }
    keepLatest(lastUsed, observedAt);
}

void UsageTally::NameUse::append(NameUse&& later) {
    if (later.conversations.empty()) return;
    const ConversationNumber first = later.conversations.front();
    // The same conversation on both sides of the seam counts once.
    if (!conversations.empty() && conversations.back() == first) conversations.pop_back();
    ascending = later.ascending && (conversations.empty() || (ascending && conversations.back() < first));
    conversations.insert(conversations.end(), later.conversations.begin(), later.conversations.end());
    if (later.lastUsed) keepLatest(lastUsed, *later.lastUsed);
}

UsedUsageObservation UsageTally::observation(std::string name, const std::vector<const NameUse*>& uses) {
    UsedUsageObservation result{std::move(name), 0, std::nullopt};
    for (const NameUse* use : uses) {
        if (use->lastUsed) keepLatest(result.lastUsed, *use->lastUsed);
    }
    if (uses.size() == 1 && uses.front()->ascending) {
        result.conversationCount = static_cast<std::int64_t>(uses.front()->conversations.size());
        return result;
    }
    std::vector<ConversationNumber> all;
    for (const NameUse* use : uses) {
        all.insert(all.end(), use->conversations.begin(), use->conversations.end());
    }
    std::sort(all.begin(), all.end());
    result.conversationCount = std::unique(all.begin(), all.end()) - all.begin();
    return result;
}

std::optional<std::size_t> UsageTally::slot(AnalyticsFactType type) {
    switch (type) {
        case AnalyticsFactType::tool:
            return 0;
        case AnalyticsFactType::command:
            return 1;
        case AnalyticsFactType::skill:
            return 2;
        case AnalyticsFactType::hook:
            return 3;
        case AnalyticsFactType::mcp:
            return 4;
        default:
            return std::nullopt;
    }
}

UsageTally::NameUse* UsageTally::useOf(AnalyticsFactType type, std::string_view name) {
    const std::optional<std::size_t> index = slot(type);
    if (!index) return nullptr;
    Uses& uses = uses_[*index];
    auto found = uses.find(name);
    if (found == uses.end()) found = uses.emplace(std::string(name), NameUse{}).first;
    return &found->second;
}

void UsageTally::add(AnalyticsFactType type, std::string_view name, ConversationNumber conversation,
                     Date observedAt) {
    if (NameUse* use = useOf(type, name)) use->add(conversation, observedAt);
}

void UsageTally::add(AnalyticsFactType type, std::string_view name,
                     std::vector<ConversationNumber>&& conversations) {
    NameUse* use = useOf(type, name);
    if (!use) return;
    if (use->conversations.empty() && std::adjacent_find(conversations.begin(), conversations.end(),
                                                         std::greater_equal<>()) == conversations.end()) {
        // Rising without repeats: what adding them one by one would make.
        use->conversations = std::move(conversations);
        return;
    }
    for (ConversationNumber conversation : conversations)
        use->add(conversation, std::numeric_limits<double>::quiet_NaN());
}

void UsageTally::merge(UsageTally&& other) {
    for (std::size_t index = 0; index < uses_.size(); ++index) {
        Uses& uses = uses_[index];
        for (auto& [name, use] : other.uses_[index]) {
            auto [found, inserted] = uses.try_emplace(name);
            if (inserted) {
                found->second = std::move(use);
            } else {
                found->second.append(std::move(use));
            }
        }
    }
}

UsageTally UsageTally::of(const std::vector<AnalyticsFact>& facts) {
    UsageTally tally;
    std::unordered_map<std::string_view, ConversationNumber> conversationNumbers;
    for (const AnalyticsFact& fact : facts) {
        const auto number =
            conversationNumbers
                .try_emplace(fact.conversationID, static_cast<ConversationNumber>(conversationNumbers.size()))
                .first;
        tally.add(fact.factType, fact.name, number->second, fact.observedAt);
    }
    return tally;
}

std::vector<UsedUsageObservation> UsageTally::observations(AnalyticsFactType type) const {
    const std::optional<std::size_t> index = slot(type);
    if (!index) return {};
    // Names that differ only in their Unicode composition are one name.
    struct Group {
        std::string name;
        std::vector<const NameUse*> uses;
    };
    std::unordered_map<std::string, Group> groups;
    for (const auto& [name, use] : uses_[*index]) {
        Group& group = groups[QueryOrderings::isASCII(name) ? name : text::nfc(name)];
        if (group.uses.empty() || name < group.name) group.name = name;
        group.uses.push_back(&use);
    }
    std::vector<UsedUsageObservation> result;
    result.reserve(groups.size());
    for (auto& [key, group] : groups) result.push_back(observation(std::move(group.name), group.uses));
    return result;
}

std::vector<UsedUsageObservation> UsageTally::pluginObservations(
    const std::vector<DiscoveredUsageItem>& plugins) const {
    if (plugins.empty()) return {};
    struct Credit {
        std::string displayName;
        std::vector<const NameUse*> uses;
    };
    std::unordered_map<std::string, Credit> credits;  // by the plugin's canonical name
    std::unordered_map<std::string, std::vector<std::size_t>> matchesByCandidate;
    for (AnalyticsFactType type : kPluginEvidence) {
        for (const auto& [name, use] : uses_[*slot(type)]) {
            std::string candidate = CapabilityScanner::canonicalUsageIdentifier(name);
            auto [matches, isNew] = matchesByCandidate.try_emplace(std::move(candidate));
            if (isNew) {
                for (std::size_t i = 0; i < plugins.size(); ++i) {
                    if (pluginMatches(plugins[i], matches->first)) matches->second.push_back(i);
                }
            }
            for (std::size_t i : matches->second) {
                const DiscoveredUsageItem& plugin = plugins[i];
                credits.try_emplace(plugin.canonicalName, Credit{plugin.displayName, {}})
                    .first->second.uses.push_back(&use);
            }
        }
    }
    std::vector<UsedUsageObservation> result;
    result.reserve(credits.size());
    for (auto& [key, credit] : credits)
        result.push_back(observation(std::move(credit.displayName), credit.uses));
    return result;
}

bool pluginMatches(const DiscoveredUsageItem& item, std::string_view candidate) {
    return std::any_of(item.aliases.begin(), item.aliases.end(), [&](const std::string& alias) {
        return text::graphemeCount(alias) >= 3 && candidate.find(alias) != std::string_view::npos;
    });
}

std::vector<UsedUsageObservation> connectorUsageObservations(const std::vector<ConversationLink>& links) {
    struct KindUse {
        bool present = false;
        std::unordered_set<std::string_view> sources;
        std::optional<Date> lastUsed;
    };
    std::array<KindUse, allCases<ConnectorKind>().size()> uses;
    for (const ConversationLink& link : links) {
        KindUse& use = uses[static_cast<std::size_t>(link.connectorKind)];
        use.present = true;
        use.sources.insert(link.sourceConversationID);
        keepLatest(use.lastUsed, link.createdAt);
    }
    std::vector<UsedUsageObservation> result;
    for (ConnectorKind kind : allCases<ConnectorKind>()) {
        const KindUse& use = uses[static_cast<std::size_t>(kind)];
        if (use.present) {
            result.push_back({std::string(displayName(kind)), static_cast<std::int64_t>(use.sources.size()),
                              use.lastUsed});
        }
    }
    return result;
}

}  // namespace tolva
