/*
 * Answers library queries by running each one under a single mutex, inside a read transaction on a
 * read-only connection the service owns, so each query sees one snapshot. read() reopens that
 * connection whenever the database's openings() count has changed since it was opened. Each public
 * method passes a lambda for one query function to read. retroSummary also stores the figures the
 * report made, outside the read, and ignores an Error from that store.
 */
#include "LibraryQueries/AnalyticsQueryService.h"

#include "LibraryQueries/Internal/LibraryAnalyses.h"
#include "LibraryQueries/Internal/LibraryGetQueries.h"
#include "LibraryQueries/Internal/LibraryListQueries.h"
#include "LibraryQueries/Internal/LibrarySearch.h"
#include "LibraryQueries/Internal/LibraryUsageInventory.h"
#include "LibraryQueries/Internal/RetroReport.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {

// Only the reference is kept; the connection is opened on the first read.
AnalyticsQueryService::AnalyticsQueryService(TolvaDatabase& database) : database_(database) {}

// Defined here because the unique_ptr's SQLiteConnection is only forward-declared in the header.
AnalyticsQueryService::~AnalyticsQueryService() = default;

template <class Body>
auto AnalyticsQueryService::read(Body&& body) {
    // The mutex serialises every query and also guards `library_` and `libraryOpening_`.
    std::lock_guard lock(mutex_);
    // A first import put in place since the connection was opened: the library is another file now.
    const std::uint64_t openings = database_.openings();
    // Opens the connection on first use, or when the database reports a different number of
    // openings.
    if (!library_ || openings != libraryOpening_) {
        // The old connection is released before the new one is opened.
        library_.reset();
        library_ = database_.openReadOnlyConnection();
        libraryOpening_ = openings;
    }
    // The body's queries all run in one read transaction. commit runs only when the body returns;
    // an exception passes to the caller.
    SQLiteTransaction transaction(*library_, SQLiteTransaction::Kind::read);
    auto result = body(*library_);
    transaction.commit();
    return result;
}

TolvaQueryResult AnalyticsQueryService::list(TolvaListEntity entity, const AnalyticsFilters& filters,
                                             std::int64_t limit, std::int64_t offset) {
    return read([&](SQLiteConnection& library) {
        return LibraryListQueries::list(library, entity, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::get(TolvaGetEntity entity, const std::string& id) {
    return read([&](SQLiteConnection& library) { return LibraryGetQueries::get(library, entity, id); });
}

TolvaQueryResult AnalyticsQueryService::search(TolvaSearchEntity entity, const std::string& text,
                                               const AnalyticsFilters& filters, std::int64_t limit,
                                               std::int64_t offset) {
    return read([&](SQLiteConnection& library) {
        return LibrarySearch::search(library, entity, text, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeBreakdown(TolvaAnalyzeDimension by, TolvaMetric metric,
                                                         const AnalyticsFilters& filters, std::int64_t limit,
                                                         std::int64_t offset) {
    return read([&](SQLiteConnection& library) {
        return LibraryAnalyses::breakdown(library, by, metric, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeTrend(TolvaMetric metric, TolvaTrendBucket bucket,
                                                     const AnalyticsFilters& filters) {
    return read(
        [&](SQLiteConnection& library) { return LibraryAnalyses::trend(library, metric, bucket, filters); });
}

TolvaQueryResult AnalyticsQueryService::analyzeCooccurrence(TolvaAnalyzeDimension entity,
                                                            const AnalyticsFilters& filters,
                                                            std::int64_t limit, std::int64_t offset) {
    return read([&](SQLiteConnection& library) {
        return LibraryAnalyses::cooccurrence(library, entity, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeSpeed(TolvaAnalyzeDimension by,
                                                     const AnalyticsFilters& filters, std::int64_t limit,
                                                     std::int64_t offset) {
    return read([&](SQLiteConnection& library) {
        return LibraryAnalyses::speed(library, by, filters, limit, offset);
    });
}

TolvaQueryResult AnalyticsQueryService::analyzeUsage(const AnalyticsFilters& filters,
                                                     const std::filesystem::path& homeDirectory) {
    return read([&](SQLiteConnection& library) {
        return LibraryUsageInventory::analyzeUsage(library, filters, homeDirectory);
    });
}

RetroSummary AnalyticsQueryService::retroSummary(const ConversationQuery& query,
                                                 const std::filesystem::path& homeDirectory,
                                                 std::stop_token stop) {
    // The report is built in one read snapshot; the lock and transaction are gone by the time the
    // figures are stored.
    RetroReport::Report report = read(
        [&](SQLiteConnection& library) { return RetroReport::build(library, query, homeDirectory, stop); });
    // Only Error is swallowed; any other exception from the store reaches the caller.
    try {
        database_.storeQualityFigures(report.madeFigures, RetroReport::kFiguresVersion);
    } catch (const Error&) {
        // Only a cache: the next report makes the figures again.
    }
    return std::move(report.summary);
}

}  // namespace tolva
