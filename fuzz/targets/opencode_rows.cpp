// OpenCode's database with one session, one message and one part whose texts, times and JSON data
// are the fields of the input, imported by the OpenCode adapter.
#include "FuzzSupport.h"
#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    auto& home = fuzzing::FuzzHome::shared();
    home.clear();
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 6);
    home.setRoot(SourceKind::opencode, "opencode");
    home.writeDatabase(
        "opencode/opencode.db",
        "CREATE TABLE session (id TEXT, directory TEXT, title TEXT, time_created, time_updated);"
        "CREATE TABLE message (id TEXT, session_id TEXT, time_created, data TEXT);"
        "CREATE TABLE part (id TEXT, message_id TEXT, time_created, data TEXT);",
        {{"INSERT INTO session VALUES ('s1', ?1, ?2, ?3, ?3)", {field[0], field[1], field[2]}},
         {"INSERT INTO message VALUES ('m1', 's1', ?1, ?2)", {field[2], field[3]}},
         {"INSERT INTO part VALUES ('p1', 'm1', ?1, ?2)", {field[4], field[5]}}});
    fuzzing::importFirstInstallation(OpenCodeAdapter());
    return 0;
}
