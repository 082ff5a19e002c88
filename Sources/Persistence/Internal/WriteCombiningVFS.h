#pragma once
// An SQLite file layer over the default one that gathers a database file's writes to consecutive
// offsets into one large write. A commit writes its dirty pages in page order, one small write each;
// a file that grows by hundreds of megabytes in one import then costs hundreds of thousands of
// system calls where a few thousand would do.
//
// Writes are held in memory (at most a few megabytes) and reach the file, in the order they were
// made, before anything could see the file without them: before any read, size, truncation, sync,
// lock change, file control (a commit ends with one, so its pages are written and any failure is
// the commit's) or mapping of the range, and at close. Only main database files are gathered;
// journals and temporary files go straight through.
namespace tolva::WriteCombiningVFS {

// Registers the layer once (not as the default) and gives its name, for sqlite3_open_v2's `zVfs`.
// Thread-safe. Throws DatabaseError when SQLite has no default file layer to wrap.
const char* name();

}  // namespace tolva::WriteCombiningVFS
