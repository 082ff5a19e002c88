// Conductor's database with one repository, workspace, session and two messages whose texts, dates
// and full messages are the fields of the input, imported by the Conductor adapter.
#include "FuzzSupport.h"
#include "SourceAdapters/Conductor/ConductorAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    auto& home = fuzzing::FuzzHome::shared();
    home.clear();
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 6);
    home.setRoot(SourceKind::conductor, "conductor");
    home.writeDatabase(
        "conductor/conductor.db",
        "CREATE TABLE repos (id TEXT, name TEXT, root_path TEXT);"
        "CREATE TABLE workspaces (id TEXT, repository_id TEXT, directory_name TEXT, branch TEXT);"
        "CREATE TABLE sessions (id TEXT, title TEXT, claude_session_id TEXT, model TEXT, permission_mode "
        "TEXT, "
        "is_hidden, created_at TEXT, updated_at TEXT, workspace_id TEXT);"
        "CREATE TABLE session_messages (id TEXT, session_id TEXT, role TEXT, content TEXT, full_message "
        "TEXT, "
        "sent_at TEXT, created_at TEXT);",
        {{"INSERT INTO repos VALUES ('r1', 'app', ?1)", {field[0]}},
         {"INSERT INTO workspaces VALUES ('w1', 'r1', 'main', 'dev')", {}},
         {"INSERT INTO sessions VALUES ('s1', ?1, NULL, 'model', NULL, 0, ?2, ?2, 'w1')",
          {field[1], field[2]}},
         {"INSERT INTO session_messages VALUES ('m1', 's1', ?1, ?2, ?3, ?4, ?4)",
          {field[3], field[4], field[5], field[2]}},
         {"INSERT INTO session_messages VALUES ('m2', 's1', 'assistant', ?1, NULL, NULL, ?2)",
          {field[5], field[2]}}});
    fuzzing::importFirstInstallation(ConductorAdapter());
    return 0;
}
