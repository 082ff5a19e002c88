#pragma once
// What a project is (the normalised project path), and how the sidebar's sections are keyed,
// named, ordered and cut to preview rows. Pure functions of their arguments, the current locale
// and (for path standardisation) what exists on disk.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/Records.h"

namespace tolva {

struct ConversationProjectGroup {
    std::string key;  // "project:unassigned" or "project:" + normalised path
    std::string displayName;
    std::optional<std::string> projectPath;
    std::vector<ConversationRecord> conversations;

    const std::string& id() const { return key; }
    bool operator==(const ConversationProjectGroup&) const = default;
};

namespace ConversationProjectGrouping {

inline constexpr const char* unassignedDisplayName = "No Project Folder";
inline constexpr std::int64_t defaultConversationPreviewLimit = 5;

// Trimmed, tilde-expanded (process user's home) and standardised; absent for an absent or blank path.
std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& path);
std::optional<std::string> normalizedProjectPath(const ConversationRecord& conversation);

std::string sectionKey(const std::optional<std::string>& projectPath);
std::string defaultDisplayName(const std::optional<std::string>& projectPath);
std::string displayName(const std::optional<std::string>& projectPath,
                        const std::map<std::string, std::string>& customDisplayNames);

// The sidebar's sections in display order. Sections of folders whose names are the same show as
// many of their folders' last components as tell them apart ("a/project", "b/project").
std::vector<ConversationProjectGroup> sections(const std::vector<ConversationRecord>& conversations,
                                               const std::map<std::string, std::string>& customDisplayNames,
                                               const std::set<std::string>& pinnedConversationIDs,
                                               const std::vector<std::string>& preferredSectionOrder,
                                               bool surfaceUnseenSections);

// The conversations with the pinned ones first, each part in the order of
// compareConversationsByRecency; conversations that order cannot tell apart keep their order. A
// stable sort, sound however the titles and dates compare.
std::vector<ConversationRecord> sortedConversations(const std::vector<ConversationRecord>& conversations,
                                                    const std::set<std::string>& pinnedConversationIDs);

std::vector<ConversationRecord> visibleConversations(const ConversationProjectGroup& group,
                                                     std::int64_t limit, bool showingAll);
std::int64_t hiddenConversationCount(const ConversationProjectGroup& group, std::int64_t limit);

// Does `a` go before `b`? Later updatedAt, later createdAt (non-finite dates count as older than
// any real date), then exactly equal titles by stableID in code-point order, else titles in the
// locale's case-insensitive order. Not a strict weak ordering (titles equal but for case are
// ordered neither way, exactly equal ones by id): never hand it to std::sort; sections() orders
// conversations soundly by the same rules.
bool compareConversationsByRecency(const ConversationRecord& a, const ConversationRecord& b);
// Puts the conversations in that order soundly: titles equal but for case keep their given order.
void orderByRecency(std::vector<const ConversationRecord*>& conversations);

}  // namespace ConversationProjectGrouping
}  // namespace tolva
