#pragma once
// Where the library file lies, checked before SQLite opens it: in Tolva's own folder, found or
// made by ApplicationSupportFolder (no link followed at it, owner-only), with the file and its -wal,
// -shm and -journal files checked the same way: a link at one of them could make the library be
// written wherever it points, even into another tool's database, and a folder at one (named as a
// folder here) would keep SQLite from opening the library at all.
//
// The path handed to SQLite has no link left in it, so a connection opened with `refuseLinks`
// fails rather than follow one put in place after the checks.
#include <filesystem>
#include <optional>
#include <string>

namespace tolva::LibraryLocation {

// Creates the missing folders (0700) and the file (0600) and returns the path to open. Throws
// tolva::Error naming the path: a link ("… is a symbolic link"), a folder where a file belongs
// ("… is a folder"), another entry of the wrong type, or one that cannot be created or opened.
std::string prepare(const std::filesystem::path& file);

// The path to open when the library file exists; absent when it or one of its folders does not,
// and then nothing has been created. Throws like prepare for a link or an entry of the wrong type.
std::optional<std::string> findExisting(const std::filesystem::path& file);

// Creates the missing folders as prepare does, but not the file, checks the files beside it as
// prepare does, and returns the folder's path without links.
std::string prepareFolder(const std::filesystem::path& file);

// Checks, creating nothing, that a library put in place at `file` can be opened there: what lies at
// the file (which may exist) and beside it is checked as prepare checks it. Nothing to check when
// the folder is missing. Throws as prepare.
void checkPlace(const std::filesystem::path& file);

}  // namespace tolva::LibraryLocation
