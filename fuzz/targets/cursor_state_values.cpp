// Cursor's global state database: the projects list, the membership map and a workspace.json, as
// fields of the input, imported by the Cursor adapter (live projects parsed one at a time, project
// paths, transcripts tied to projects).
#include "FuzzSupport.h"
#include "SourceAdapters/Cursor/CursorAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    auto& home = fuzzing::FuzzHome::shared();
    home.clear();
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 3);
    home.setRoot(SourceKind::cursor, "cursor");
    home.writeDatabase(
        "cursor/User/globalStorage/state.vscdb", "CREATE TABLE ItemTable (key TEXT, value BLOB);",
        {{"INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', ?1)", {field[0]}},
         {"INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', ?1)", {field[1]}}});
    home.write("cursor/User/workspaceStorage/ws1/workspace.json", field[2]);
    home.write(".cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl",
               R"({"role":"user","content":"A prompt"})");
    fuzzing::importFirstInstallation(CursorAdapter());
    return 0;
}
