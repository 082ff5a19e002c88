#pragma once
// The two values Cursor's global state database ("state.vscdb") holds for agent projects, read
// from its ItemTable with a read-only connection where the file lies. A key without a row is an
// absent value; a database that cannot be read, or has no ItemTable (every Cursor database has one),
// is an error, never an absent value, since treating it as empty would make every live project
// vanish from the library.
#include <filesystem>
#include <optional>
#include <string>

namespace tolva::CursorStateDatabase {

inline constexpr const char* kProjectsKey = "glass.localAgentProjects.v1";
inline constexpr const char* kMembershipKey = "glass.localAgentProjectMembership.v1";

struct Values {
    std::optional<std::string> projects;    // the projects list's JSON text as stored
    std::optional<std::string> membership;  // the membership map's JSON text as stored
};

// Both values, with one statement on one connection; each absent when the table has no row for its
// key or the row's value is NULL. A blob that is not UTF-8 is given as its bytes, which then read
// as a value that does not parse rather than as none. Throws SQLiteFileReader::Error when the file cannot
// be opened or read, has no ItemTable, or stays locked by Cursor past the reader's short busy wait.
// The caller makes sure first that the path is a regular file (a FIFO would block SQLite's open).
Values read(const std::filesystem::path& database);

}  // namespace tolva::CursorStateDatabase
