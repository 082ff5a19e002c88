#pragma once
// The two values Cursor's global state database ("state.vscdb") holds for agent projects, read
// from its ItemTable with a read-only connection where the file lies. A key without a row is an
// absent value; a database that cannot be read is an error, never an absent value, since treating
// it as empty would make every live project vanish from the library. A database that another
// process holds busy is tried again for a short while before that error is thrown.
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

// Both values; absent each when the database has no ItemTable or no row for the key (or the row's
// value is NULL or not UTF-8). Throws SQLiteFileReader::Error when the file cannot be opened or
// read, after retrying a busy database briefly.
Values read(const std::filesystem::path& database);

// The text value of one ItemTable key, the key bound as a parameter; absent as above. Throws as
// read().
std::optional<std::string> itemTableValue(const std::filesystem::path& database, const std::string& key);

}  // namespace tolva::CursorStateDatabase
