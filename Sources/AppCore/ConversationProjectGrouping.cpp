#include "AppCore/ConversationProjectGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva::ConversationProjectGrouping {
namespace {

constexpr const char* kKeyPrefix = "project:";
constexpr const char* kUnassignedKey = "project:unassigned";

// Dates from damaged sources can be NaN or infinite. They count as absent: equal to each other and
// older than every real date, so every ordering built on them stays a strict weak ordering.
double dateOrderValue(Date date) {
    return std::isfinite(date) ? date : -std::numeric_limits<double>::infinity();
}

// Negative when `a` is more recent (it goes first), positive when `b` is, zero when equal.
int compareRecentFirst(Date a, Date b) {
    double x = dateOrderValue(a), y = dateOrderValue(b);
    return x > y ? -1 : (x < y ? 1 : 0);
}

int compareDates(const ConversationRecord& a, const ConversationRecord& b) {
    if (int c = compareRecentFirst(a.updatedAt, b.updatedAt)) return c;
    return compareRecentFirst(a.createdAt, b.createdAt);
}

using ConversationRefs = std::vector<const ConversationRecord*>;

// Places [start, end) hold conversations that the sort could not tell apart (same pin state, same
// dates, titles equal in the locale's case-insensitive order). Those whose titles are exactly
// equal are put in stableID order within the places they hold; the others keep their order.
void orderExactlyEqualTitlesByID(ConversationRefs& list, std::size_t start, std::size_t end) {
    std::unordered_map<std::string, std::vector<std::size_t>> placesByTitle;
    for (std::size_t i = start; i < end; ++i) placesByTitle[text::nfc(list[i]->title)].push_back(i);
    for (const auto& [title, places] : placesByTitle) {
        if (places.size() < 2) continue;
        ConversationRefs members;
        for (std::size_t place : places) members.push_back(list[place]);
        std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
            return text::codePointCompare(a->stableID, b->stableID) < 0;
        });
        for (std::size_t i = 0; i < places.size(); ++i) list[places[i]] = members[i];
    }
}

// Pinned first, then most recent, then by title. Titles equal but for case stay in input order
// while exactly equal titles go by stableID; that pairwise rule is no strict weak ordering (equal-
// but-for-case would not be transitive), so the sort uses only the part that is one and the
// exactly-equal titles are then ordered within each run of ties.
void orderConversations(ConversationRefs& list, const std::set<std::string>& pinned) {
    auto goesFirst = [&](const ConversationRecord* a, const ConversationRecord* b) {
        bool aPinned = pinned.contains(a->stableID), bPinned = pinned.contains(b->stableID);
        if (aPinned != bPinned) return aPinned;
        if (int c = compareDates(*a, *b)) return c < 0;
        return text::localizedCaseInsensitiveCompare(a->title, b->title) < 0;
    };
    std::stable_sort(list.begin(), list.end(), goesFirst);
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = start + 1;
        while (end < list.size() && !goesFirst(list[start], list[end])) ++end;
        if (end - start > 1) orderExactlyEqualTitlesByID(list, start, end);
        start = end;
    }
}

struct SectionEntry {
    ConversationProjectGroup group;
    std::string identity;      // canonical (NFC) key: keys compare as canonically equivalent texts
    ConversationRefs members;  // the section's conversations, pointing into the input list
    const ConversationRecord* representative = nullptr;  // most recently updated, pins aside
};

using SectionPositions = std::unordered_map<std::string, std::size_t>;

// Representatives by recency; where the documented order leaves two apart only by titles equal
// in the case-insensitive order, or by nothing, exact titles and then ids decide, so that the
// comparison stays a strict weak ordering.
int compareRepresentatives(const ConversationRecord* a, const ConversationRecord* b) {
    if ((a == nullptr) != (b == nullptr)) return a ? -1 : 1;
    if (!a) return 0;
    if (int c = compareDates(*a, *b)) return c;
    if (int c = text::localizedCaseInsensitiveCompare(a->title, b->title)) return c;
    if (int c = text::codePointCompare(a->title, b->title)) return c;
    return text::codePointCompare(a->stableID, b->stableID);
}

