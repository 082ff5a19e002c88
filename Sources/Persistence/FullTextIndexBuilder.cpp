#include "Persistence/Internal/FullTextIndexBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "Persistence/Internal/FullTextSegments.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "Platform/Error.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

// What the builder knows of each full-text table, in the order of FullTextIndexBuilder::Table.
struct FullTextTable {
    const char* name;
    const char* columns;  // those add() is given, in order
    std::size_t columnCount;
    // Fills the table, emptied first, from the library's rows.
    std::vector<std::string> fill;
};

const FullTextTable& described(FullTextIndexBuilder::Table table) {
    static const FullTextTable tables[FullTextIndexBuilder::kTables] = {
        {"message_fts", "text", 1, {"INSERT INTO message_fts (message_fts) VALUES ('rebuild')"}},
        {"analytics_fact_fts",
         "fact_id, name, value_text, excerpt",
         4,
         {"DELETE FROM analytics_fact_fts", LibrarySchema::kFactFullTextFill}},
    };
    return tables[static_cast<std::size_t>(table)];
}

constexpr FullTextIndexBuilder::Table kEveryTable[] = {FullTextIndexBuilder::Table::messages,
                                                       FullTextIndexBuilder::Table::facts};

// Text waiting for the threads before add() waits, shared by the side indexes: enough to ride out
// a large message or a slow moment of an index, small beside the import's own chunks.
constexpr std::size_t kQueuedBytes = 16u << 20;

std::string quotedName(const std::string& name) { return "\"" + name + "\""; }

std::string shadow(FullTextIndexBuilder::Table table, const char* suffix) {
    return std::string(described(table).name) + "_" + suffix;
}

std::optional<std::string> dataRecord(SQLiteConnection& connection, const std::string& schema,
                                      FullTextIndexBuilder::Table table, std::int64_t rowid) {
    SQLiteStatement statement = connection.prepare("SELECT block FROM " + schema + "." +
                                                   quotedName(shadow(table, "data")) + " WHERE id = ?");
    statement.bind(1, rowid);
    if (!statement.step()) return std::nullopt;
    return statement.value(0).bytesPayload();
}

void fillFromRows(SQLiteConnection& library, FullTextIndexBuilder::Table table) {
    SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
    for (const std::string& statement : described(table).fill) library.execute(statement);
    transaction.commit();
}

}  // namespace

std::size_t FullTextIndexBuilder::defaultParts() {
    // About a third of the processors: indexing is a third of a first import's work.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 3, 1, 4);
}

FullTextIndexBuilder::FullTextIndexBuilder(SQLiteConnection& library,
                                           const std::vector<std::string>& sidePaths, int pendingTermBytes) {
    std::vector<std::string> declarations;
    for (Table table : kEveryTable) {
        SQLiteStatement statement =
            library.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        statement.bind(1, std::string(described(table).name));
        if (!statement.step())
            throw Error("The library has no full-text table " + std::string(described(table).name) + ".");
        declarations.push_back(statement.string(0));
    }
    SQLiteConnection::Options options;
    options.create = true;
    options.refuseLinks = true;
    for (const std::string& path : sidePaths) {
        auto part = std::make_unique<Part>();
        part->path = path;
        part->side = std::make_unique<SQLiteConnection>(path, options);
        // A file that exists only while this import runs and is thrown away on any failure.
        part->side->queryText("PRAGMA journal_mode = OFF");
        part->side->execute("PRAGMA synchronous = OFF");
        part->side->execute(
            "PRAGMA cache_size = -4096");  // KiB: the index is written in order, not read back
        for (const std::string& declaration : declarations) part->side->execute(declaration);
        const std::string messages = quotedName(described(Table::messages).name);
        part->side->execute("INSERT INTO " + messages + " (" + messages + ", rank) VALUES ('hashsize', " +
                            std::to_string(pendingTermBytes) + ")");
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

void FullTextIndexBuilder::add(Table table, std::int64_t rowid, std::vector<std::string> columns) {
    const auto t = static_cast<std::size_t>(table);
    if (rowid <= lastRowID_[t]) invalidated_[t] = true;
    lastRowID_[t] = std::max(lastRowID_[t], rowid);
    if (invalidated_[t]) return;  // the table is filled from the rows at the end
    if (columns.size() != described(table).columnCount)
        throw std::logic_error("A full-text row of " + std::string(described(table).name) +
                               " given with another number of columns.");
    std::size_t bytes = sizeof(Row);
    for (const std::string& column : columns) bytes += column.size();

    std::unique_lock lock(mutex_);
    const auto leastQueued = [&] {
        return std::min_element(parts_.begin(), parts_.end(),
                                [](const auto& a, const auto& b) { return a->queuedBytes < b->queuedBytes; })
            ->get();
    };
    const std::size_t share = kQueuedBytes / parts_.size();
    changed_.wait(lock, [&] { return leastQueued()->queuedBytes < share || failure_ || stopped_; });
    rethrowFailure();
    Part& part = *leastQueued();
    part.queue.push_back({table, rowid, std::move(columns)});
    part.queuedBytes += bytes;
    changed_.notify_all();
}

void FullTextIndexBuilder::run(Part& part) {
    try {
        // One transaction for the whole index: the side file has no journal, and FTS5 flushes its
        // pending terms as they grow.
        part.side->execute("BEGIN");
        std::vector<std::string> insertSQL;
        for (Table table : kEveryTable) {
            const FullTextTable& shape = described(table);
            std::string sql =
                "INSERT INTO " + quotedName(shape.name) + " (rowid, " + shape.columns + ") VALUES (?";
            for (std::size_t c = 0; c < shape.columnCount; ++c) sql += ", ?";
            insertSQL.push_back(sql + ")");
        }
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
            }
            changed_.notify_all();
            for (const Row& row : taken) {
                SQLiteStatement insert =
                    part.side->prepareCached(insertSQL[static_cast<std::size_t>(row.table)]);
                insert.bind(1, row.rowid);
                for (std::size_t c = 0; c < row.columns.size(); ++c)
                    insert.bindTextView(static_cast<int>(c) + 2, row.columns[c]);
                insert.execute();
            }
            taken.clear();
        }
        if (!stopped) part.side->execute("COMMIT");
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        changed_.notify_all();
    }
}

