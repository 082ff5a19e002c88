#pragma once
// Search of conversations or messages by the words of a query (SearchText), best first:
// {"hits", "count", "next_cursor"}. Every hit's score is computed (so "count" covers all hits),
// while snippets and hit objects are made for the returned page only. A conversation's text is its
// title, subtitle, last-message preview and message texts joined by line feeds. The filters'
// time window does not apply; hits of equal score keep the library's order (conversations newest
// first; messages by conversation id, then ordinal).
#include <cstdint>
#include <string>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/TolvaQueryResult.h"
#include "LibraryQueries/TolvaVocabulary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibrarySearch {

TolvaQueryResult search(SQLiteConnection& library, TolvaSearchEntity entity, const std::string& text,
                        const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset);

}  // namespace tolva::LibrarySearch
