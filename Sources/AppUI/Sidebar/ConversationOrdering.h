#pragma once
// The order of the conversation lists: pinned first, then the later update, then the later
// creation, then the title in the user's locale's case-insensitive order, then the stable id in
// plain text order. Every tie ends at the stable id, so the order is total and the same whatever
// order the library returned. Dates that are not finite count as older than any real date.
#include <set>
#include <string>
#include <vector>

#include "AppCore/Records.h"

namespace tolva::ConversationOrdering {

// Does `a` go before `b`? The comparison above, through the collator for titles: for a few
// records; a long list goes through sorted().
bool goesBefore(const ConversationRecord& a, const ConversationRecord& b,
                const std::set<std::string>& pinnedConversationIDs);

// The conversations in that order. Titles are compared only where pins and dates tie, each
// through a collation key computed once, so sorting a long list costs little more than sorting
// its dates.
std::vector<ConversationRecord> sorted(std::vector<ConversationRecord> conversations,
                                       const std::set<std::string>& pinnedConversationIDs);

}  // namespace tolva::ConversationOrdering
