#include "LibraryQueries/Internal/ParallelScan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

std::atomic<std::size_t> forcedParts{0};

}  // namespace

void forcePartCountForTesting(std::size_t parts) { forcedParts = std::min(parts, kMaximumParts); }

std::size_t partsFor(std::int64_t rows, std::int64_t rowsPerPart) {
    if (std::size_t forced = forcedParts) return forced;
    std::size_t threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    auto wanted =
        static_cast<std::size_t>(std::max<std::int64_t>(1, rows / std::max<std::int64_t>(1, rowsPerPart)));
    return std::min({wanted, threads, kMaximumParts});
}

void runInParts(SQLiteConnection& library, std::size_t parts,
                const std::function<void(SQLiteConnection&, std::size_t)>& read) {
    if (parts <= 1) {
        read(library, 0);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < parts; ++i) {
        threads.emplace_back([&, i] {
            try {
                SQLiteConnection own(library.path(), library.options());
                // A part reads each page of its range once or keeps going back to a few: a small
                // page cache recycles a few buffers that stay in the processor's cache, where the
                // default one would grow the thread's heap a page at a time.
                own.execute("PRAGMA cache_size = -256");  // KiB
                SQLiteTransaction transaction(own, SQLiteTransaction::Kind::read);
                read(own, i);
                transaction.commit();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

std::size_t readInParts(SQLiteConnection& library, std::string_view table,
                        const std::function<void(SQLiteConnection&, const RowidRange&, std::size_t)>& read,
                        std::int64_t rowsPerPart) {
    RowidRange whole;
    {
        // Each bound its own subquery: SQLite finds a lone min() or max() in the b-tree at once, while
        // asking for both in one query scans the whole table.
        std::string name(table);
        SQLiteStatement bounds = library.prepare("SELECT (SELECT min(rowid) FROM " + name +
                                                 "), (SELECT max(rowid) FROM " + name + ")");
        if (bounds.step() && !bounds.isNull(0)) whole = {bounds.integer(0), bounds.integer(1)};
    }
    std::int64_t span = whole.last - whole.first + 1;
    std::size_t parts = partsFor(span, rowsPerPart);
    auto count = static_cast<std::int64_t>(parts);
    runInParts(library, parts, [&](SQLiteConnection& partLibrary, std::size_t part) {
        auto index = static_cast<std::int64_t>(part);
        RowidRange range{whole.first + span * index / count, whole.first + span * (index + 1) / count - 1};
        read(partLibrary, range, part);
    });
    return parts;
}

}  // namespace tolva
