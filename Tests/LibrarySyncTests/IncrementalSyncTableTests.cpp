// Every source's store in one home, changed one kind of change at a time: after each change an
// incremental sync leaves the library exactly as a first sync of the same home into a new library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceStoreContents.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::jsonLines;

// Base modification time in seconds for every store file. changeTime starts here and rises by 60
// before each change.
constexpr double kTableFileTime = 1800000000;
// The session whose transcript under -work-demo gets a line appended, and which the sessions index
// change describes.
constexpr std::string_view kIncrementalDemoSession = "5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01";
// The session the appended history line renames without touching its transcript.
constexpr std::string_view kNotesSession = "8c41f0d2-7b3e-4a9d-b1c6-2e5f9a0d3c44";
// Each word matches some store or change text. "renamed" catches the renamed titles, so renames
// show in the search part of the snapshot.
const std::vector<std::string> kSearchWords = {"parser", "deploy", "ledger", "renamed"};

// The library's contents without the moments blobs were made, which some sources take from the
// import itself.
std::string comparable(const std::string& snapshot) {
    // Both sides of every comparison pass through here, so a blob time taken from the moment of
    // import cannot make two syncs differ. The dump uses an indent of 1.
    Json parsed = Json::parse(snapshot);
    for (auto& [id, conversation] : parsed["conversations"].items()) {
        for (Json& blob : conversation["blobs"]) blob.erase("createdAt");
    }
    return parsed.dump(1);
}

std::string claudeLine(std::string_view type, std::string_view session, std::string_view uuid,
                       std::string_view text) {
    // The type serves as both the record type and the message role. There is no trailing newline:
    // append adds one, and write does not.
    return Json{{"type", type},
                {"sessionId", session},
                {"uuid", uuid},
                {"cwd", "/work/demo"},
                {"timestamp", "2026-01-10T10:00:00Z"},
                {"message", {{"role", type}, {"content", text}}}}
        .dump();
}

std::string rolloutLine(std::string_view role, std::string_view text) {
    // Every rollout line shares this timestamp, and the message role and text are the only parts
    // that vary.
    return Json{{"timestamp", "2025-09-19T09:02:12.457Z"},
                {"type", "response_item"},
                {"payload",
                 {{"type", "message"},
                  {"role", role},
                  {"content", Json::array({{{"type", "input_text"}, {"text", text}}})}}}}
        .dump();
}

Json uiSay(std::string_view say, std::string_view text, double ts) {
    // One ui_messages entry whose say kind is chosen by the caller, such as text, api_req_started
    // or task_progress.
    return Json{{"ts", ts}, {"type", "say"}, {"say", say}, {"text", text}};
}

