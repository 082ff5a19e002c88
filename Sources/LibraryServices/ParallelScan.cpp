/*
 * Cuts a table's rowid span into near-equal parts and reads each one on its own thread and
 * connection. When one part is enough, the whole table is read on the caller's connection.
 */
#include "LibraryServices/ParallelScan.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tolva {
namespace {

constexpr std::size_t kRowsPerPart = 100000;
constexpr std::size_t kMaximumParts = 8;

}  // namespace

std::size_t partCount(std::size_t expectedRows) {
    std::size_t threads = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    // One part per 100000 expected rows, at least one and at most the hardware threads or 8: on 16
    // threads, 450000 rows give 4 parts and 2000000 give 8.
    return std::clamp<std::size_t>(expectedRows / kRowsPerPart, 1, std::min(threads, kMaximumParts));
}

std::size_t readInParts(LibraryReader& reader, std::string_view table, std::size_t expectedRows,
                        const std::function<void(LibraryReader&, const RowidRange&, std::size_t)>& read) {
    std::size_t parts = partCount(expectedRows);
    RowidRange whole;
    {
        LibraryReader::Statement bounds =
            reader.prepare("SELECT min(rowid), max(rowid) FROM " + std::string(table));
        // An empty table has NULL bounds and keeps the empty range {0, -1}, which every part then
        // gets.
        if (bounds.step() && !bounds.isNull(0)) whole = {bounds.integer(0), bounds.integer(1)};
    }
    if (parts == 1) {
        read(reader, whole, 0);
        return 1;
    }
    std::vector<RowidRange> ranges(parts);
    // Part i ends at first + span·(i+1)/parts − 1, and the last part ends at last. For rowids 1 to
    // 10 in 3 parts this gives 1–3, 4–6 and 7–10.
    std::int64_t span = whole.last - whole.first + 1, start = whole.first;
    for (std::size_t i = 0; i < parts; ++i) {
        std::int64_t end =
            i + 1 == parts
                ? whole.last
                : whole.first + span * static_cast<std::int64_t>(i + 1) / static_cast<std::int64_t>(parts) -
                      1;
        ranges[i] = {start, end};
        start = end + 1;
    }
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < parts; ++i) {
        // Each thread touches only its own range and error slot, while read is shared and must
        // allow concurrent calls. Each part's transaction has its own snapshot.
        threads.emplace_back([&, i] {
            try {
                LibraryReader own(reader.path());
                LibraryReader::ReadTransaction transaction(own);
                read(own, ranges[i], i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Errors are checked in part order, so the lowest-numbered failing part's error is rethrown
    // and the others are dropped.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    return parts;
}

}  // namespace tolva
