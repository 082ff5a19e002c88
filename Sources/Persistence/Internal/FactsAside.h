#pragma once
// The analytics facts of a first import built aside, written by a thread of their own into a side
// file while the library's one writer writes everything else, and copied into the library's empty
// facts tables when the import ends. A fact's row costs its writer lookups in four indexes keyed by
// random ids and dates; written aside they leave the library's writer, and the copy at the end takes
// each table and index in its own order. The side file declares the library's schema, so its rows
// are copied as they are: the same rowids, full-text rows included.
//
// What a transaction of the library's writer does to facts is staged, and handed to the thread only
// once that transaction commits: a transaction rolled back leaves the side file as it leaves the
// library. The side thread writes the facts as the library's writer writes them (LibraryWriter), in
// the order the transactions committed, so every row takes the rowid it would take in the library.
// Internal to Persistence.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "Platform/Date.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

class LibraryWriter;

class FactsAside {
public:
    // Creates the side file at `sidePath` with the library's schema and starts its thread.
    FactsAside(const std::string& sidePath, const Clock& clock);
    // Stops the thread, dropping what it was given; the side file stays for its owner to remove.
    ~FactsAside();
    FactsAside(const FactsAside&) = delete;
    FactsAside& operator=(const FactsAside&) = delete;

    // A transaction of the library's writer begins: what an earlier one staged without committing
    // is dropped.
    void begin();
    // The conversation's facts in place of those it has (`facts` absent: removed), staged.
    void replace(const std::string& conversationID, std::optional<std::vector<AnalyticsFact>> facts);
    // The transaction committed: what it staged goes to the thread. Waits while much is queued, so
    // that the thread's backlog stays small in memory. Rethrows the thread's failure.
    void commit();

    // Waits for every staged write committed, then copies the facts and their full-text rows into
    // the library's tables, which must be empty, in a transaction of its own on `library` (outside
    // any other). The side file is closed after.
    void finishInto(SQLiteConnection& library);

private:
    struct Replacement {
        std::string conversationID;
        std::optional<std::vector<AnalyticsFact>> facts;
    };

    void run();
    void stop();
    void write(const Replacement& replacement);

    std::unique_ptr<SQLiteConnection> side_;
    std::unique_ptr<LibraryWriter> writer_;
    std::string path_;
    std::vector<Replacement> staged_;
    std::size_t stagedFacts_ = 0;
    // The conversations whose facts the side file holds: only those have any to delete.
    std::unordered_set<std::string> written_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Replacement> queue_;
    std::size_t queuedFacts_ = 0;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace tolva
