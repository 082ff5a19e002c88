#include "Persistence/Internal/FullTextIndexBuilder.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "Persistence/Internal/FirstImportFile.h"
#include "Persistence/Internal/FullTextSegments.h"
#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

std::string shadow(const std::string& table, const char* suffix) { return quotedName(table + "_" + suffix); }

std::string rowInsertSQL(const std::string& table, const std::vector<std::string>& columns) {
    std::string names = "rowid", values = "?";
    for (const std::string& column : columns) {
        names += ", " + quotedName(column);
        values += ", ?";
    }
    return "INSERT INTO " + quotedName(table) + " (" + names + ") VALUES (" + values + ")";
}

std::optional<std::string> dataRecord(SQLiteConnection& connection, const std::string& schema,
                                      const std::string& table, std::int64_t rowid) {
    SQLiteStatement statement =
        connection.prepare("SELECT block FROM " + schema + "." + shadow(table, "data") + " WHERE id = ?");
    statement.bind(1, rowid);
    if (!statement.step()) return std::nullopt;
    return statement.value(0).bytesPayload();
}

void rebuild(SQLiteConnection& library, const std::string& table) {
    SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
    library.execute("INSERT INTO " + quotedName(table) + " (" + quotedName(table) + ") VALUES ('rebuild')");
    transaction.commit();
}

}  // namespace

std::size_t FullTextIndexBuilder::defaultParts() {
    // About a third of the processors: indexing is a third of a first import's work.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 3, 1, 4);
}

FullTextIndexBuilder::FullTextIndexBuilder(SQLiteConnection& library, std::string table,
                                           const std::vector<std::string>& columns,
                                           const std::vector<std::string>& sidePaths, int pendingTermBytes)
    : table_(std::move(table)),
      insertSQL_(rowInsertSQL(table_, columns)),
      queuedBytes_(2 * static_cast<std::size_t>(pendingTermBytes)),
      handedBytes_(static_cast<std::size_t>(pendingTermBytes) / 32) {
    SQLiteStatement declared =
        library.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    declared.bind(1, table_);
    if (!declared.step()) throw Error("The library has no full-text table " + table_ + ".");
    const std::string declaration = declared.string(0);
    for (const std::string& path : sidePaths) {
        auto part = std::make_unique<Part>();
        part->path = path;
        part->side = FirstImportFile::openCompanion(path);
        part->side->execute(declaration);
        part->side->execute("INSERT INTO " + quotedName(table_) + " (" + quotedName(table_) +
                            ", rank) VALUES ('hashsize', " + std::to_string(pendingTermBytes) + ")");
        parts_.push_back(std::move(part));
    }
    for (auto& part : parts_) part->thread = std::thread([this, &part = *part] { run(part); });
}

FullTextIndexBuilder::~FullTextIndexBuilder() { stop(); }

void FullTextIndexBuilder::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        finishing_ = true;
    }
    changed_.notify_all();
    for (auto& part : parts_) {
        if (part->thread.joinable()) part->thread.join();
        part->side.reset();
    }
}

void FullTextIndexBuilder::rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void FullTextIndexBuilder::add(std::int64_t rowid, std::initializer_list<const std::string*> texts) {
    std::size_t bytes = sizeof(Row);
    bool borrowed = false;
    for (const std::string* text : texts) {
        bytes += text->size();
        borrowed = borrowed || text->size() >= kBorrowedBytes;
    }
    Row row{rowid, {}, {}};
    if (borrowed) {
        row.borrowed.assign(texts.begin(), texts.end());
    } else {
        for (const std::string* text : texts) row.texts.push_back(*text);
    }
    enqueue(std::move(row), bytes);
}

void FullTextIndexBuilder::add(std::int64_t rowid, std::string&& text) {
    if (text.size() >= kBorrowedBytes) {
        add(rowid, {&text});
        return;
    }
    const std::size_t bytes = sizeof(Row) + text.size();
    Row row{rowid, {}, {}};
    row.texts.push_back(std::move(text));
    enqueue(std::move(row), bytes);
}

// Rows are gathered here and handed to a side index a batch at a time: handed over one by one, each
// woke a side index's thread, and the caller (the library's writer, whose time bounds a first
// import) paid for the wake-up and often gave its processor to the thread it woke.
void FullTextIndexBuilder::enqueue(Row row, std::size_t bytes) {
    ++rowsAdded_;
    if (row.borrowed.empty()) {
        gathered_.push_back(std::move(row));
        gatheredBytes_ += bytes;
        if (gatheredBytes_ >= handedBytes_) handOver();
        return;
    }
    handOver();  // the rows before it go first, in rowid order
    std::unique_lock lock(mutex_);
    indexHere(lock, awaitRoom(lock), row);
}

