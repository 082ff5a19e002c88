#pragma once
// Reads a large table in parts at once: its rowid range is cut into parts, and each part is read
// by a thread of its own over a connection of its own (SQLite serves one statement per connection
// at a time, and a single thread spends most of a whole-table scan copying pages). Small tables
// are read in one part on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/SQLiteConnection.h"

namespace tolva {

// A closed range of rowids.
struct RowidRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// The most parts `readInParts` uses, so callers can set up one accumulator per part first.
inline constexpr std::size_t kMaximumParts = 8;

// Calls `read(library, part)` for parts 0 … parts-1, each on a thread of its own with its own
// connection opened like `library` (same file, same options) in a read transaction of its own; a
// single part runs on the calling thread with `library` itself. Rethrows the first part's error
// after every part has finished.
void runInParts(SQLiteConnection& library, std::size_t parts,
                const std::function<void(SQLiteConnection&, std::size_t)>& read);

// How many parts are worth their threads for `rows` rows, one part per `rowsPerPart`.
std::size_t partsFor(std::int64_t rows, std::int64_t rowsPerPart);

// Makes every read that can be split use `parts` parts (at most kMaximumParts), whatever the
// size of the library, so tests take the paths of large libraries on small ones; 0 restores the
// sizing by size.
void forcePartCountForTesting(std::size_t parts);

// Calls `read(library, range, part)` for parts 0 … parts-1 of `table`'s rowids, in parallel, each
// with its own connection opened like `library`; the table's size decides how many parts are worth
// their threads (one per `rowsPerPart` rows). Rethrows the first part's error after every part has
// finished. Returns the number of parts; part i covers lower rowids than i+1.
std::size_t readInParts(SQLiteConnection& library, std::string_view table,
                        const std::function<void(SQLiteConnection&, const RowidRange&, std::size_t)>& read,
                        std::int64_t rowsPerPart = 200000);

}  // namespace tolva
