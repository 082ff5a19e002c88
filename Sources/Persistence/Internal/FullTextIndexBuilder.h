#pragma once
// Indexes texts for full-text search on threads and in files of their own while a first import
// writes the library. FTS5's indexing is the largest single cost of a first import; here it runs
// beside the library's one writer instead of after each of its inserts, split over several side
// indexes that each take a share of the rows, so that no one of them is left running alone after the
// rest of the import is done. When the import ends the side indexes' segments are joined into the
// library's full-text table (FullTextSegments), nothing indexed twice.
//
// Each side file holds the same full-text table, declared by the library's own statement, so its
// shadow tables are the ones the library's table reads. If the library removes or replaces a row
// after handing it over, or the side indexes cannot be joined, the library's table is rebuilt from
// its rows instead.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/SQLiteConnection.h"

namespace tolva {

class FullTextIndexBuilder {
public:
    // Creates one side file for each of `sidePaths` with the library's full-text table `table` (its
    // declaration read from `library`) and starts a thread for each. A row gives the table's
    // `columns`, in order. Each index gathers up to `pendingTermBytes` of terms in memory before it
    // writes them out as a segment: fewer, larger segments leave less merging to do. Rows given wait
    // for the threads up to twice that.
    static constexpr int kPendingTermBytes = 8 << 20;
    FullTextIndexBuilder(SQLiteConnection& library, std::string table,
                         const std::vector<std::string>& columns, const std::vector<std::string>& sidePaths,
                         int pendingTermBytes = kPendingTermBytes);
    // Stops the threads, dropping what they were given; the side files stay for their owner to remove.
    ~FullTextIndexBuilder();
    FullTextIndexBuilder(const FullTextIndexBuilder&) = delete;
    FullTextIndexBuilder& operator=(const FullTextIndexBuilder&) = delete;

    // The full-text row of the row stored with `rowid`, its columns' texts in order, given in
    // increasing rowid order. Rows are gathered and handed a batch (a 32nd of `pendingTermBytes`) at a time
    // to the side index with the least text waiting; that waits while much text is queued everywhere, so that
    // the threads' backlog stays small in memory. A row with a text of kBorrowedBytes or more is not copied:
    // it is indexed where it stands, on the calling thread, before this returns. Rethrows a thread's failure.
    static constexpr std::size_t kBorrowedBytes = std::size_t{1} << 20;
    void add(std::int64_t rowid, std::initializer_list<const std::string*> texts);
    void add(std::int64_t rowid, const std::string& text) { add(rowid, {&text}); }
    // The same for a row of one text that the caller gives up: moved, not copied (one of
    // kBorrowedBytes or more is indexed where it stands and stays the caller's).
    void add(std::int64_t rowid, std::string&& text);
    // The rows given so far.
    std::uint64_t rowsAdded() const { return rowsAdded_; }
    // Waits until the side indexes are done with every row given so far, so that none of their texts
    // is held any more. Rethrows a thread's failure.
    void awaitIndexed();
    // A row handed over was removed or replaced in the library.
    void invalidate() { invalidated_ = true; }

    // No more rows come: each side index writes out what it holds and closes, while the caller
    // goes on with other work.
    void endInput();
    // Waits for every row, then fills the library's full-text table: with the side indexes'
    // segments, or rebuilt from its rows when invalidated or when they cannot be joined. Opens and commits
    // its own transactions on `library`, one for each side file joined, after which that file is
    // closed and handed to `released` (when given): it can go while the next one is joined.
    void finishInto(SQLiteConnection& library,
                    const std::function<void(const std::string& path)>& released = {});

    // The number of side indexes a first import uses on this machine.
    static std::size_t defaultParts();

private:
    struct Row {
        std::int64_t rowid;
        std::vector<std::string> texts;
        std::vector<const std::string*> borrowed;  // the caller's, in place of `texts`
    };
    struct Part {
        std::string path;
        std::unique_ptr<SQLiteConnection> side;
        std::deque<Row> queue;
        std::size_t queuedBytes = 0;
        bool indexing = false;  // its connection is indexing: rows taken from the queue, or a long one
        std::thread thread;
    };

    // Gathers the row for the side index with the least text waiting, or indexes a row of borrowed
    // texts on this thread (add).
    void enqueue(Row row, std::size_t bytes);
    // Waits until some side index has room (or a thread failed, rethrown) and gives the one with the
    // least text waiting.
    Part& awaitRoom(std::unique_lock<std::mutex>& lock);
    // Queues the gathered rows for one side index.
    void handOver();
    void run(Part& part);
    void indexHere(std::unique_lock<std::mutex>& lock, Part& part, const Row& row);
    void insert(Part& part, const Row& row);
    void stop();
    void rethrowFailure();
    // Copies the side indexes' segments into the library's table; false when they cannot be joined.
    bool join(SQLiteConnection& library, const std::function<void(const std::string& path)>& released);

    const std::string table_;
    const std::string insertSQL_;
    // Text waiting for the threads before add() waits, shared by the side indexes: enough to ride
    // out a large row or a slow moment of an index, small beside the import's own chunks.
    const std::size_t queuedBytes_;
    std::vector<std::unique_ptr<Part>> parts_;
    // Rows given but not yet handed to a side index (the caller's alone): up to handedBytes_.
    const std::size_t handedBytes_;
    std::deque<Row> gathered_;
    std::size_t gatheredBytes_ = 0;
    std::uint64_t rowsAdded_ = 0;
    bool invalidated_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace tolva
