/*
 * Builds the library's message full-text index on a background thread, in a side SQLite file that
 * holds a copy of the library's full-text table, and then moves the result into the library. add()
 * queues rows under mutex_ and blocks while about kQueuedBytes are pending. run() swaps the whole
 * queue out and inserts it inside one transaction on side_. finishInto() sets finishing_, joins
 * the thread, and then either copies each shadow table from the attached side file or rebuilds the
 * library's table when invalidated. A failure in run() is kept in failure_ and rethrown by the
 * next add() or by finishInto().
 */
#include "Persistence/MessageIndexBuilder.h"

#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

constexpr const char* kTable = "message_fts";
// Text waiting for the thread before add() waits: enough to ride out a large message or a slow
// moment of the index, small beside the import's own chunks.
constexpr std::size_t kQueuedBytes = 16u << 20;

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

MessageIndexBuilder::MessageIndexBuilder(SQLiteConnection& library, const std::string& sidePath)
    : sidePath_(sidePath) {
    // The exact CREATE text is reused so that executing it on side_ yields identically named
    // shadow tables, which finishInto copies across one by one.
    std::optional<std::string> declaration =
        library.queryText("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'message_fts'");
    if (!declaration) throw Error("The library has no message full-text table.");
    SQLiteConnection::Options options;
    options.create = true;
    options.refuseLinks = true;
    side_ = std::make_unique<SQLiteConnection>(sidePath_, options);
    // A file that exists only while this import runs and is thrown away on any failure.
    side_->queryText("PRAGMA journal_mode = OFF");
    side_->execute("PRAGMA synchronous = OFF");
    side_->execute("PRAGMA cache_size = -4096");  // KiB: the index is written in order, not read back
    side_->execute(*declaration);
    // The thread starts last, once side_ is configured, because run() uses side_ at once.
    thread_ = std::thread([this] { run(); });
}

MessageIndexBuilder::~MessageIndexBuilder() { stop(); }

void MessageIndexBuilder::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // side_ is released only after the join, since the thread uses it until then.
    side_.reset();
}

void MessageIndexBuilder::rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void MessageIndexBuilder::add(std::int64_t rowid, std::string_view text) {
    std::unique_lock lock(mutex_);
    // This is the backpressure point. For example, with 16 MiB queued, add() waits until run()
    // swaps the queue out and zeroes queuedBytes_. It also wakes on a failure or a stop.
    changed_.wait(lock, [&] { return queuedBytes_ < kQueuedBytes || failure_ || stopped_; });
    rethrowFailure();
    queue_.push_back({rowid, std::string(text)});
    // sizeof(Row) counts each row's overhead, so many short texts still use up the budget.
    queuedBytes_ += text.size() + sizeof(Row);
    changed_.notify_all();
}

void MessageIndexBuilder::run() {
    try {
        // One transaction for the whole index: the side file has no journal, and FTS5 flushes its
        // pending terms as they grow.
        side_->execute("BEGIN");
        const std::string insertSQL = "INSERT INTO " + quotedName(kTable) + " (rowid, text) VALUES (?, ?)";
        std::deque<Row> taken;
        bool stopped = false;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || finishing_; });
                stopped = stopped_;
                if (stopped || (queue_.empty() && finishing_)) break;
                // Swapping hands the whole backlog over in one step, so the inserts below run
                // without the lock and add() can keep queueing meanwhile.
                taken.swap(queue_);
                queuedBytes_ = 0;
            }
            // Wakes add() callers that are waiting for the byte budget to drop.
            changed_.notify_all();
            for (const Row& row : taken) {
                SQLiteStatement insert = side_->prepareCached(insertSQL);
                // The text is bound without a copy; row.text stays alive in `taken` until the
                // clear after the loop.
                insert.bind(1, row.rowid).bindTextView(2, row.text);
                insert.execute();
            }
            taken.clear();
        }
        // After a stop the transaction is left open and is discarded when side_ closes.
        if (!stopped) side_->execute("COMMIT");
    } catch (...) {
        std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
        // Wakes a blocked add() so it rethrows instead of waiting forever.
        changed_.notify_all();
    }
}

void MessageIndexBuilder::finishInto(SQLiteConnection& library) {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    side_.reset();
    // The failure is checked only after the join, so failure_ can no longer change, and before
    // anything touches the library.
    rethrowFailure();
    if (invalidated_) {
        SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
        // FTS5's 'rebuild' command regenerates the whole index from the table's content, ignoring
        // the side file.
        library.execute("INSERT INTO message_fts (message_fts) VALUES ('rebuild')");
        transaction.commit();
        return;
    }
    SQLiteStatement attach = library.prepare("ATTACH DATABASE ? AS index_aside");
    attach.bind(1, sidePath_);
    attach.execute();
    try {
        // The names are read in their own scope, so the statement is reset before the write
        // transaction opens.
        std::vector<std::string> shadows;
        {
            SQLiteStatement names = library.prepare(
                "SELECT name FROM index_aside.sqlite_master WHERE type = 'table' AND name LIKE "
                "'message\\_fts\\_%' ESCAPE '\\'");
            while (names.step()) shadows.emplace_back(names.text(0));
        }
        SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
        for (const std::string& shadow : shadows) {
            // Each shadow table is emptied and refilled inside one write transaction, so a failure
            // leaves the library's old index intact.
            library.execute("DELETE FROM main." + quotedName(shadow));
            library.execute("INSERT INTO main." + quotedName(shadow) + " SELECT * FROM index_aside." +
                            quotedName(shadow));
        }
        transaction.commit();
    } catch (...) {
        // The side file is detached on failure too, so the connection does not keep it attached.
        library.execute("DETACH DATABASE index_aside");
        throw;
    }
    library.execute("DETACH DATABASE index_aside");
}

}  // namespace tolva