int compareHeadings(const ConversationProjectGroup& a, const ConversationProjectGroup& b) {
    if (int c = text::localizedCaseInsensitiveCompare(a.displayName, b.displayName)) return c;
    if (int c = text::codePointCompare(a.displayName, b.displayName)) return c;
    return text::codePointCompare(a.key, b.key);
}

bool sectionGoesFirst(const SectionEntry& a, const SectionEntry& b, const SectionPositions& positions) {
    auto aPosition = positions.find(a.identity), bPosition = positions.find(b.identity);
    bool aListed = aPosition != positions.end(), bListed = bPosition != positions.end();
    if (aListed && bListed && aPosition->second != bPosition->second) {
        return aPosition->second < bPosition->second;
    }
    if (aListed != bListed) return aListed;
    if (int c = compareRepresentatives(a.representative, b.representative)) return c < 0;
    return compareHeadings(a.group, b.group) < 0;
}

void sortSections(std::vector<const SectionEntry*>& sections, const SectionPositions& positions) {
    std::stable_sort(sections.begin(), sections.end(), [&](const SectionEntry* a, const SectionEntry* b) {
        return sectionGoesFirst(*a, *b, positions);
    });
}

// The identities of the sections in the order the user arranged them. With surfacing, sections
// the user has never placed come first (most recent first) and listed keys without a section drop
// out; without it, the listed keys as they are (the unlisted sections follow them).
std::vector<std::string> surfacedPreferredSectionOrder(const std::vector<SectionEntry>& sections,
                                                       const std::vector<std::string>& preferredSectionOrder,
                                                       bool surfaceUnseenSections) {
    std::vector<std::string> listed;
    std::set<std::string> seen;
    for (const std::string& key : preferredSectionOrder) {
        std::string identity = text::nfc(key);
        if (seen.insert(identity).second) listed.push_back(std::move(identity));
    }
    if (!surfaceUnseenSections) return listed;

    std::vector<const SectionEntry*> unseen;
    std::set<std::string> current;
    for (const SectionEntry& section : sections) {
        current.insert(section.identity);
        if (!seen.contains(section.identity)) unseen.push_back(&section);
    }
    sortSections(unseen, {});
    std::vector<std::string> order;
    for (const SectionEntry* section : unseen) order.push_back(section->identity);
    for (std::string& identity : listed) {
        if (current.contains(identity)) order.push_back(std::move(identity));
    }
    return order;
}

// Groups by section key, sections in order of first appearance, conversations in input order.
// Many conversations share a project path: each distinct path is normalised once.
std::vector<SectionEntry> groupBySection(const std::vector<ConversationRecord>& conversations) {
    std::vector<SectionEntry> sections;
    std::unordered_map<std::string, std::size_t> indexByIdentity;
    std::unordered_map<std::string, std::size_t> indexByPath;
    std::optional<std::size_t> unassigned;
    for (const ConversationRecord& conversation : conversations) {
        const std::string* path = conversation.projectPath ? &*conversation.projectPath : nullptr;
        std::optional<std::size_t> known;
        if (path) {
            if (auto found = indexByPath.find(*path); found != indexByPath.end()) known = found->second;
        } else {
            known = unassigned;
        }
        if (!known) {
            std::string key = sectionKey(normalizedProjectPath(conversation));
            std::string identity = text::nfc(key);
            auto [it, inserted] = indexByIdentity.try_emplace(identity, sections.size());
            if (inserted) {
                SectionEntry entry;
                entry.group.key = std::move(key);
                entry.identity = std::move(identity);
                sections.push_back(std::move(entry));
            }
            known = it->second;
            if (path) {
                indexByPath.emplace(*path, *known);
            } else {
                unassigned = known;
            }
        }
        sections[*known].members.push_back(&conversation);
    }
    return sections;
}

