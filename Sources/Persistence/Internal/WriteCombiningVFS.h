#pragma once
// An SQLite file layer over the default one that gathers a database file's writes to consecutive
// offsets into one write. A commit writes its dirty pages in page order, one page a call: a file
// that grows by hundreds of megabytes in one import costs hundreds of thousands of system calls,
// and the pages of a run (new pages at the file's end, neighbouring leaves) need only one.
//
// Writes are held in memory (one run of at most 31 pages) and reach the file before anything could
// see the file without them: before a read of the held range (one inside it is answered from it),
// the file's size, truncation, sync, any file control (a commit ends with one, so its pages are in
// the file when it returns, and a failure to write them is the commit's), an unlock, a mapping of
// the range, and at close. A failure to write them fails that call and every later one on the
// file. Only main database files are gathered; journals and temporary files go straight through.
namespace tolva::WriteCombiningVFS {

// Registers the layer once (not as the default) and gives its name, for sqlite3_open_v2's `zVfs`.
// Thread-safe. Throws DatabaseError when SQLite has no default file layer to wrap.
const char* name();

}  // namespace tolva::WriteCombiningVFS
