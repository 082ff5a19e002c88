#pragma once
// Where the library file lies, checked before SQLite opens it. The library holds copies of
// transcripts, which often contain credentials, and SQLite follows symbolic links: a link at the
// library's folder ("tolva" in the XDG data folder, or a Mac-shaped home's "Tolva" with the
// "Application Support" above it), at the file or at its -wal or -shm file
// could make the library be written wherever the link points, even into another tool's database.
// So those folders and files are created and opened here without following links (a link is an
// error naming it), and kept owner-only: an existing one with wider modes is tightened to 0700
// (folders) or 0600 (files). The folders above them (the XDG data folder among them) are the
// user's and may be links.
//
// The path handed to SQLite has no link left in it, so a connection opened with `refuseLinks`
// fails rather than follow one put in place after the checks.
#include <filesystem>
#include <optional>
#include <string>

namespace tolva::LibraryLocation {

// Creates the missing folders (0700) and the file (0600) and returns the path to open. Throws
// tolva::Error naming the path: a link, a folder or file of the wrong type, or one that cannot be
// created or opened.
std::string prepare(const std::filesystem::path& file);

// The path to open when the library file exists; absent when it or one of its folders does not,
// and then nothing has been created. Throws like prepare for a link or an entry of the wrong type.
std::optional<std::string> findExisting(const std::filesystem::path& file);

// Creates the missing folders as prepare does, but not the file, and returns the folder's path
// without links.
std::string prepareFolder(const std::filesystem::path& file);

}  // namespace tolva::LibraryLocation
