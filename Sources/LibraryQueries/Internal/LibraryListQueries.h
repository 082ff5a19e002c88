#pragma once
// The list queries: clients, installations, models, projects, conversations, tools, skills and
// messages of the conversations the filters select, each ordered, paged and wrapped in the list
// envelope {"items", "count", "next_cursor"}. "count" is always the size of the whole result.
// Each reads only what its items need: list conversations reads the full rows and facts of the
// returned page only, list messages reads the text of the returned page only.
#include <cstdint>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/TolvaQueryResult.h"
#include "LibraryQueries/TolvaVocabulary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryListQueries {

inline constexpr const char* kBroadMessagesWarning =
    "Listing messages without a conversation filter may return a broad result set.";

TolvaQueryResult list(SQLiteConnection& library, TolvaListEntity entity, const AnalyticsFilters& filters,
                      std::int64_t limit, std::int64_t offset);

}  // namespace tolva::LibraryListQueries
