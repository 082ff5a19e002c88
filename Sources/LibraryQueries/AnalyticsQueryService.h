#pragma once
// The read-only face of the library: list, get, search and analyse everything in it, as JSON.
// Every call answers from the library as it is at the call (nothing is cached between calls) and
// reads only what its filters and its result need: filters are applied while reading, only the
// columns a result shows are read, and texts are read for the returned page only. Large tables are
// read in parts at once over connections of their own; each read sees the library as committed
// when it began, so an import committing during a call may be seen by its later reads only.
//
// Concurrency: operations run one at a time (an internal mutex) and block the caller; any thread
// may call them. Errors: a failing read throws the database's DatabaseError unchanged; the get
// queries throw TolvaQueryError (404, 409). Unusual arguments (negative limits or offsets, empty
// filters, an empty library) give ordinary results.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/ImportValues.h"
#include "AppCore/RetroSummary.h"
#include "LibraryQueries/TolvaQueryResult.h"
#include "LibraryQueries/TolvaVocabulary.h"

namespace tolva {

class SQLiteConnection;
class TolvaDatabase;

class AnalyticsQueryService {
public:
    // Serves the library of `database`, which must outlive the service. The service opens its own
    // read-only connection to the library file on first use (TolvaDatabase::openReadOnlyConnection,
    // which waits for a lock as long as the database's own connections do), and again once the
    // database has put a first import in place.
    explicit AnalyticsQueryService(TolvaDatabase& database);
    ~AnalyticsQueryService();
    AnalyticsQueryService(const AnalyticsQueryService&) = delete;
    AnalyticsQueryService& operator=(const AnalyticsQueryService&) = delete;

    // The entity's items of the selected conversations, ordered and paged: {"items", "count",
    // "next_cursor"}. list messages warns when no conversation filter is given.
    TolvaQueryResult list(TolvaListEntity entity, const AnalyticsFilters& filters, std::int64_t limit,
                          std::int64_t offset);
    // {"item": ...} for the id, taken exactly as given.
    TolvaQueryResult get(TolvaGetEntity entity, const std::string& id);
    // Conversations or messages holding the words of `text`, best first: {"hits", "count", "next_cursor"}.
    TolvaQueryResult search(TolvaSearchEntity entity, const std::string& text,
                            const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset);
    TolvaQueryResult analyzeBreakdown(TolvaAnalyzeDimension by, TolvaMetric metric,
                                      const AnalyticsFilters& filters, std::int64_t limit,
                                      std::int64_t offset);
    // Every point; no paging.
    TolvaQueryResult analyzeTrend(TolvaMetric metric, TolvaTrendBucket bucket,
                                  const AnalyticsFilters& filters);
    TolvaQueryResult analyzeCooccurrence(TolvaAnalyzeDimension entity, const AnalyticsFilters& filters,
                                         std::int64_t limit, std::int64_t offset);
    TolvaQueryResult analyzeSpeed(TolvaAnalyzeDimension by, const AnalyticsFilters& filters,
                                  std::int64_t limit, std::int64_t offset);

    // The usage inventory of the selected conversations (facts within the window) against what
    // lies on disk under `homeDirectory` and in their project folders: {"summary", "used_skills",
    // "unused_skills", "entities"}. No warnings; the disk scan never fails.
    TolvaQueryResult analyzeUsage(const AnalyticsFilters& filters,
                                  const std::filesystem::path& homeDirectory);

    // The retro report of the conversations `query` selects (the window's list filters, with the
    // time range's lower bound as `updatedAfter`), read in one snapshot; `homeDirectory` serves
    // the scan for installed plugins. Once `stop` is requested it ends early by throwing Error.
    // The one call that writes: what it derived from conversations' messages and facts is kept in
    // the library through the database's writer, so that later reports read it instead of them; a
    // failure to keep it (the library locked beyond the busy timeout) leaves the report whole.
    RetroSummary retroSummary(const ConversationQuery& query, const std::filesystem::path& homeDirectory,
                              std::stop_token stop = {});

private:
    template <class Body>
    auto read(Body&& body);

    TolvaDatabase& database_;
    std::mutex mutex_;
    std::unique_ptr<SQLiteConnection> library_;
    std::uint64_t libraryOpening_ = 0;  // the database's openings() when library_ was opened
};

}  // namespace tolva