class IncrementalSyncTableTest : public ::testing::Test {
protected:
    // Every source's root is set in settings.customRoots under its raw kind value to
    // stores/<folder>. claudeChats and claudeDesktop share "claude-app". The 14 kinds here are the
    // 14 the test expects to find conversations for.
    void SetUp() override {
        // Every source is found at a folder of its own, set in the settings.
        for (const auto& [kind, folder] :
             std::vector<std::pair<SourceKind, std::string>>{{SourceKind::claude, "claude"},
                                                             {SourceKind::codex, "codex"},
                                                             {SourceKind::gemini, "gemini"},
                                                             {SourceKind::copilot, "copilot"},
                                                             {SourceKind::aider, "aider"},
                                                             {SourceKind::opencode, "opencode"},
                                                             {SourceKind::conductor, "conductor"},
                                                             {SourceKind::goose, "goose"},
                                                             {SourceKind::cline, "cline"},
                                                             {SourceKind::rooCode, "roo"},
                                                             {SourceKind::chatgpt, "chatgpt"},
                                                             {SourceKind::claudeChats, "claude-app"},
                                                             {SourceKind::claudeDesktop, "claude-app"},
                                                             {SourceKind::cursor, "cursor"}}) {
            home.settings.customRoots[std::string(rawValue(kind))] = store(folder).string();
        }
        // Copied fixture files are all dated kTableFileTime by copyFixture.
        copyFixture("claude", "claude");
        copyFixture("gemini", "gemini");
        copyFixture("copilot", "copilot");
        // Only the fixture's Projects folder becomes the aider root. The "api" project is added by
        // hand so one project's history can later be removed.
        copyFixture("aider/Projects", "aider");
        write("aider/api/.aider.chat.history.md",
              "# aider chat started at 2025-12-05 10:00:00\n\n#### tidy the ledger module\n");

        // Two rollouts for the state database's threads. Their absolute store paths are embedded
        // in the SQL, so the threads point at these files.
        write("codex/sessions/2025/09/19/rollout-alpha.jsonl",
              rolloutLine("user", "Fix the parser") + "\n" + rolloutLine("assistant", "Fixed.") + "\n");
        write("codex/sessions/2025/09/19/rollout-beta.jsonl", rolloutLine("user", "Add tests") + "\n");
        // Thread beta has an empty title, and its rollout is the one later grown.
        sql("codex/state_5.sqlite",
            "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, updated_at "
            "INTEGER, title TEXT, source TEXT, cwd TEXT, first_user_message TEXT);"
            "INSERT INTO threads VALUES ('alpha', '" +
                store("codex/sessions/2025/09/19/rollout-alpha.jsonl").string() +
                "', 1758272500, 1758272600, 'Alpha', 'cli', '/work/app', 'Fix the parser');"
                "INSERT INTO threads VALUES ('beta', '" +
                store("codex/sessions/2025/09/19/rollout-beta.jsonl").string() +
                "', 1758276000, 1758276100, '', 'cli', '/work/app', 'Add tests');");

        sql("opencode/opencode.db", testing::kOpenCodeStore);
        // The shared conductor store, plus one user message mentioning "deploy".
        sql("conductor/conductor.db",
            std::string(testing::kConductorStore) +
                "INSERT INTO session_messages VALUES ('x', 'c1', 'user', 'Ship the deploy', "
                "NULL, '2025-09-18T00:30:00Z', NULL);");
        // One goose session with one user message. content_json is an array of typed parts, and
        // the tool change adds request and response parts.
        sql("goose/sessions.db",
            "CREATE TABLE sessions (id TEXT PRIMARY KEY, description TEXT, working_dir TEXT, created_at "
            "TIMESTAMP, updated_at TIMESTAMP);"
            "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT, "
            "created_timestamp INTEGER);"
            "INSERT INTO sessions VALUES ('g1', 'Goose chat', '/work/g', '2025-09-17 10:00:00', "
            "'2025-09-17 10:05:00');"
            "INSERT INTO messages VALUES (1, 'g1', 'user', '[{\"type\":\"text\",\"text\":\"Hello goose\"}]', "
            "1758103200);");

        // The api_req_started entry repeats the task inside its request. A later change rewrites
        // the file without it.
        write("cline/tasks/1800000000001/ui_messages.json",
              Json::array(
                  {uiSay("text", "Fix the parser", 1799990000000),
                   uiSay("api_req_started", R"({"request":"<task>Fix the parser</task>"})", 1799990000500),
                   uiSay("text", "Done.", 1799990002000)})
                  .dump());
        write("cline/tasks/1800000000001/task_metadata.json", Json{{"cwd", "/work/parser"}}.dump());
        // Two Roo tasks, so one can be removed while the source still has a conversation.
        write("roo/tasks/b4c1/ui_messages.json",
              Json::array({uiSay("text", "Roo: deploy to staging", 1799992000000)}).dump());
        write("roo/tasks/b4c2/ui_messages.json",
              Json::array({uiSay("text", "Roo: a second task", 1799992500000)}).dump());

        write("chatgpt/https_chatgpt.com_0.indexeddb.leveldb/conversations.json",
              Json::array({{{"id", "c1"},
                            {"title", "Parser bug"},
                            {"messages", Json::array({{{"author", {{"role", "user"}}},
                                                       {"content", "the parser fails"},
                                                       {"create_time", 1700000000}}})}}})
                  .dump());
        // One log holding a chat record and a draft entry. The later change adds another log with
        // a rewritten draft of the same id.
        write("claude-app/IndexedDB/https_claude.ai_0.indexeddb.leveldb/000003.log",
              testing::chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Parser chat",
                                  "Talked about the parser.", "2024-03-01T10:00:00Z") +
                  testing::draftEntry("d1", "a deploy draft", "1718000000000"));

