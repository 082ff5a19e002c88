// Absent is not unreadable, for the web-chat caches, Claude Desktop, ChatGPT exports, Cursor and the
// editor task histories: a store folder or file that exists but cannot be read fails its
// installation's import and the library keeps what it holds; a file inside a store that no longer
// parses keeps its conversation. Once whole again, the store syncs as before: a failed import leaves
// no cursor behind that takes the conversations it could not read for gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "LibrarySyncTests/StoredConversations.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceStoreContents.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// Paths below the temporary home. SetUp writes each source's store at these paths, and the cases
// in the first test break the same paths, so changing one moves both the fixture and the thing a
// case breaks.
constexpr std::string_view kClaudeStore =
    "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb";
// SetUp also registers this folder as the custom root of "chatgpt". That registration is how the
// export files written below it take part in each sync.
constexpr std::string_view kExports = "exports/chatgpt";
constexpr std::string_view kCursorUser = "Library/Application Support/Cursor/User";
constexpr std::string_view kTranscripts = ".cursor/projects/Users-me-app/agent-transcripts";
constexpr std::string_view kClineStore =
    "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev/tasks";
// Modification time stamped on every file SetUp writes. Rewrites in the tests use this time plus
// 60 or 120 seconds, so the stored cursor sees a changed time.
constexpr double kStoreFailureFileTime = 1800000000;

// Gives the text of an export file: a one-element array of conversation objects, each with one
// user message at a fixed create_time.
std::string chatgptExport(std::string_view id, std::string_view title, std::string_view text) {
    return Json::array({{{"id", id},
                         {"title", title},
                         {"messages", Json::array({{{"author", {{"role", "user"}}},
                                                    {"content", text},
                                                    {"create_time", 1700000000}}})}}})
        .dump();
}

// Builds two "say"/"text" entries one second apart. The second test halves this text to make a
// file that is not whole JSON. The library then lists the first text twice, once as the title and
// once as a message, e.g. {"Write the parser", "Write the parser", "Now done."}.
std::string clineMessages(std::string_view first, std::string_view second) {
    return Json::array({{{"ts", 1799990000000}, {"type", "say"}, {"say", "text"}, {"text", first}},
                        {{"ts", 1799990001000}, {"type", "say"}, {"say", "text"}, {"text", second}}})
        .dump();
}