FullTextIndexBuilder::Part& FullTextIndexBuilder::awaitRoom(std::unique_lock<std::mutex>& lock) {
    const auto leastQueued = [&] {
        return std::min_element(parts_.begin(), parts_.end(),
                                [](const auto& a, const auto& b) { return a->queuedBytes < b->queuedBytes; })
            ->get();
    };
    const std::size_t share = queuedBytes_ / parts_.size();
    changed_.wait(lock, [&] { return leastQueued()->queuedBytes < share || failure_ || stopped_; });
    rethrowFailure();
    return *leastQueued();
}

void FullTextIndexBuilder::handOver() {
    if (gathered_.empty()) return;
    std::unique_lock lock(mutex_);
    Part& part = awaitRoom(lock);
    std::move(gathered_.begin(), gathered_.end(), std::back_inserter(part.queue));
    part.queuedBytes += gatheredBytes_;
    gathered_.clear();
    gatheredBytes_ = 0;
    lock.unlock();
    changed_.notify_all();
}

// The caller waits for a long row anyway: it is indexed on the caller's thread, on the part's
// connection once the part's thread is idle, so that the memory tokenizing it takes comes from the
// caller's heap, where the texts it has just let go of are, not from the part thread's beside it.
void FullTextIndexBuilder::indexHere(std::unique_lock<std::mutex>& lock, Part& part, const Row& row) {
    changed_.wait(lock, [&] { return failure_ || stopped_ || (part.queue.empty() && !part.indexing); });
    rethrowFailure();
    if (stopped_) return;
    part.indexing = true;
    lock.unlock();
    std::exception_ptr failed;
    try {
        insert(part, row);
    } catch (...) {
        failed = std::current_exception();
    }
    lock.lock();
    part.indexing = false;
    if (failed && !failure_) failure_ = failed;
    changed_.notify_all();
    rethrowFailure();
}

void FullTextIndexBuilder::insert(Part& part, const Row& row) {
    SQLiteStatement statement = part.side->prepareCached(insertSQL_);
    statement.bind(1, row.rowid);
    int column = 2;
    for (const std::string* text : row.borrowed) statement.bindTextView(column++, *text);
    for (const std::string& text : row.texts) statement.bindTextView(column++, text);
    statement.execute();
}

void FullTextIndexBuilder::awaitIndexed() {
    handOver();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return failure_ || stopped_ || std::all_of(parts_.begin(), parts_.end(), [](const auto& part) {
                   return part->queue.empty() && !part->indexing;
               });
    });
    rethrowFailure();
}

void FullTextIndexBuilder::run(Part& part) {
    try {
        // One transaction for the whole index: the side file has no journal, and FTS5 flushes its
        // pending terms as they grow.
        part.side->execute("BEGIN");
        std::deque<Row> taken;
        bool stopped = false;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !part.queue.empty() || finishing_; });
                stopped = stopped_;
                if (stopped || (part.queue.empty() && finishing_)) break;
                taken.swap(part.queue);
                part.queuedBytes = 0;
                part.indexing = true;
            }
            changed_.notify_all();
            for (const Row& row : taken) insert(part, row);
            taken.clear();
            {
                std::lock_guard lock(mutex_);
                part.indexing = false;
            }
            changed_.notify_all();
        }
        if (!stopped) part.side->execute("COMMIT");
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        // Nothing given to this part is read any more.
        part.queue.clear();
        part.indexing = false;
        changed_.notify_all();
    }
}

void FullTextIndexBuilder::endInput() {
    handOver();
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
}

void FullTextIndexBuilder::finishInto(SQLiteConnection& library,
                                      const std::function<void(const std::string& path)>& released) {
    endInput();
    for (auto& part : parts_) {
        if (part->thread.joinable()) part->thread.join();
        part->side.reset();
    }
    rethrowFailure();
    if (invalidated_ || !join(library, released)) rebuild(library, table_);
}