const std::string* findLabel(const std::string& path, const std::map<std::string, std::string>& labels) {
    if (auto it = labels.find(path); it != labels.end()) return &it->second;
    for (const auto& [labelPath, label] : labels) {
        if (text::canonicallyEqual(labelPath, path)) return &label;
    }
    return nullptr;
}

// The user's label for a normalised path, trimmed; absent when there is none or it is blank.
std::optional<std::string> customLabel(const std::optional<std::string>& normalizedPath,
                                       const std::map<std::string, std::string>& labels) {
    if (!normalizedPath) return std::nullopt;
    const std::string* label = findLabel(*normalizedPath, labels);
    if (!label) return std::nullopt;
    std::string trimmed = text::trimmed(*label);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// A path's components, and the text of its last `count` of them ("b/project"), or the whole path
// when it has fewer.
class PathTail {
public:
    explicit PathTail(const std::string& path) : path_(path) {
        for (std::size_t end = path.size(); end > 0;) {
            const std::size_t slash = path.rfind('/', end - 1);
            const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
            if (start < end) starts_.push_back(start);
            if (slash == std::string::npos) break;
            end = slash;
        }
    }
    std::size_t componentCount() const { return starts_.size(); }
    std::string last(std::size_t count) const {
        return count > starts_.size() ? path_ : path_.substr(starts_[count - 1]);
    }

private:
    const std::string& path_;
    std::vector<std::size_t> starts_;  // where each component begins, the last first
};

// Sections whose headings are the same, for folders of the same name in different places, show as
// much of their folders as tells them apart: the fewest last components that no other of those
// sections ends in ("a/project" beside "b/project"). A label the user gave is shown as given.
void distinguishSameHeadings(std::vector<ConversationProjectGroup*> groups,
                             const std::vector<bool>& labelled) {
    std::map<std::string, std::vector<std::size_t>> byHeading;
    for (std::size_t i = 0; i < groups.size(); ++i) byHeading[text::nfc(groups[i]->displayName)].push_back(i);
    for (const auto& entry : byHeading) {
        // A plain reference, not a structured binding: clang 14 cannot capture one in the lambda below.
        const std::vector<std::size_t>& members = entry.second;
        if (members.size() < 2) continue;
        std::vector<PathTail> tails;
        std::size_t longest = 0;
        for (std::size_t member : members) {
            tails.emplace_back(*groups[member]->projectPath);
            longest = std::max(longest, tails.back().componentCount());
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (labelled[members[i]]) continue;
            std::size_t count = 2;
            const auto sharedWithAnother = [&] {
                for (std::size_t j = 0; j < members.size(); ++j) {
                    if (j != i && tails[j].last(count) == tails[i].last(count)) return true;
                }
                return false;
            };
            while (count <= longest && sharedWithAnother()) ++count;
            groups[members[i]]->displayName = tails[i].last(count);
        }
    }
}

}  // namespace

std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    std::string trimmed = text::trimmed(*path);
    if (trimmed.empty()) return std::nullopt;
    std::string expanded = paths::expandTilde(trimmed);
    std::string standardized = paths::standardize(expanded);
    return standardized.empty() ? expanded : standardized;
}

std::optional<std::string> normalizedProjectPath(const ConversationRecord& conversation) {
    return normalizedProjectPath(conversation.projectPath);
}

std::string sectionKey(const std::optional<std::string>& projectPath) {
    auto normalized = normalizedProjectPath(projectPath);
    return normalized ? kKeyPrefix + *normalized : kUnassignedKey;
}

std::string defaultDisplayName(const std::optional<std::string>& projectPath) {
    auto normalized = normalizedProjectPath(projectPath);
    if (!normalized) return unassignedDisplayName;
    std::string last = paths::lastComponent(*normalized);
    return last.empty() ? *normalized : last;
}