// The name is spliced into the JSON unescaped, so it must not contain a quote. The second test
// reads p1's name back as the first text of cursor:p1.
std::string cursorProjects(std::string_view name) {
    return std::string(R"([{"id":"p1","name":")") + std::string(name) + R"("}])";
}

// Permission cases mean something only when the effective user id is not 0, because root reads
// through mode-0 files and folders. The case loop skips them otherwise.
bool permissionsBind() { return ::geteuid() != 0; }

// Each test gets its own temporary home, runtime environment and database. SetUp fills the home
// with one store per source, and the first clean sync yields the 8 conversations the first test
// asserts.
class StoreFailureSyncTest : public ::testing::Test {
protected:
    // Both cache files go into the one leveldb folder at kClaudeStore. That shared folder is why
    // making it unreadable fails two source kinds in one sync.
    void SetUp() override {
        settings.customRoots["chatgpt"] = path(kExports).string();
        write(std::string(kClaudeStore) + "/000003.log",
              testing::chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Parser chat",
                                  "Talked about the parser.", "2024-03-01T10:00:00Z"));
        write(std::string(kClaudeStore) + "/000005.ldb",
              testing::draftEntry("d1", R"(draft one\\nsecond line)", "1718000000000"));
        write(std::string(kExports) + "/conversations.json",
              chatgptExport("c1", "Deploy", "deploy to staging"));
        // A second export file in a subfolder gives chatgpt:c2. It lets an unreadable subfolder be
        // a case separate from an unreadable export folder.
        write(std::string(kExports) + "/archive/older.json", chatgptExport("c2", "Old", "an old question"));
        setCursorProjects(cursorProjects("Alpha"));
        write(std::string(kCursorUser) + "/workspaceStorage/ws1/workspace.json",
              R"({"folder":"/Users/me/app"})");
        write(std::string(kTranscripts) + "/t1/t1.jsonl", R"({"role":"user","content":"Fix the build"})"
                                                          "\n");
        // cursorImportDirectory is an absolute path, while write takes paths below the home. So
        // the path is made relative first.
        write(fs::relative(environment.cursorImportDirectory / "chat.md", home.path()).string(),
              "# Exported chat\n\n## User\nHi there");
        write(std::string(kClineStore) + "/t1/ui_messages.json", clineMessages("Write the parser", "Done."));
    }

    void TearDown() override {
        // Let the temporary home be removed even where a case took permissions away.
        for (const fs::path& restricted : restrictedPaths) ::chmod(restricted.c_str(), 0755);
    }

    fs::path path(std::string_view relative) const { return home.path() / relative; }
    // Writes below the home, then stamps the modification time. The default keeps all of SetUp's
    // files at one time, so only a case's own rewrite changes it.
    fs::path write(std::string_view relative, std::string_view content,
                   double modified = kStoreFailureFileTime) const {
        const fs::path file = home.write(relative, content);
        testing::setModificationTime(file, modified);
        return file;
    }
    // This path must stay equal to the `state` path in the first test's case table. Both name the
    // file that setCursorProjects creates.
    fs::path stateDatabase() const { return path(std::string(kCursorUser) + "/globalStorage/state.vscdb"); }
    // CREATE TABLE IF NOT EXISTS lets this run against an existing database. UNIQUE ON CONFLICT
    // REPLACE makes a second insert of the key replace the stored value. The projects text sits
    // inside single quotes unescaped.
    void setCursorProjects(const std::string& projects) const {
        testing::executeSQL(
            stateDatabase(),
            "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value "
            "BLOB); INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', '" +
                projects + "');");
    }

    // Builds a new service and a default-constructed registry on every call, over the same shared
    // database.
    LibrarySyncResult sync() {
        return LibrarySyncService(database, SourceAdapterRegistry()).syncAll(settings, environment);
    }

    // Map from stable id to the title followed by the message texts. Each case compares it whole
    // before and after a break.
    std::map<std::string, std::vector<std::string>> library() {
        return testing::storedConversationTexts(*database);
    }
    std::optional<SourceHealthStatus> health(SourceKind kind) {
        return testing::storedHealth(*database, kind);
    }

    std::vector<std::string> warningsMentioning(std::string_view text) {
        std::vector<std::string> found;
        for (const auto& diagnostic : database->read([&](LibraryReader& r) { return r.diagnostics(); }))
            if (diagnostic.message.find(text) != std::string::npos) found.push_back(diagnostic.message);
        return found;
    }

    // Declaration order matters here. Members initialize in that order, and environment is built
    // from home's path while database is built from environment.
    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    AppSettingsSnapshot settings;
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(environment);
    // Every path a case chmods to 0. Keeping them lets TearDown restore access even when an
    // assertion ends a case early.
    std::vector<fs::path> restrictedPaths;
};

// What is put where a store's folder or file was. A file rewritten without permissions differs
// from what the cursor recorded, so that stores read whole when anything changed read it.
enum class Breakage {
    noPermissions,
    rewrittenWithoutPermissions,
    // A named pipe put at the path. The expected causes show it is refused by its type: "not a
    // regular file" or "not a folder".
    fifo,
    file,
    folder,
    // A zero-byte file where the state database was.
    emptyFile,
    // A real SQLite file holding only an unrelated table. Opening it succeeds, and the lookup then
    // fails with "no such table".
    databaseWithoutItsTable
};

