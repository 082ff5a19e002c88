#pragma once
// Reads a large table in parts at once: its rowid range is cut into parts, and each part is read
// by a thread of its own over a connection of its own (SQLite serves one statement per connection
// at a time, and a single thread spends most of a whole-table scan copying pages). Small tables
// are read in one part on the calling thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "LibraryServices/LibraryReader.h"

namespace tolva {

// A closed range of rowids.
struct RowidRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// Calls `read(reader, range, part)` for parts 0 … parts-1 of `table`'s rowids, in parallel, each
// with its own read-only connection to the library file of `reader`. `expectedRows` (an estimate
// of the rows the reads will visit) decides how many parts are worth their threads. Rethrows the
// first part's error after every part has finished. Returns the number of parts.
std::size_t readInParts(LibraryReader& reader, std::string_view table, std::size_t expectedRows,
                        const std::function<void(LibraryReader&, const RowidRange&, std::size_t)>& read);

// How many parts `readInParts` will use, so callers can set up one accumulator per part first.
std::size_t partCount(std::size_t expectedRows);

}  // namespace tolva