namespace {

// The side files attached to the library's connection as "index_aside<i>" for as long as this
// lives (outside any transaction on it: SQLite detaches nothing a transaction has used).
class AttachedParts {
public:
    AttachedParts(SQLiteConnection& library, const std::vector<std::string>& paths) : library_(library) {
        for (const std::string& path : paths) {
            SQLiteStatement statement = library.prepare("ATTACH DATABASE ? AS " + name(attached_));
            statement.bind(1, path);
            statement.execute();
            ++attached_;
        }
    }
    ~AttachedParts() {
        for (std::size_t i = 0; i < attached_; ++i) {
            try {
                library_.execute("DETACH DATABASE " + name(i));
            } catch (...) {
                // The connection is closed right after the import; nothing reads through it.
            }
        }
    }
    AttachedParts(const AttachedParts&) = delete;
    AttachedParts& operator=(const AttachedParts&) = delete;

    static std::string name(std::size_t i) { return "index_aside" + std::to_string(i); }

private:
    SQLiteConnection& library_;
    std::size_t attached_ = 0;
};

}  // namespace

void FullTextIndexBuilder::finishInto(SQLiteConnection& library) {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    for (auto& part : parts_) {
        if (part->thread.joinable()) part->thread.join();
        part->side.reset();
    }
    rethrowFailure();
    std::vector<std::string> paths;
    for (const auto& part : parts_) paths.push_back(part->path);
    const AttachedParts attached(library, paths);
    for (Table table : kEveryTable) {
        if (invalidated_[static_cast<std::size_t>(table)] || !join(library, table))
            fillFromRows(library, table);
    }
}

bool FullTextIndexBuilder::join(SQLiteConnection& library, Table table) {
    using namespace FullTextSegments;
    // What each side index holds.
    std::vector<Structure> structures;
    std::vector<std::uint64_t> totals;
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        const auto structure = dataRecord(library, AttachedParts::name(p), table, kStructureRowID);
        const auto averages = dataRecord(library, AttachedParts::name(p), table, kAveragesRowID);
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

    // A table that keeps its own copy of its rows' texts has them in a shadow table of its own.
    std::vector<const char*> rowTables = {"docsize"};
    if (library.queryText("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" +
                          shadow(table, "content") + "'"))
        rowTables.push_back("content");
    const std::string data = quotedName(shadow(table, "data")), index = quotedName(shadow(table, "idx"));
    SQLiteTransaction transaction(library, SQLiteTransaction::Kind::write);
    for (const char* suffix : {"data", "idx"})
        library.execute("DELETE FROM main." + quotedName(shadow(table, suffix)));
    for (const char* suffix : rowTables)
        library.execute("DELETE FROM main." + quotedName(shadow(table, suffix)));
    for (std::size_t p = 0; p < parts_.size(); ++p) {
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
        for (const char* suffix : rowTables) {
            const std::string rows = quotedName(shadow(table, suffix));
            library.execute("INSERT INTO main." + rows + " SELECT * FROM " + part + "." + rows);
        }
    }
    SQLiteStatement records =
        library.prepare("INSERT INTO main." + data + " (id, block) VALUES (?, ?), (?, ?)");
    records.bind(1, kAveragesRowID)
        .bind(2, SQLiteValue::blob(writeAverages(totals)))
        .bind(3, kStructureRowID)
        .bind(4, SQLiteValue::blob(writeStructure(*structure)));
    records.execute();
    transaction.commit();
    return true;
}

}  // namespace tolva