// Cases run in sequence on one home, so each case must restore its path fully before the next one
// breaks another. A failing case expects exactly its listed kinds to fail, in sync order, each
// message carrying the cause and the broken path, and each installation marked degraded.
TEST_F(StoreFailureSyncTest, AStoreThatCannotBeReadFailsItsImportAndKeepsItsConversations) {
    struct Case {
        const char* name;
        std::vector<SourceKind> failing;  // in sync order
        std::string path;                 // below the home
        Breakage breakage;
        std::string cause;
    };
    using enum Breakage;
    using K = SourceKind;
    // Case paths are below the home, so the absolute import directory is made relative.
    const std::string importFolder = fs::relative(environment.cursorImportDirectory, home.path()).string();
    const std::string claudeFile = std::string(kClaudeStore) + "/000003.log";
    const std::string state = std::string(kCursorUser) + "/globalStorage/state.vscdb";
    const std::string denied = "Permission denied";
    const std::vector<Case> cases = {
        {"Claude cache file replaced by a FIFO",
         {K::claudeChats},
         claudeFile,
         fifo,
         "it is not a regular file"},
        // Claude Desktop's cursor says the file did not change, and it took nothing from it that must be
        // read again: its draft stays without the file being read.
        {"Claude cache file without permissions", {K::claudeChats}, claudeFile, noPermissions, denied},
        {"Claude cache folder without permissions",
         {K::claudeChats, K::claudeDesktop},
         std::string(kClaudeStore),
         noPermissions,
         denied},
        {"Claude cache folder replaced by a file",
         {K::claudeDesktop},
         std::string(kClaudeStore),
         file,
         "it is not a folder"},
        {"ChatGPT export folder replaced by a FIFO",
         {K::chatgpt},
         std::string(kExports),
         fifo,
         "it is not a folder"},
        {"ChatGPT export folder without permissions",
         {K::chatgpt},
         std::string(kExports),
         noPermissions,
         denied},
        {"ChatGPT export subfolder without permissions",
         {K::chatgpt},
         std::string(kExports) + "/archive",
         noPermissions,
         denied},
        {"ChatGPT export file rewritten without permissions",
         {K::chatgpt},
         std::string(kExports) + "/conversations.json",
         rewrittenWithoutPermissions,
         denied},
        {"Cursor state database replaced by a FIFO", {K::cursor}, state, fifo, "it is not a regular file"},
        {"Cursor state database replaced by a folder", {K::cursor}, state, folder, "it is a folder"},
        {"Cursor state database replaced by an empty file", {K::cursor}, state, emptyFile, "it is empty"},
        {"Cursor state database without its table",
         {K::cursor},
         state,
         databaseWithoutItsTable,
         "no such table: ItemTable"},
        {"Cursor import folder replaced by a file", {K::cursor}, importFolder, file, "it is not a folder"},
        {"Cursor import folder without permissions", {K::cursor}, importFolder, noPermissions, denied},
        {"Cursor projects folder replaced by a file",
         {K::cursor},
         ".cursor/projects",
         file,
         "it is not a folder"},
        {"Cursor transcripts folder without permissions",
         {K::cursor},
         std::string(kTranscripts),
         noPermissions,
         denied},
        {"Cursor workspace storage replaced by a file",
         {K::cursor},
         std::string(kCursorUser) + "/workspaceStorage",
         file,
         "it is not a folder"},
        {"Cline tasks folder replaced by a file",
         {K::cline},
         std::string(kClineStore),
         file,
         "it is not a folder"},
        {"Cline task folder without permissions",
         {K::cline},
         std::string(kClineStore) + "/t1",
         noPermissions,
         denied},
    };

    // Baseline from a clean first sync. One conversation from each store family the cases break is
    // checked to be present, so "library unchanged" later proves those survived.
    ASSERT_TRUE(sync().refreshFailures.empty());
    const auto before = library();
    ASSERT_EQ(before.size(), 8u);
    ASSERT_TRUE(before.count("claudeChats:aaaaaaaa-0000-4000-8000-000000000001"));
    ASSERT_TRUE(before.count("claudeDesktop:d1"));
    ASSERT_TRUE(before.count("chatgpt:c2"));
    ASSERT_TRUE(before.count("cursor:p1"));
    ASSERT_TRUE(before.count("cline:t1"));
    // One holding place serves every case, because each moved-away store is moved back before the
    // next case.
    const fs::path aside = path("aside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool permissions = c.breakage == noPermissions || c.breakage == rewrittenWithoutPermissions;
        if (permissions && !permissionsBind()) continue;  // root reads through any permission
        const fs::path broken = path(c.path);
        // For rewrittenWithoutPermissions the mtime also moves 60 seconds later while access is
        // gone. A source that rereads changed files then has to open a file it cannot read.
        if (permissions) {
            restrictedPaths.push_back(broken);
            ASSERT_EQ(::chmod(broken.c_str(), 0), 0);
            if (c.breakage == rewrittenWithoutPermissions)
                testing::setModificationTime(broken, kStoreFailureFileTime + 60);
        } else {
            // rename moves the file or folder whole, so its content waits at `aside` and returns
            // intact. The replacement is then created at the freed path.
            fs::rename(broken, aside);
            if (c.breakage == fifo) {
                ASSERT_EQ(::mkfifo(broken.c_str(), 0644), 0);
            }
            // Writes a short text file where a folder was expected.
            if (c.breakage == file) std::ofstream(broken) << "not a folder";
            if (c.breakage == folder) fs::create_directory(broken);
            // The temporary stream creates the file and closes it at the end of the statement,
            // leaving zero bytes.
            if (c.breakage == emptyFile) std::ofstream{broken};
            if (c.breakage == databaseWithoutItsTable)
                testing::executeSQL(broken, "CREATE TABLE unrelated (x);");
        }

        const auto result = sync();
        // The count is asserted first, so the index loop below cannot read past refreshFailures.
        ASSERT_EQ(result.refreshFailures.size(), c.failing.size());
        for (std::size_t i = 0; i < c.failing.size(); ++i) {
            EXPECT_NE(result.refreshFailures[i].find(c.cause), std::string::npos)
                << result.refreshFailures[i];
            // Each failure message must name the full broken path, e.g. the absolute state.vscdb
            // path below the home.
            EXPECT_NE(result.refreshFailures[i].find(broken.string()), std::string::npos)
                << result.refreshFailures[i];
            EXPECT_EQ(health(c.failing[i]), SourceHealthStatus::degraded);
        }
        // The failed sync must leave all 8 conversations, hidden ones included, with their titles
        // and texts exactly as before.
        EXPECT_EQ(library(), before);

        // Whole again: synced as before.
        if (permissions) {
            ::chmod(broken.c_str(), fs::is_directory(broken) ? 0755 : 0644);
        } else {
            fs::remove_all(broken);
            fs::rename(aside, broken);
        }
        // The restored store must sync cleanly and give the baseline again. A sync that recorded
        // the broken state as a cursor would now drop or change conversations.
        EXPECT_TRUE(sync().refreshFailures.empty());
        EXPECT_EQ(library(), before);
    }
}

