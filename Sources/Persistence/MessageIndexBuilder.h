#pragma once
// Indexes message texts for full-text search on a thread and in a file of its own while a first
// import writes the library. FTS5's indexing is the largest single cost of a first import; here it
// runs beside the library's one writer instead of after each of its inserts. When the import ends
// the finished index is copied into the library's message full-text table.
//
// The side file holds the same full-text table, declared by the library's own statement, so its
// shadow tables are the ones the library's table reads. If the library removes or replaces a
// message after handing it over, the side index no longer matches: the library's table is then
// rebuilt from its messages instead.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/SQLiteConnection.h"

namespace tolva {

class MessageIndexBuilder {
public:
    // Creates the side file at `sidePath` with the library's message full-text table (its
    // declaration read from `library`) and starts the thread.
    MessageIndexBuilder(SQLiteConnection& library, const std::string& sidePath);
    // Stops the thread, dropping what it was given; the side file stays for its owner to remove.
    ~MessageIndexBuilder();
    MessageIndexBuilder(const MessageIndexBuilder&) = delete;
    MessageIndexBuilder& operator=(const MessageIndexBuilder&) = delete;

    // The full-text row of the message stored with `rowid`. Waits while much text is queued, so
    // that the thread's backlog stays small in memory. Rethrows the thread's failure.
    void add(std::int64_t rowid, std::string_view text);
    // A message handed over was removed or replaced in the library.
    void invalidate() { invalidated_ = true; }

    // Waits for every row, then fills the library's message full-text table: with the side index,
    // or rebuilt from the messages when invalidated. Opens and commits its own transaction on
    // `library`; the side file is closed after.
    void finishInto(SQLiteConnection& library);

private:
    struct Row {
        std::int64_t rowid;
        std::string text;
    };

    void run();
    void stop();
    void rethrowFailure();

    std::string sidePath_;
    std::unique_ptr<SQLiteConnection> side_;
    bool invalidated_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Row> queue_;
    std::size_t queuedBytes_ = 0;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tolva