std::string displayName(const std::optional<std::string>& projectPath,
                        const std::map<std::string, std::string>& customDisplayNames) {
    if (auto label = customLabel(normalizedProjectPath(projectPath), customDisplayNames)) return *label;
    return defaultDisplayName(projectPath);
}

std::vector<ConversationProjectGroup> sections(const std::vector<ConversationRecord>& conversations,
                                               const std::map<std::string, std::string>& customDisplayNames,
                                               const std::set<std::string>& pinnedConversationIDs,
                                               const std::vector<std::string>& preferredSectionOrder,
                                               bool surfaceUnseenSections) {
    std::vector<SectionEntry> entries = groupBySection(conversations);
    std::vector<ConversationProjectGroup*> folders;
    std::vector<bool> labelled;
    for (SectionEntry& entry : entries) {
        ConversationRefs byRecency = entry.members;
        orderConversations(byRecency, {});
        entry.representative = byRecency.front();

        orderConversations(entry.members, pinnedConversationIDs);
        ConversationProjectGroup& group = entry.group;
        group.conversations.reserve(entry.members.size());
        for (const ConversationRecord* member : entry.members) group.conversations.push_back(*member);
        group.projectPath = normalizedProjectPath(group.conversations.front());
        const auto label = customLabel(group.projectPath, customDisplayNames);
        group.displayName = label ? *label : defaultDisplayName(group.projectPath);
        if (group.projectPath) {
            folders.push_back(&group);
            labelled.push_back(label.has_value());
        }
    }
    distinguishSameHeadings(std::move(folders), labelled);

    std::vector<std::string> order =
        surfacedPreferredSectionOrder(entries, preferredSectionOrder, surfaceUnseenSections);
    SectionPositions positions;
    for (std::size_t i = 0; i < order.size(); ++i) positions.emplace(order[i], i);

    std::vector<const SectionEntry*> sorted;
    for (const SectionEntry& entry : entries) sorted.push_back(&entry);
    sortSections(sorted, positions);

    std::vector<ConversationProjectGroup> result;
    result.reserve(sorted.size());
    for (const SectionEntry* entry : sorted) {
        result.push_back(std::move(entries[static_cast<std::size_t>(entry - entries.data())].group));
    }
    return result;
}

std::vector<ConversationRecord> sortedConversations(const std::vector<ConversationRecord>& conversations,
                                                    const std::set<std::string>& pinnedConversationIDs) {
    ConversationRefs order;
    order.reserve(conversations.size());
    for (const ConversationRecord& conversation : conversations) order.push_back(&conversation);
    orderConversations(order, pinnedConversationIDs);
    std::vector<ConversationRecord> sorted;
    sorted.reserve(order.size());
    for (const ConversationRecord* conversation : order) sorted.push_back(*conversation);
    return sorted;
}

std::vector<ConversationRecord> visibleConversations(const ConversationProjectGroup& group,
                                                     std::int64_t limit, bool showingAll) {
    if (showingAll) return group.conversations;
    if (limit < 1) return {};
    auto count = std::min<std::uint64_t>(group.conversations.size(), static_cast<std::uint64_t>(limit));
    return {group.conversations.begin(), group.conversations.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::int64_t hiddenConversationCount(const ConversationProjectGroup& group, std::int64_t limit) {
    auto count = static_cast<std::int64_t>(group.conversations.size());
    if (limit < 1) return count;
    return std::max<std::int64_t>(count - limit, 0);
}

bool compareConversationsByRecency(const ConversationRecord& a, const ConversationRecord& b) {
    if (int c = compareDates(a, b)) return c < 0;
    if (text::canonicallyEqual(a.title, b.title)) return text::codePointCompare(a.stableID, b.stableID) < 0;
    return text::localizedCaseInsensitiveLess(a.title, b.title);
}

void orderByRecency(std::vector<const ConversationRecord*>& conversations) {
    orderConversations(conversations, {});
}

}  // namespace tolva::ConversationProjectGrouping