// Inside a store: a task file cut short, a transcript or export with a byte that is not UTF-8, or a
// projects value that no longer parses keeps what it gave, with a warning naming it; read again once
// whole.
TEST_F(StoreFailureSyncTest, AFileThatNoLongerParsesKeepsItsConversation) {
    // Baseline from a clean sync, compared with the library after the damaged files are synced.
    ASSERT_TRUE(sync().refreshFailures.empty());
    const auto before = library();

    const std::string messages = clineMessages("Write the parser", "Done.");
    // Half of the serialized array, so the file ends in the middle of the JSON. The later mtime
    // marks it as changed.
    const fs::path ui = write(std::string(kClineStore) + "/t1/ui_messages.json",
                              messages.substr(0, messages.size() / 2), kStoreFailureFileTime + 60);
    // The second line carries the single byte \xe9. Alone it is not a valid UTF-8 sequence, so the
    // transcript is not UTF-8 text.
    const fs::path transcript = write(std::string(kTranscripts) + "/t1/t1.jsonl",
                                      "{\"role\":\"user\",\"content\":\"Fix the build\"}\n"
                                      "{\"role\":\"user\",\"content\":\"caf\xe9\"}\n",
                                      kStoreFailureFileTime + 60);
    const fs::path exported = environment.cursorImportDirectory / "chat.md";
    // The literal is split after \xff because 'e' is a hex digit: "\xffere" would be read as one
    // longer escape. \xff never occurs in UTF-8.
    write(fs::relative(exported, home.path()).string(),
          "# Exported chat\n\n## User\nHi th\xff"
          "ere",
          kStoreFailureFileTime + 60);
    // The database is removed first, so the table is recreated holding only the truncated value.
    // The value stops inside "name", so it no longer parses.
    fs::remove(stateDatabase());
    setCursorProjects(R"([{"id":"p1","na)");

    // A file that no longer parses is not a refresh failure. The sync succeeds, the library stays
    // at the baseline, and only warnings are added.
    ASSERT_TRUE(sync().refreshFailures.empty());
    EXPECT_EQ(library(), before);
    // Exactly one warning per damaged file. The closing quote after the path keeps a longer path
    // that starts with this one from matching.
    EXPECT_EQ(warningsMentioning(ui.string() + "\u201d couldn't be read: it is not whole JSON").size(), 1u);
    for (const fs::path& file : {transcript, exported}) {
        EXPECT_EQ(warningsMentioning(file.string() + "\u201d couldn't be read: it is not UTF-8 text").size(),
                  1u)
            << file;
    }
    // The projects warning names the key and then the database path, each between curly quotes.
    EXPECT_EQ(
        warningsMentioning("glass.localAgentProjects.v1\u201d of \u201c" + stateDatabase().string()).size(),
        1u);

    // Whole again: read again at the next sync.
    write(std::string(kClineStore) + "/t1/ui_messages.json", clineMessages("Write the parser", "Now done."),
          kStoreFailureFileTime + 120);
    // The database is removed again so the new projects value is the only row, this time naming
    // the project "Beta".
    fs::remove(stateDatabase());
    setCursorProjects(cursorProjects("Beta"));
    EXPECT_TRUE(sync().refreshFailures.empty());
    const auto after = library();
    // The new second message, "Now done.", shows the task file was read again once it was whole.
    EXPECT_EQ(after.at("cline:t1"),
              (std::vector<std::string>{"Write the parser", "Write the parser", "Now done."}));
    // The front of the list is the title, taken from the project name.
    EXPECT_EQ(after.at("cursor:p1").front(), "Beta");
    // The warning about ui_messages.json does not outlive the file becoming whole again.
    EXPECT_TRUE(warningsMentioning(ui.string()).empty());
}

}  // namespace
}  // namespace tolva
