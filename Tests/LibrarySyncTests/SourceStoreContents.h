#pragma once
// Small stores of other tools, as the sync tests write them: the contents of an OpenCode and a
// Conductor database, and records of the Claude application's IndexedDB cache.
#include <string>
#include <string_view>

namespace tolva::testing {

// An OpenCode database with one session "ses1" of one user message, "Style the page".
inline constexpr const char* kOpenCodeStore =
    "CREATE TABLE session (id TEXT, parent_id TEXT, directory TEXT, title TEXT, version TEXT, "
    "project_id TEXT, workspace_id TEXT, share_url TEXT, time_created INTEGER, time_updated INTEGER);"
    "CREATE TABLE message (id TEXT, session_id TEXT, time_created INTEGER, data TEXT);"
    "CREATE TABLE part (id TEXT, message_id TEXT, time_created INTEGER, data TEXT);"
    "INSERT INTO session VALUES ('ses1', NULL, '/work/web', 'Web work', '1.0', 'p', NULL, NULL, "
    "1758270000000, 1758270100000);"
    "INSERT INTO message VALUES ('m1', 'ses1', 1758270010000, '{\"role\":\"user\"}');"
    "INSERT INTO part VALUES ('p1', 'm1', 1, '{\"type\":\"text\",\"text\":\"Style the page\"}');";

// A Conductor database's tables, with one session "c1" titled "Conductor task" and no message.
inline constexpr const char* kConductorStore =
    "CREATE TABLE repos (id TEXT, name TEXT, root_path TEXT);"
    "CREATE TABLE workspaces (id TEXT, repository_id TEXT, directory_name TEXT, branch TEXT);"
    "CREATE TABLE sessions (id TEXT, title TEXT, model TEXT, permission_mode TEXT, is_hidden, "
    "created_at TEXT, updated_at TEXT, workspace_id TEXT);"
    "CREATE TABLE session_messages (id TEXT, session_id TEXT, role TEXT, content TEXT, "
    "full_message TEXT, sent_at TEXT, created_at TEXT);"
    "INSERT INTO sessions VALUES ('c1', 'Conductor task', 'm', NULL, 0, '2025-09-18T00:00:00Z', "
    "'2025-09-18T01:00:00Z', NULL);";

// A web chat's record as the Claude application's cache keeps it.
inline std::string chatRecord(std::string_view uuid, std::string_view name, std::string_view summary,
                              std::string_view date) {
    return std::string("\x00\x11", 2) + "\"uuid\"" + std::string(uuid) +
           "\x01\"current_leaf_message_uuid\"ffffffff-0000-4000-8000-00000000000f\x02\"name\"" +
           std::string(name) + "\"\x03summary" + std::string(summary) + "settingso\"{}created_at\"" +
           std::string(date) + std::string("\xff\x00", 2);
}

// A Claude Desktop draft entry of the same cache.
inline std::string draftEntry(std::string_view id, std::string_view text, std::string_view updatedAt) {
    return std::string("\x00\x17", 2) + "store:chat-draft:" + std::string(id) + R"({"text":")" +
           std::string(text) + R"(","updatedAt":)" + std::string(updatedAt) + "}" + std::string(90, '.') +
           std::string("\x00", 1);
}

}  // namespace tolva::testing
