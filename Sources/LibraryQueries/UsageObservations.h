#pragma once
// What the selected conversations used: one observation per used name of a category, with the
// number of conversations that used it and when it was last used. Facts are tallied once by
// distinct name, so every later step (grouping, plugin matching) costs in proportion to the number
// of distinct names, not of facts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "LibraryQueries/CapabilityScanner.h"
#include "Platform/Date.h"

namespace tolva {

struct UsedUsageObservation {
    std::string name;                    // a fact name, a plugin's or a connector kind's display name
    std::int64_t conversationCount = 0;  // distinct conversations that used it
    std::optional<Date> lastUsed;        // the latest moment of use; absent when no date was finite

    bool operator==(const UsedUsageObservation&) const = default;
};

// The named uses (tool, command, skill, hook and MCP facts) of a set of facts, by type and name.
class UsageTally {
public:
    // Identifies a conversation within one tally.
    using ConversationNumber = std::uint32_t;

    // Records one fact: its type, its name exactly as stored, a number that identifies its
    // conversation (any number the caller keeps distinct per conversation, e.g. an index) and when
    // it was observed. Facts of other types are ignored; a non-finite date dates nothing. Counting
    // is cheapest when facts come grouped by conversation, numbered in the order they first appear.
    void add(AnalyticsFactType type, std::string_view name, ConversationNumber conversation, Date observedAt);
    // Records a fact of that type and name, without a date, for each of the conversations, as that
    // many calls of the above in their order would; the list is taken over when it is the name's
    // first.
    void add(AnalyticsFactType type, std::string_view name, std::vector<ConversationNumber>&& conversations);

    // Adds the facts of `other`, a tally of facts read after this one's (e.g. the next part of a
    // table read in parts), with conversation numbers of the same meaning.
    void merge(UsageTally&& other);

    // Whether facts of the type are tallied (tool, command, skill, hook and MCP facts).
    static bool tallies(AnalyticsFactType type) { return slot(type).has_value(); }

    // The tally of `facts`, their conversations told apart by conversationID.
    static UsageTally of(const std::vector<AnalyticsFact>& facts);

    // One observation per name of that type, in no defined order. Names are case-sensitive and
    // untrimmed ("Deploy" and "deploy" are two); canonically equivalent forms of a name are one,
    // shown in its smallest stored form. Empty for a type that is not tallied.
    std::vector<UsedUsageObservation> observations(AnalyticsFactType type) const;

    // One observation per plugin (keyed by canonical name, named by its display name) that at least
    // one tool, skill, command or MCP name matches (`pluginMatches` of the name's canonical
    // identifier), crediting it with every conversation of every matching name. Each distinct name
    // is matched once. In no defined order.
    std::vector<UsedUsageObservation> pluginObservations(
        const std::vector<DiscoveredUsageItem>& plugins) const;

private:
    struct NameUse {
        // Facts come grouped by conversation, so a conversation number only repeats right after
        // itself; when the numbers also rise, the list is distinct without sorting.
        std::vector<ConversationNumber> conversations;
        bool ascending = true;
        std::optional<Date> lastUsed;

        void add(ConversationNumber conversation, Date observedAt);
        void append(NameUse&& later);
    };
    // The observation of one or more uses that make one name (or credit one plugin).
    static UsedUsageObservation observation(std::string name, const std::vector<const NameUse*>& uses);
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Uses = std::unordered_map<std::string, NameUse, TextHash, std::equal_to<>>;

    static std::optional<std::size_t> slot(AnalyticsFactType type);
    // The uses of the name among the type's, made empty when new; none for a type not tallied.
    NameUse* useOf(AnalyticsFactType type, std::string_view name);

    std::array<Uses, 5> uses_;
};

// True when an alias of the item with at least 3 characters is the candidate or a piece of it.
bool pluginMatches(const DiscoveredUsageItem& item, std::string_view candidate);

// One observation per connector kind among the links, named by the kind's display name: the
// distinct source conversations of its links and the latest link date.
std::vector<UsedUsageObservation> connectorUsageObservations(const std::vector<ConversationLink>& links);

}  // namespace tolva
