#pragma once
// Fills the library's full-text tables on threads and in files of their own while a first import
// writes the library. FTS5's indexing is the largest single cost of a first import; here it runs
// beside the library's one writer instead of after each of its inserts, split over several side
// indexes that each take a share of the rows, so that no one of them is left running alone after
// the rest of the import is done. When the import ends each table's side indexes are joined into
// the library's table (FullTextSegments), nothing indexed twice.
//
// Each side file holds the same full-text tables, declared by the library's own statements, so
// their shadow tables are the ones the library's tables read. If the library removes or replaces a
// row after handing its full-text row over, or a table's side indexes cannot be joined, that table
// is filled from the library's rows instead.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/SQLiteConnection.h"

namespace tolva {

class FullTextIndexBuilder {
public:
    // The library's full-text tables, each mirroring the rows of one table by their rowids.
    enum class Table : std::uint8_t { messages, facts };
    static constexpr std::size_t kTables = 2;

    // Creates one side file for each of `sidePaths` with the library's full-text tables (their
    // declarations read from `library`) and starts a thread for each. Each message index gathers up
    // to `pendingTermBytes` of terms in memory before it writes them out as a segment: fewer, larger
    // segments leave less merging to do.
    static constexpr int kPendingTermBytes = 8 << 20;
    FullTextIndexBuilder(SQLiteConnection& library, const std::vector<std::string>& sidePaths,
                         int pendingTermBytes = kPendingTermBytes);
    // Stops the threads, dropping what they were given; the side files stay for their owner to remove.
    ~FullTextIndexBuilder();
    FullTextIndexBuilder(const FullTextIndexBuilder&) = delete;
    FullTextIndexBuilder& operator=(const FullTextIndexBuilder&) = delete;

    // The full-text row of the row stored with `rowid`: its columns as the full-text table declares
    // them, without its rowid (a message's: its text only, the others being read from the message).
    // Rows of a table come in increasing rowid order; one that does not is taken for a row written
    // again, and the table is then filled from the library's rows. A row goes to the side index
    // with the least text waiting; add() waits while much text is queued everywhere, so that the
    // threads' backlog stays small in memory. Rethrows a thread's failure.
    void add(Table table, std::int64_t rowid, std::vector<std::string> columns);
    void add(std::int64_t messageRowID, std::string_view text) {
        add(Table::messages, messageRowID, {std::string(text)});
    }
    // A row handed over was removed or replaced in the library.
    void invalidate(Table table) { invalidated_[static_cast<std::size_t>(table)] = true; }

    // Waits for every row, then fills each of the library's full-text tables: with the side
    // indexes' segments, or from the library's rows when invalidated or when they cannot be joined.
    // Opens and commits its own transactions on `library`; the side files are closed after.
    void finishInto(SQLiteConnection& library);

    // The number of side indexes a first import uses on this machine.
    static std::size_t defaultParts();

private:
    struct Row {
        Table table;
        std::int64_t rowid;
        std::vector<std::string> columns;
    };
    struct Part {
        std::string path;
        std::unique_ptr<SQLiteConnection> side;
        std::deque<Row> queue;
        std::size_t queuedBytes = 0;
        std::thread thread;
    };

    void run(Part& part);
    void stop();
    void rethrowFailure();
    // Copies the side indexes' segments of `table` into the library's table (the side files
    // attached); false when they cannot be joined.
    bool join(SQLiteConnection& library, Table table);

    std::vector<std::unique_ptr<Part>> parts_;
    std::array<bool, kTables> invalidated_{};
    std::array<std::int64_t, kTables> lastRowID_{};

    std::mutex mutex_;
    std::condition_variable changed_;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace tolva