        // The key column is UNIQUE ON CONFLICT REPLACE, so a later INSERT of the same key replaces
        // the row. The rename change relies on that.
        sql("cursor/User/globalStorage/state.vscdb",
            "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
            "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', "
            "'[{\"id\":\"p1\",\"name\":\"Alpha\",\"lastUpdatedAt\":1700000000}]');"
            "INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', '{\"t1\":\"p1\"}');");
        // This transcript lies under the home's .cursor folder, not under stores. Its path is kept
        // for the grow change, which cannot use append.
        cursorTranscript =
            home.write(".cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl",
                       jsonLines({Json{{"role", "user"}, {"content", "Fix the ledger"}}}), kTableFileTime);
    }

    // Every store lives under <home>/stores/<relative>.
    fs::path store(std::string_view relative) const { return home.path("stores") / relative; }

    // Writes a store file dated with the next change's time, so that every change shows.
    fs::path write(std::string_view relative, std::string_view content) {
        // Creating parent folders lets a change add a new session or task folder. Truncation makes
        // each write a full rewrite.
        const fs::path file = store(relative);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        testing::setModificationTime(file, changeTime);
        return file;
    }
    fs::path append(std::string_view relative, std::string_view line) {
        // Opens in append mode, which creates a missing file but not its folders. The added
        // newline ends the line.
        const fs::path file = store(relative);
        std::ofstream(file, std::ios::binary | std::ios::app) << line << "\n";
        testing::setModificationTime(file, changeTime);
        return file;
    }
    void sql(std::string_view relative, const std::string& statements) const {
        // Unlike write and append, this sets no modification time.
        testing::executeSQL(store(relative), statements);
    }
    void copyFixture(std::string_view fixture, std::string_view into) {
        // Only the parent is created, so the recursive copy makes the target folder itself.
        fs::create_directories(store(into).parent_path());
        fs::copy(fs::path(TOLVA_FIXTURES_DIR) / fixture, store(into), fs::copy_options::recursive);
        // Every copied regular file gets kTableFileTime, so the fixtures start at a known time.
        for (const auto& entry : fs::recursive_directory_iterator(store(into))) {
            if (entry.is_regular_file()) testing::setModificationTime(entry.path(), kTableFileTime);
        }
    }
    // Where the Claude desktop application keeps its Claude Code session files in this home.
    fs::path claudeDesktopSessions() const {
        // Exactly one installation is expected. at(0) throws if none is found, and its metadata
        // must hold a desktopRoot string.
        const auto found = ClaudeCodeAdapter().discoverInstallations(home.settings, home.environment);
        EXPECT_EQ(found.size(), 1u);
        return fs::path(Json::parse(*found.at(0).metadataJSON)["desktopRoot"].get<std::string>()) /
               "claude-code-sessions";
    }

    static void syncInto(std::shared_ptr<TolvaDatabase> library, const AppSettingsSnapshot& settings,
                         const AppRuntimeEnvironment& environment) {
        const LibrarySyncResult result =
            LibrarySyncService(std::move(library), SourceAdapterRegistry()).syncAll(settings, environment);
        // gtest evaluates the streamed message only when the check fails, so front() is reached
        // only when failures are not empty.
        EXPECT_TRUE(result.refreshFailures.empty()) << result.refreshFailures.front();
    }
    // Always the fixture's own database, so after SetUp's state every sync is incremental.
    void sync() { syncInto(database, home.settings, home.environment); }
    std::string snapshot() { return comparable(testing::librarySnapshot(*database, kSearchWords)); }
    std::string snapshotOfAFullSync() const {
        testing::TemporaryDirectory elsewhere;
        AppRuntimeEnvironment environment(home.environment.homeDirectory, elsewhere.path());
        // The constructor gives only the home and library directories. The cursor import directory
        // is copied so the full sync reads the same one.
        environment.cursorImportDirectory = home.environment.cursorImportDirectory;
        auto fresh = std::make_shared<TolvaDatabase>(environment);
        syncInto(fresh, home.settings, environment);
        return comparable(testing::librarySnapshot(*fresh, kSearchWords));
    }

    testing::AdapterHome home;
    // Declared after home, so home.environment exists when the database is made.
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(home.environment);
    // Raised by 60 before each change, so each write or append dates its file later than any
    // before it.
    double changeTime = kTableFileTime;
    fs::path cursorTranscript;
};