namespace {

// The side files attached to the library's connection as "index_aside<i>" for as long as this
// lives (outside any transaction on it: SQLite detaches nothing a transaction has used).
class AttachedParts {
public:
    AttachedParts(SQLiteConnection& library, const std::vector<std::string>& paths) : library_(library) {
        for (const std::string& path : paths) {
            SQLiteStatement statement = library.prepare("ATTACH DATABASE ? AS " + name(attached_.size()));
            statement.bind(1, path);
            statement.execute();
            attached_.push_back(true);
        }
    }
    ~AttachedParts() {
        for (std::size_t i = 0; i < attached_.size(); ++i) {
            try {
                detach(i);
            } catch (...) {
                // The connection is closed right after the import; nothing reads through it.
            }
        }
    }
    // Closes the side file `i` (outside any transaction).
    void detach(std::size_t i) {
        if (!attached_[i]) return;
        attached_[i] = false;
        library_.execute("DETACH DATABASE " + name(i));
    }
    AttachedParts(const AttachedParts&) = delete;
    AttachedParts& operator=(const AttachedParts&) = delete;

    static std::string name(std::size_t i) { return "index_aside" + std::to_string(i); }

private:
    SQLiteConnection& library_;
    std::vector<bool> attached_;
};

}  // namespace

bool FullTextIndexBuilder::join(SQLiteConnection& library,
                                const std::function<void(const std::string& path)>& released) {
    using namespace FullTextSegments;
    std::vector<std::string> paths;
    for (const auto& part : parts_) paths.push_back(part->path);
    AttachedParts attached(library, paths);
    // What each side index holds.
    std::vector<Structure> structures;
    std::vector<std::uint64_t> totals;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        const auto structure = dataRecord(library, AttachedParts::name(p), table_, kStructureRowID);
        const auto averages = dataRecord(library, AttachedParts::name(p), table_, kAveragesRowID);
        auto read = structure ? readStructure(*structure) : std::nullopt;
        auto counts = averages ? readAverages(*averages) : std::nullopt;
        if (!read || !counts) return false;
        // An index given no row holds an empty record of counts.
        if (!counts->empty()) {
            if (!totals.empty() && counts->size() != totals.size()) return false;
            totals.resize(counts->size());
            for (std::size_t i = 0; i < counts->size(); ++i) totals[i] += (*counts)[i];
        }
        structures.push_back(std::move(*read));
    }
    std::vector<std::vector<Renumbering>> renumbered;
    const auto structure = joined(structures, renumbered);
    if (!structure) return false;

    const std::string data = shadow(table_, "data"), index = shadow(table_, "idx"),
                      sizes = shadow(table_, "docsize");
    // One transaction a side file, so that each is closed and can go while the next is copied: the
    // file built aside has no journal to roll back, and one that fails part-way is thrown away.
    std::optional<SQLiteTransaction> transaction(std::in_place, library, SQLiteTransaction::Kind::write);
    for (const std::string& shadowTable : {data, index, sizes})
        library.execute("DELETE FROM main." + shadowTable);
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        if (!transaction) transaction.emplace(library, SQLiteTransaction::Kind::write);
        const std::string part = AttachedParts::name(p);
        for (const Renumbering& segment : renumbered[p]) {
            SQLiteStatement pages =
                library.prepare("INSERT INTO main." + data + " SELECT id + ?, block FROM " + part + "." +
                                data + " WHERE id >= ? AND id < ?");
            pages.bind(1, segmentRowID(segment.to) - segmentRowID(segment.from))
                .bind(2, segmentRowID(segment.from))
                .bind(3, segmentRowID(segment.from + 1));
            pages.execute();
            SQLiteStatement terms =
                library.prepare("INSERT INTO main." + index + " SELECT ?, term, pgno FROM " + part + "." +
                                index + " WHERE segid = ?");
            terms.bind(1, segment.to).bind(2, segment.from);
            terms.execute();
        }
        library.execute("INSERT INTO main." + sizes + " SELECT * FROM " + part + "." + sizes);
        if (p + 1 == parts_.size()) break;  // the last one commits with the records
        transaction->commit();
        transaction.reset();
        attached.detach(p);
        if (released) released(parts_[p]->path);
    }
    SQLiteStatement records =
        library.prepare("INSERT INTO main." + data + " (id, block) VALUES (?, ?), (?, ?)");
    records.bind(1, kAveragesRowID)
        .bind(2, SQLiteValue::blob(writeAverages(totals)))
        .bind(3, kStructureRowID)
        .bind(4, SQLiteValue::blob(writeStructure(*structure)));
    records.execute();
    transaction->commit();
    if (!parts_.empty()) {
        attached.detach(parts_.size() - 1);
        if (released) released(parts_.back()->path);
    }
    return true;
}

}  // namespace tolva
