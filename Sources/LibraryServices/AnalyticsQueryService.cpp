/*
 * Serves each analytics request by running one library query function against a shared
 * LibraryReader inside a read transaction. Every public method passes its work to the `read`
 * template as a lambda. `read` takes the service mutex, opens the reader on the database path the
 * first time it is needed, and runs the body, so requests run one at a time over one reader. The
 * body's result is returned unchanged, and exceptions from a query pass through as the transaction
 * and lock unwind.
 */
#include "LibraryServices/AnalyticsQueryService.h"

#include "LibraryServices/LibraryAnalyses.h"
#include "LibraryServices/LibraryGetQueries.h"
#include "LibraryServices/LibraryListQueries.h"
#include "LibraryServices/LibraryReader.h"
#include "LibraryServices/LibrarySearch.h"
#include "LibraryServices/LibraryUsageInventory.h"
#include "Persistence/TolvaDatabase.h"

namespace tolva {

// Only the database reference is kept here; the reader is opened on first use in `read`.
AnalyticsQueryService::AnalyticsQueryService(TolvaDatabase& database) : database_(database) {}

AnalyticsQueryService::~AnalyticsQueryService() = default;

// The lock is declared before the transaction, so the transaction ends before the mutex is
// released and no other request can start on the reader while it is open.
template <class Body>
TolvaQueryResult AnalyticsQueryService::read(Body&& body) {
    std::lock_guard lock(mutex_);
    // Created once, on the first request, from the database file path, and reused by every later
    // request.
    if (!reader_) reader_ = std::make_unique<LibraryReader>(database_.path());
    LibraryReader::ReadTransaction transaction(*reader_);
    return body(*reader_);
}

TolvaQueryResult AnalyticsQueryService::list(TolvaListEntity entity, const AnalyticsFilters& filters,
                                             std::int64_t limit, std::int64_t offset) {
    // Capturing by reference is sound here because `read` calls the body before it returns.
    return read([&](LibraryReader& reader) {
        return LibraryListQueries::list(reader, entity, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::get(TolvaGetEntity entity, const std::string& id) {
    return read([&](LibraryReader& reader) { return LibraryGetQueries::get(reader, entity, id); });
}

TolvaQueryResult AnalyticsQueryService::search(TolvaSearchEntity entity, const std::string& text,
                                               const AnalyticsFilters& filters, std::int64_t limit,
                                               std::int64_t offset) {
    return read([&](LibraryReader& reader) {
        return LibrarySearch::search(reader, entity, text, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeBreakdown(TolvaAnalyzeDimension by, TolvaMetric metric,
                                                         const AnalyticsFilters& filters, std::int64_t limit,
                                                         std::int64_t offset) {
    return read([&](LibraryReader& reader) {
        return LibraryAnalyses::breakdown(reader, by, metric, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeTrend(TolvaMetric metric, TolvaTrendBucket bucket,
                                                     const AnalyticsFilters& filters) {
    return read(
        [&](LibraryReader& reader) { return LibraryAnalyses::trend(reader, metric, bucket, filters); });
}

TolvaQueryResult AnalyticsQueryService::analyzeCooccurrence(TolvaAnalyzeDimension entity,
                                                            const AnalyticsFilters& filters,
                                                            std::int64_t limit, std::int64_t offset) {
    return read([&](LibraryReader& reader) {
        return LibraryAnalyses::cooccurrence(reader, entity, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeSpeed(TolvaAnalyzeDimension by,
                                                     const AnalyticsFilters& filters, std::int64_t limit,
                                                     std::int64_t offset) {
    return read(
        [&](LibraryReader& reader) { return LibraryAnalyses::speed(reader, by, filters, limit, offset); });
}

TolvaQueryResult AnalyticsQueryService::analyzeUsage(const AnalyticsFilters& filters,
                                                     const std::filesystem::path& homeDirectory) {
    // The home directory is passed through unchanged; only the usage inventory takes it.
    return read([&](LibraryReader& reader) {
        return LibraryUsageInventory::analyzeUsage(reader, filters, homeDirectory);
    });
}

}  // namespace tolva
