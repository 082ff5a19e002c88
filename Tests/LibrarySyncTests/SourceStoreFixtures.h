#pragma once
// Small stores of the sources that have no sample files of their own, as the sync tests write them:
// cache records of the Claude app and ChatGPT, and the SQLite stores of OpenCode, Conductor and Goose.
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Json.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"

namespace tolva::testing {

// One ChatGPT conversation object with a single user message.
inline Json chatgptConversation(std::string_view id, std::string_view title, std::string_view text,
                                double time) {
    return Json{{"id", id},
                {"title", title},
                {"messages",
                 Json::array({{{"author", {{"role", "user"}}}, {"content", text}, {"create_time", time}}})}};
}

// A Claude web chat as its IndexedDB cache keeps it, between binary bytes.
inline std::string chatRecord(std::string_view uuid, std::string_view name, std::string_view summary,
                              std::string_view date) {
    return std::string("\x00\x11", 2) + "\"uuid\"" + std::string(uuid) +
           "\x01\"current_leaf_message_uuid\"ffffffff-0000-4000-8000-00000000000f\x02\"name\"" +
           std::string(name) + "\"\x03summary" + std::string(summary) + "settingso\"{}created_at\"" +
           std::string(date) + std::string("\xff\x00", 2);
}

// A Claude desktop chat draft as its IndexedDB cache keeps it.
inline std::string draftEntry(std::string_view id, std::string_view text, std::string_view updatedAt) {
    return std::string("\x00\x17", 2) + "store:chat-draft:" + std::string(id) + R"({"text":")" +
           std::string(text) + R"(","updatedAt":)" + std::string(updatedAt) + "}" + std::string(90, '.') +
           std::string("\x00", 1);
}

// "opencode.db" with one session ("Web work") of one message ("Style the page").
inline void writeOpenCodeStore(const std::filesystem::path& database) {
    executeSQL(
        database,
        "CREATE TABLE session (id TEXT, parent_id TEXT, directory TEXT, title TEXT, version TEXT, "
        "project_id TEXT, workspace_id TEXT, share_url TEXT, time_created INTEGER, time_updated INTEGER);"
        "CREATE TABLE message (id TEXT, session_id TEXT, time_created INTEGER, data TEXT);"
        "CREATE TABLE part (id TEXT, message_id TEXT, time_created INTEGER, data TEXT);"
        "INSERT INTO session VALUES ('ses1', NULL, '/work/web', 'Web work', '1.0', 'p', NULL, NULL, "
        "1758270000000, 1758270100000);"
        "INSERT INTO message VALUES ('m1', 'ses1', 1758270010000, '{\"role\":\"user\"}');"
        "INSERT INTO part VALUES ('p1', 'm1', 1, '{\"type\":\"text\",\"text\":\"Style the page\"}');");
}

// "conductor.db" with one session ("Conductor task") of one message ("Ship it").
inline void writeConductorStore(const std::filesystem::path& database) {
    executeSQL(database,
               "CREATE TABLE repos (id TEXT, name TEXT, root_path TEXT);"
               "CREATE TABLE workspaces (id TEXT, repository_id TEXT, directory_name TEXT, branch TEXT);"
               "CREATE TABLE sessions (id TEXT, title TEXT, model TEXT, permission_mode TEXT, is_hidden, "
               "created_at TEXT, updated_at TEXT, workspace_id TEXT);"
               "CREATE TABLE session_messages (id TEXT, session_id TEXT, role TEXT, content TEXT, "
               "full_message TEXT, sent_at TEXT, created_at TEXT);"
               "INSERT INTO sessions VALUES ('c1', 'Conductor task', 'm', NULL, 0, '2025-09-18T00:00:00Z', "
               "'2025-09-18T01:00:00Z', NULL);"
               "INSERT INTO session_messages VALUES ('x', 'c1', 'user', 'Ship it', NULL, "
               "'2025-09-18T00:30:00Z', NULL);");
}

// A Goose session database with one session ("Goose chat") of one message ("Hello goose").
inline void writeGooseStore(const std::filesystem::path& database) {
    executeSQL(database,
               "CREATE TABLE sessions (id TEXT, name TEXT, updated_at INTEGER);"
               "CREATE TABLE messages (session_id TEXT, role TEXT, content TEXT);"
               "INSERT INTO sessions VALUES ('g1', 'Goose chat', 1758260000);"
               "INSERT INTO messages VALUES ('g1', 'user', 'Hello goose');");
}

}  // namespace tolva::testing
