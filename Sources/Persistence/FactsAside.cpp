#include "Persistence/Internal/FactsAside.h"

#include "Persistence/Internal/FirstImportFile.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "Persistence/Internal/LibraryWriter.h"
#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

// Facts queued for the thread before commit() waits: a few chunks' worth.
constexpr std::size_t kQueuedFacts = 8192;

// The tables copied, in order: the facts (their indexes with them), then the shadow tables that
// hold the facts' full-text index and texts. The full-text table's configuration is the library's.
constexpr const char* kCopiedTables[] = {"analytics_facts", "analytics_fact_fts_data",
                                         "analytics_fact_fts_idx", "analytics_fact_fts_docsize",
                                         "analytics_fact_fts_content"};
constexpr const char* kSideName = "facts_aside";

// The facts' rowids as the table holds them, in short: their count and bounds. A copy that kept
// no rowid numbers its rows from 1, so it has the side file's rowids exactly when these agree. Each
// is read apart, which SQLite answers without reading every row.
std::string rowIDs(SQLiteConnection& library, const std::string& schema) {
    const std::string table = schema + ".analytics_facts";
    std::string summary;
    for (const char* figure : {"count(*)", "min(rowid)", "max(rowid)"})
        summary +=
            library.queryText(std::string("SELECT ") + figure + " FROM " + table).value_or("none") + " ";
    return summary;
}

}  // namespace

FactsAside::FactsAside(const std::string& sidePath, const Clock& clock) : path_(sidePath) {
    side_ = FirstImportFile::openCompanion(sidePath);
    LibrarySchema::migrate(*side_);
    writer_ = std::make_unique<LibraryWriter>(*side_, clock);
    thread_ = std::thread([this] { run(); });
}

FactsAside::~FactsAside() { stop(); }

void FactsAside::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    writer_.reset();
    side_.reset();
}

void FactsAside::begin() {
    staged_.clear();
    stagedFacts_ = 0;
}

void FactsAside::replace(const std::string& conversationID, std::optional<std::vector<AnalyticsFact>> facts) {
    stagedFacts_ += facts ? facts->size() + 1 : 1;
    staged_.push_back({conversationID, std::move(facts)});
}

void FactsAside::commit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queuedFacts_ < kQueuedFacts || failure_ || stopped_; });
    if (failure_) std::rethrow_exception(failure_);
    for (Replacement& replacement : staged_) queue_.push_back(std::move(replacement));
    queuedFacts_ += stagedFacts_;
    lock.unlock();
    begin();
    changed_.notify_all();
}

void FactsAside::run() {
    try {
        // One transaction for the whole file: it has no journal.
        side_->execute("BEGIN");
        std::deque<Replacement> taken;
        bool stopped = false;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || finishing_; });
                stopped = stopped_;
                if (stopped || (queue_.empty() && finishing_)) break;
                taken.swap(queue_);
                queuedFacts_ = 0;
            }
            changed_.notify_all();
            for (const Replacement& replacement : taken) write(replacement);
            taken.clear();
        }
        if (!stopped) side_->execute("COMMIT");
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        changed_.notify_all();
    }
}

// A conversation the file holds no facts of has none to delete: its facts are inserted only, which
// spares a statement over the full-text table (one that has FTS5 write out the terms it gathered).
void FactsAside::write(const Replacement& replacement) {
    if (written_.count(replacement.conversationID)) writer_->deleteAnalyticsFacts(replacement.conversationID);
    if (!replacement.facts) return;
    for (const AnalyticsFact& fact : *replacement.facts) writer_->insertAnalyticsFact(fact);
    written_.insert(replacement.conversationID);
}

void FactsAside::finishInto(SQLiteConnection& library) {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    writer_.reset();
    side_.reset();
    if (failure_) std::rethrow_exception(failure_);

    {
        SQLiteStatement attach = library.prepare(std::string("ATTACH DATABASE ? AS ") + kSideName);
        attach.bind(1, path_);
        attach.execute();
    }
    try {
        SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
        for (const char* table : kCopiedTables) {
            // A plain copy of a whole table into an empty one of the same declaration, which SQLite
            // makes page by page in each index's order, rowids kept.
            library.execute(std::string("DELETE FROM main.") + table);
            library.execute(std::string("INSERT INTO main.") + table + " SELECT * FROM " + kSideName + "." +
                            table);
        }
        // The shadow tables name their rowids as columns; the facts' rowids are kept only by that
        // page-by-page copy, which SQLite may decline. They are then copied by name.
        if (rowIDs(library, "main") != rowIDs(library, kSideName)) {
            const std::string columns =
                library.queryText("SELECT group_concat(name, ', ') FROM pragma_table_info('analytics_facts')")
                    .value_or("");
            library.execute("DELETE FROM main.analytics_facts");
            library.execute("INSERT INTO main.analytics_facts (rowid, " + columns + ") SELECT rowid, " +
                            columns + " FROM " + kSideName + ".analytics_facts");
        }
        transaction.commit();
    } catch (...) {
        library.execute(std::string("DETACH DATABASE ") + kSideName);
        throw;
    }
    library.execute(std::string("DETACH DATABASE ") + kSideName);
}

}  // namespace tolva