TEST_F(IncrementalSyncTableTest, EveryKindOfChangeEndsAsAFullSync) {
    const std::string demo = "claude/projects/-work-demo/" + std::string(kIncrementalDemoSession) + ".jsonl";
    // what labels every assertion for its change. apply changes the stores in place.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in order on one home, and later ones build on earlier ones. The "new"
    // session made by the second change is named by the desktop entry and by the history rewrite.
    const std::vector<Change> changes = {
        {"Claude Code: a line appended to a transcript",
         [&] {
             append(demo, claudeLine("assistant", kIncrementalDemoSession, "z1", "The parser builds now."));
         }},
        {"Claude Code: a new session",
         [&] {
             // Session "new" in -work-notes, with uuid n1 and a ledger question.
             write("claude/projects/-work-notes/new.jsonl",
                   claudeLine("user", "new", "n1", "A ledger question"));
         }},
        {"Claude Code: a transcript removed",
         [&] { fs::remove(store("claude/projects/-work-notes/agent-9f8e7d6c.jsonl")); }},
        {"Claude Code: the history names an unchanged session",
         [&] {
             // Only the history changes. The named session's transcript keeps its old time.
             append(
                 "claude/history.jsonl",
                 Json{{"display", "renamed notes"}, {"project", "/work/notes"}, {"sessionId", kNotesSession}}
                     .dump());
         }},
        {"Claude Code: a sessions index written",
         [&] {
             write("claude/projects/-work-demo/sessions-index.json",
                   Json{{"entries", Json::array({{{"sessionId", kIncrementalDemoSession},
                                                  {"summary", "Deploy summary"},
                                                  {"projectPath", "/work/indexed"}}})}}
                       .dump());
         }},
        {"Claude Code: a desktop entry added",
         [&] {
             // Written with a plain stream rather than write, so this file's time is not set to
             // changeTime.
             const fs::path file = claudeDesktopSessions() / "local_1.json";
             fs::create_directories(file.parent_path());
             std::ofstream(file) << Json{
                 {"sessionId", "local_1"},
                 {"cliSessionId", "new"},
                 {"title", "Desktop ledger title"},
                 {"cwd", "/desktop"}}.dump();
         }},
        {"Claude Code: the history rewritten",
         [&] {
             // Replaces the whole history with one line, which drops the rename appended before.
             write("claude/history.jsonl",
                   Json{{"display", "only this"}, {"sessionId", "new"}}.dump() + "\n");
         }},
        {"Codex: a line appended to a rollout",
         [&] {
             append("codex/sessions/2025/09/19/rollout-beta.jsonl", rolloutLine("assistant", "Tests added."));
         }},
        {"Codex: a thread renamed in the state database alone",
         [&] {
             // The title changes in the state database alone. The rollout file is untouched.
             sql("codex/state_5.sqlite", "UPDATE threads SET title = 'Alpha renamed' WHERE id = 'alpha';");
         }},
        {"Codex: a thread removed",
         [&] { sql("codex/state_5.sqlite", "DELETE FROM threads WHERE id = 'beta';"); }},
        {"Gemini CLI: a line appended to a chat log",
         [&] {
             // The appended record continues the chat log with a user question about the parser.
             append(
                 "gemini/tmp/8e4b7a21/chats/session-2026-04-23T12-52-7d41c2e9.jsonl",
                 R"({"id":"g-7","timestamp":"2026-04-23T12:56:00.000Z","type":"user","content":[{"text":"And the parser?"}]})");
         }},
        {"Gemini CLI: a chat file removed",
         [&] { fs::remove(store("gemini/tmp/3f2a9c0b/chats/session-2025-12-01T21-45-5b959dae.json")); }},
        {"GitHub Copilot CLI: an event appended",
         [&] {
             // The event's created_at is in milliseconds.
             append("copilot/session-state/7c1e4b2a/events.jsonl",
                    R"({"event":"user_message","text":"Now the deploy","created_at":1776964300000})");
         }},
        {"Aider: a chat appended",
         [&] { append("aider/webapp/.aider.chat.history.md", "\n#### add a flag for the parser\n"); }},
        {"Aider: one project's chat history removed",
         [&] { fs::remove(store("aider/api/.aider.chat.history.md")); }},
        {"OpenCode: a message added",
         [&] {
             // Message m2 and its text part join session ses1. The session's time_updated is
             // raised with them.
             sql("opencode/opencode.db",
                 "INSERT INTO message VALUES ('m2', 'ses1', 1758270020000, '{\"role\":\"assistant\"}');"
                 "INSERT INTO part VALUES ('p2', 'm2', 2, '{\"type\":\"text\",\"text\":\"Styled the deploy "
                 "page\"}');"
                 "UPDATE session SET time_updated = 1758270200000;");
         }},
        {"Conductor: a session renamed",
         [&] { sql("conductor/conductor.db", "UPDATE sessions SET title = 'Conductor renamed';"); }},
        {"Goose: a tool call and its result added",
         [&] {
             // The request and its result share id "t", so they pair as one tool call and its
             // output.
             sql("goose/sessions.db",
                 "INSERT INTO messages VALUES (2, 'g1', 'assistant', "
                 "'[{\"type\":\"toolRequest\",\"id\":\"t\","
                 "\"toolCall\":{\"status\":\"success\",\"value\":{\"name\":\"shell\",\"arguments\":{"
                 "\"command\":"
                 "\"ls\"}}}}]', 1758103300);"
                 "INSERT INTO messages VALUES (3, 'g1', 'user', '[{\"type\":\"toolResponse\",\"id\":\"t\","
                 "\"toolResult\":{\"status\":\"success\",\"value\":[{\"type\":\"text\",\"text\":\"a "
                 "b\"}]}}]', "
                 "1758103310);");
         }},
        {"Goose: a session renamed",
         [&] { sql("goose/sessions.db", "UPDATE sessions SET description = 'Goose renamed';"); }},
        {"Cline: a task's messages grow",
         [&] {
             // A full rewrite: the api_req_started entry goes, and a task_progress entry and a new
             // text arrive.
             write("cline/tasks/1800000000001/ui_messages.json",
                   Json::array({uiSay("text", "Fix the parser", 1799990000000),
                                uiSay("text", "Done.", 1799990002000),
                                uiSay("task_progress", "- [x] parser", 1799990003000),
                                uiSay("text", "Also the deploy.", 1799990004000)})
                       .dump());
         }},
        {"Cline: a task's metadata changed",
         [&] {
             // Only the metadata changes. ui_messages keeps its old time.
             write("cline/tasks/1800000000001/task_metadata.json", Json{{"cwd", "/work/other"}}.dump());
         }},
        {"Roo Code: a task removed", [&] { fs::remove_all(store("roo/tasks/b4c2")); }},
        {"ChatGPT: the cache rewritten",
         [&] {
             // Conversation c1 is replaced by c2, so c1 must leave the library.
             write("chatgpt/https_chatgpt.com_0.indexeddb.leveldb/conversations.json",
                   Json::array({{{"id", "c2"},
                                 {"title", "Deploy"},
                                 {"messages", Json::array({{{"author", {{"role", "user"}}},
                                                            {"content", "deploy to staging"},
                                                            {"create_time", 1700000500}}})}}})
                       .dump());
         }},
        {"ChatGPT: a desktop conversation folder added",
         [&] {
             // A folder holding only a user.txt file, next to the cache file.
             write("chatgpt/https_chatgpt.com_0.indexeddb.leveldb/conversations-c4/user.txt",
                   "A desktop parser question.");
         }},
        {"Claude web chats and Claude Desktop: a log file added",
         [&] {
             // A later log that rewrites draft d1 and adds a second chat.
             write("claude-app/IndexedDB/https_claude.ai_0.indexeddb.leveldb/000007.log",
                   testing::draftEntry("d1", "the deploy draft, rewritten", "1718000200000") +
                       testing::chatRecord("bbbbbbbb-0000-4000-8000-000000000002", "Ledger chat",
                                           "About the ledger.", "2024-04-01T10:00:00Z"));
         }},
        {"Cursor: a transcript grows",
         [&] {
             // The file is outside stores, so it is appended with a plain stream and then dated by
             // hand.
             std::ofstream(cursorTranscript, std::ios::app)
                 << Json{{"role", "assistant"}, {"content", "The ledger balances."}}.dump() << "\n";
             testing::setModificationTime(cursorTranscript, changeTime);
         }},
        {"Cursor: the state database's projects renamed",
         [&] {
             // The same key replaces the projects row with a renamed project and a later
             // lastUpdatedAt.
             sql("cursor/User/globalStorage/state.vscdb",
                 "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', "
                 "'[{\"id\":\"p1\",\"name\":\"Alpha renamed\",\"lastUpdatedAt\":1700000900}]');");
         }},
    };

    // ASSERT stops the test here if the first sync already differs from a full sync, since every
    // later step compares against it.
    sync();
    std::string before = snapshot();
    ASSERT_EQ(before, snapshotOfAFullSync()) << "the first sync";
    // Collects the source kind of every conversation, hidden ones included.
    std::set<SourceKind> sources;
    for (const auto& conversation :
         database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); }))
        sources.insert(conversation.sourceKind);
    // 14 is the number of kinds set in SetUp, so every source took part in the check.
    EXPECT_EQ(sources.size(), 14u) << "every source has conversations";

    for (const Change& change : changes) {
        // Raised before apply so each change's files carry a new time.
        changeTime += 60;
        change.apply();
        sync();
        const std::string after = snapshot();
        // This check fails if a change never reached the library, which would make the equality
        // below prove nothing.
        EXPECT_NE(after, before) << change.what << ": the change shows in the library";
        EXPECT_EQ(after, snapshotOfAFullSync()) << change.what;
        // The next change is compared against this state.
        before = after;
    }
    // A last sync with nothing changed must leave the library as it was.
    sync();
    EXPECT_EQ(snapshot(), before) << "nothing changed since";
}

}  // namespace
}  // namespace tolva
