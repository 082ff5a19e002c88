#include <gtest/gtest.h>

#include <set>

#include "Platform/Error.h"
#include "SourceAdapters/Goose/GooseAdapter.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;
using testing::parsedJSON;

class GooseAdapterTest : public ::testing::Test {
protected:
    fs::path defaultRoot() const { return home.path() / ".config/goose"; }

    std::vector<SourceInstallation> discover(const AppSettingsSnapshot& settings = {}) const {
        return adapter.discoverInstallations(settings, environment);
    }

    SourceImportBatch importRoot(const fs::path& root) const {
        return testing::importSoleInstallation(adapter, environment,
                                               testing::settingsWithRoot(SourceKind::goose, root.string()));
    }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    GooseAdapter adapter;
};

TEST_F(GooseAdapterTest, DiscoversTheOverrideOrEachDefaultFolderWithADatabase) {
    EXPECT_TRUE(discover().empty());

    // Goose's configuration folder holds no sessions: without a database it is no installation.
    fs::create_directories(defaultRoot());
    home.write(".config/goose/config.yaml", "GOOSE_PROVIDER: x\n");
    EXPECT_TRUE(discover().empty());

    home.write("Library/Application Support/goose/goose.db", "");
    home.write(".config/goose/sessions.db", "");
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "goose:" + defaultRoot().string());
    EXPECT_EQ(found[1].rootPath, (home.path() / "Library/Application Support/goose").string());
    EXPECT_EQ(found[0],
              (SourceInstallation{
                  "goose:" + defaultRoot().string(), SourceKind::goose, "Goose", defaultRoot().string(),
                  SourceAccessMode::readOnly, true, true, SourceHealthStatus::degraded,
                  "Goose import is best-effort and currently depends on the local session database shape.",
                  std::nullopt, std::nullopt}));

    EXPECT_EQ(discover(testing::settingsWithRoot(SourceKind::goose, " \n ")).size(), 2u);  // blank: defaults
    fs::create_directories(home.path() / "empty");
    EXPECT_EQ(discover(testing::settingsWithRoot(SourceKind::goose, "~/empty")).size(), 1u)
        << "an override is taken without a database, so its import can say none was found";
    EXPECT_TRUE(
        discover(testing::settingsWithRoot(SourceKind::goose, (home.path() / "none").string())).empty());
    const auto custom = discover(testing::settingsWithRoot(SourceKind::goose, "~/.config/goose"));
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].rootPath, defaultRoot().string());
}

TEST_F(GooseAdapterTest, MissingDatabaseOrSessionTableIsAWarningWithoutCursor) {
    fs::create_directories(defaultRoot());
    auto batch = importRoot(defaultRoot());
    const std::string installationID = "goose:" + defaultRoot().string();
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "goose-db-missing-" + installationID);
    EXPECT_EQ(batch.diagnostics[0].message,
              "No Goose session database was found under " + defaultRoot().string() + ".");
    EXPECT_FALSE(batch.cursor);

    // A database without the sessions table is one being made or replaced: the import fails, so
    // that the library keeps what it holds.
    executeSQL(defaultRoot() / "storage.db", "CREATE TABLE chats (id TEXT);");
    try {
        importRoot(defaultRoot());
        ADD_FAILURE() << "a database without its table imported";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "The Goose database at " + (defaultRoot() / "storage.db").string() +
                                           " does not contain a recognizable sessions table.");
    }
}

TEST_F(GooseAdapterTest, ImportsSessionsAndMessageRows) {
    const fs::path database = defaultRoot() / "sessions.db";
    executeSQL(
        database,
        "CREATE TABLE Sessions (id TEXT, name TEXT, description TEXT, working_dir TEXT, provider TEXT, "
        "created_at TEXT, updated_at INTEGER, messages TEXT);"
        "CREATE TABLE Messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content TEXT, "
        "created_at INTEGER);"
        "INSERT INTO Sessions VALUES ('s1', '  Refactor parser ', NULL, '/work/parser', 'anthropic', "
        "'2025-01-02T03:04:05Z', 1735790000, NULL);"
        "INSERT INTO Sessions VALUES (' s2 ', NULL, NULL, NULL, NULL, NULL, 1735800000, "
        "'[{\"role\":\"user\",\"content\":\"Embedded question\"}]');"
        "INSERT INTO Sessions VALUES ('s3', NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO Sessions VALUES (NULL, 'no id', NULL, NULL, NULL, NULL, 1, NULL);"
        "INSERT INTO Sessions VALUES ('s4', 'Tie', NULL, NULL, NULL, NULL, 1735790000, NULL);"
        "INSERT INTO Messages (session_id, role, content, created_at) VALUES "
        "('s1', 'user', '[{\"type\":\"text\",\"text\":\"Please refactor\"}]', 1735787100),"
        "('s1', 'assistant', '   ', 1735787200),"
        "('s1', 'assistant', 'Done', NULL),"
        "('s4', 'user', '', NULL),"
        "('elsewhere', 'user', 'orphan', NULL);");
    const auto batch = importRoot(defaultRoot());
    const std::string installationID = "goose:" + defaultRoot().string();

    EXPECT_EQ(testing::conversationIDs(batch),
              (std::vector<std::string>{"goose:s2", "goose:s1", "goose:s4", "goose:s3"}));

    const ConversationRecord& s1 = batch.conversations[1];
    EXPECT_EQ(s1.sourceConversationID, "s1");
    EXPECT_EQ(s1.title, "Refactor parser");
    EXPECT_EQ(s1.subtitle, "anthropic");
    EXPECT_EQ(s1.projectPath, "/work/parser");
    EXPECT_EQ(s1.sourceFilePath, database.string());
    EXPECT_EQ(s1.createdAt, 1735787045.0);
    EXPECT_EQ(s1.updatedAt, 1735790000.0);
    EXPECT_FALSE(s1.isWritable);
    EXPECT_TRUE(s1.isBeta);
    EXPECT_EQ(s1.confidence, 0.72);
    EXPECT_EQ(s1.messageCount, 2);
    EXPECT_EQ(s1.lastMessagePreview, "Done");
    EXPECT_EQ(parsedJSON(s1.rawMetadataJSON)["working_dir"], "/work/parser");

    const ConversationRecord& s2 = batch.conversations[0];
    EXPECT_EQ(s2.stableID, "goose:s2");
    EXPECT_EQ(s2.title, "Embedded question");  // from its first user message
    EXPECT_EQ(s2.createdAt, kDistantPast);
    EXPECT_EQ(s2.messageCount, 1);

    const ConversationRecord& s3 = batch.conversations[3];
    EXPECT_EQ(s3.title, "Goose Session");
    EXPECT_EQ(s3.createdAt, kDistantPast);
    EXPECT_EQ(s3.updatedAt, kDistantPast);
    EXPECT_EQ(s3.confidence, 0.35);
    EXPECT_FALSE(s3.lastMessagePreview);

    std::vector<std::string> texts;
    for (const auto& m : batch.messages)
        texts.push_back(m.conversationID + " " + std::to_string(m.ordinal) + " " + m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"goose:s1 0 Please refactor", "goose:s1 2 Done",
                                               "goose:s2 0 Embedded question"}));
    EXPECT_EQ(batch.messages[1].createdAt, 1735790000.0);  // the session's updated date

    ASSERT_EQ(batch.rawBlobs.size(), 4u);
    EXPECT_EQ(batch.rawBlobs[0].id, "goose:s1:goose-raw");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "goose-raw");
    EXPECT_EQ(batch.rawBlobs[0].conversationID, "goose:s1");
    EXPECT_EQ(batch.rawBlobs[0].sourcePath, database.string());
    EXPECT_EQ(batch.rawBlobs[0].createdAt, 1735790000.0);
    EXPECT_EQ(
        batch.rawBlobs[0].content,
        R"({"content":"[{\"type\":\"text\",\"text\":\"Please refactor\"}]","created_at":1735787100,"id":1,"role":"user","session_id":"s1"})"
        "\n"
        R"({"content":"   ","created_at":1735787200,"id":2,"role":"assistant","session_id":"s1"})"
        "\n"
        R"({"content":"Done","created_at":null,"id":3,"role":"assistant","session_id":"s1"})");
    EXPECT_EQ(batch.rawBlobs[1].content, R"([{"role":"user","content":"Embedded question"}])");
    EXPECT_EQ(parsedJSON(batch.rawBlobs[2].content)["id"], "s3");  // the row itself
    EXPECT_EQ(batch.rawBlobs[3].id, "goose:s4:goose-raw");         // its blank row still counts

    EXPECT_TRUE(batch.diagnostics.empty());
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "goose-db-v3");
    EXPECT_EQ(batch.cursor->installationID, installationID);
    const Json payload = parsedJSON(batch.cursor->payloadJSON);
    ASSERT_EQ(payload["files"].size(), 2u);
    EXPECT_TRUE(payload["files"].contains(database.string()));
    EXPECT_EQ(payload["files"][database.string() + "-wal"], "0.0:0");
    EXPECT_EQ(payload["conversations"], Json::array({"goose:s1", "goose:s2", "goose:s3", "goose:s4"}));
}

// The tables as Goose writes them: a message's content blocks in "content_json", its date in
// "created_timestamp", tool requests and responses among the blocks.
TEST_F(GooseAdapterTest, ReadsMessagesAsGooseWritesThem) {
    const fs::path database = defaultRoot() / "sessions.db";
    const auto row = [](int id, std::string_view role, std::string_view blocks, std::string_view created) {
        return "(" + std::to_string(id) + ", 's1', '" + std::string(role) + "', '" + std::string(blocks) +
               "', " + std::string(created) + ", NULL)";
    };
    executeSQL(
        database,
        "CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', description TEXT NOT "
        "NULL "
        "DEFAULT '', working_dir TEXT NOT NULL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at "
        "TIMESTAMP DEFAULT CURRENT_TIMESTAMP, extension_data TEXT DEFAULT '{}', total_tokens INTEGER);"
        "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL, role TEXT "
        "NOT "
        "NULL, content_json TEXT NOT NULL, created_timestamp INTEGER NOT NULL, timestamp TIMESTAMP, tokens "
        "INTEGER);"
        "INSERT INTO sessions (id, description, working_dir, created_at, updated_at) VALUES "
        "('s1', 'Fix the login bug', '/work/app', '2025-01-01 10:00:00', '2025-01-01 10:05:00');"
        "INSERT INTO messages (id, session_id, role, content_json, created_timestamp, timestamp) VALUES " +
            row(1, "user", R"([{"type":"text","text":"Why does login fail?"}])", "1735725600") + "," +
            row(2, "assistant",
                R"([{"type":"text","text":"Let me look."},{"type":"toolRequest","id":"t1","toolCall":)"
                R"({"status":"success","value":{"name":"developer__shell","arguments":{"command":"grep -r login src"}}}}])",
                "1735725610000") +
            "," +
            row(3, "user",
                R"([{"type":"toolResponse","id":"t1","toolResult":{"status":"success","value":)"
                R"({"content":[{"type":"text","text":"src/login.rs: fn login"}],"isError":false}}}])",
                "1735725620") +
            "," +
            row(4, "assistant",
                R"([{"type":"thinking","thinking":"The token expires.","signature":"x"},)"
                R"({"type":"text","text":"It expires too early."},{"type":"image","data":"AA==","mimeType":"image/png"}])",
                "1735725630") +
            "," +
            row(5, "user",
                R"([{"type":"toolResponse","id":"t2","toolResult":{"status":"error","error":"denied"}}])",
                "1735725640") +
            "," + row(6, "user", "not json", "1735725650") + ";");
    const auto batch = importRoot(database);

    ASSERT_EQ(batch.conversations.size(), 1u);
    const ConversationRecord& session = batch.conversations[0];
    EXPECT_EQ(session.title, "Fix the login bug");
    EXPECT_EQ(session.projectPath, "/work/app");
    EXPECT_EQ(session.createdAt, 1735725600.0);
    EXPECT_EQ(session.messageCount, 7);
    EXPECT_EQ(session.confidence, 0.72);

    std::vector<std::string> read;
    for (const MessageRecord& m : batch.messages) {
        const std::string kind =
            m.metadataJSON ? parsedJSON(m.metadataJSON)["tolva_internal_activity_kind"] : "-";
        read.push_back(std::to_string(m.ordinal) + " " + std::string(rawValue(m.role)) + " " + kind + " " +
                       m.sourceMessageID.value_or("") + " " + m.text);
    }
    EXPECT_EQ(read, (std::vector<std::string>{
                        "0 user - 1 Why does login fail?",
                        "1 assistant - 2:0 Let me look.",
                        "2 tool tool_call 2:1 developer__shell\nCommand: grep -r login src",
                        "3 tool tool_result 3 src/login.rs: fn login",
                        "4 assistant reasoning 4:0 The token expires.",
                        "5 assistant - 4:1 It expires too early.",
                        "6 tool tool_result 5 denied",
                    }));
    EXPECT_EQ(batch.messages[0].createdAt, 1735725600.0);
    EXPECT_EQ(batch.messages[2].createdAt, 1735725610.0) << "milliseconds";
    EXPECT_EQ(
        parsedJSON(batch.messages[2].rawJSON)["content_json"],
        R"([{"id":"t1","toolCall":{"status":"success","value":{"arguments":{"command":"grep -r login src"},"name":"developer__shell"}},"type":"toolRequest"}])")
        << "each message keeps its row with its own blocks";
}

// Goose's content blocks read alike whether a message is a row of its own or, in the older layout,
// an object in the session's embedded message list: tool requests and responses are activity,
// never the assistant's words.
TEST_F(GooseAdapterTest, ContentBlocksAreActivityInEitherLayout) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"user", R"([{"type":"text","text":"Why does login fail?"}])"},
        {"assistant",
         R"([{"type":"text","text":"Let me look."},{"type":"toolRequest","id":"toolu_01","toolCall":)"
         R"({"status":"success","value":{"name":"developer__shell","arguments":{"command":"grep -r login src"}}}}])"},
        {"user",
         R"([{"type":"toolResponse","id":"toolu_01","toolResult":{"status":"success","value":)"
         R"([{"type":"text","text":"src/login.rs: fn login","annotations":{"audience":["assistant"]}}]}}])"},
        {"assistant", R"([{"type":"text","text":"It expires too early."}])"},
    };
    const std::vector<std::string> expected = {
        "0 user - Why does login fail?",
        "1 assistant - Let me look.",
        "2 tool tool_call developer__shell\nCommand: grep -r login src",
        "3 tool tool_result src/login.rs: fn login",
        "4 assistant - It expires too early.",
    };
    struct Layout {
        const char* name;
        std::string sql;
    };
    std::string rows, embedded;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& [role, blocks] = messages[i];
        rows += std::string(i ? "," : "") + "(" + std::to_string(i + 1) + ", 's1', '" + role + "', '" +
                blocks + "', " + std::to_string(1735725600 + i) + ")";
        embedded += std::string(i ? "," : "") + R"({"id":"msg_)" + std::to_string(i + 1) + R"(","role":")" +
                    role + R"(","created":)" + std::to_string(1735725600 + i) + R"(,"content":)" + blocks +
                    "}";
    }
    const Layout layouts[] = {
        {"message rows",
         "CREATE TABLE sessions (id TEXT PRIMARY KEY, description TEXT, updated_at TEXT);"
         "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT, "
         "created_timestamp INTEGER);"
         "INSERT INTO sessions VALUES ('s1', 'Fix the login bug', '2025-01-01 10:05:00');"
         "INSERT INTO messages VALUES " +
             rows + ";"},
        {"message rows, blocks in a content column",
         "CREATE TABLE sessions (id TEXT PRIMARY KEY, description TEXT, updated_at TEXT);"
         "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content TEXT, "
         "created_at INTEGER);"
         "INSERT INTO sessions VALUES ('s1', 'Fix the login bug', '2025-01-01 10:05:00');"
         "INSERT INTO messages VALUES " +
             rows + ";"},
        {"embedded list",
         "CREATE TABLE sessions (id TEXT PRIMARY KEY, description TEXT, updated_at TEXT, messages TEXT);"
         "INSERT INTO sessions VALUES ('s1', 'Fix the login bug', '2025-01-01 10:05:00', '[" +
             embedded + "]');"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path database = home.path() / layout.name / "sessions.db";
        executeSQL(database, layout.sql);
        const auto batch = importRoot(database);
        std::vector<std::string> read;
        for (const MessageRecord& m : batch.messages) {
            const std::string kind =
                m.metadataJSON ? parsedJSON(m.metadataJSON)["tolva_internal_activity_kind"] : "-";
            read.push_back(std::to_string(m.ordinal) + " " + std::string(rawValue(m.role)) + " " + kind +
                           " " + m.text);
        }
        EXPECT_EQ(read, expected);
    }
}

TEST_F(GooseAdapterTest, DatabaseChoiceAndTableCandidates) {
    // "goose.db" comes before "storage.db"; a lone "session" table with embedded arrays.
    executeSQL(defaultRoot() / "storage.db",
               "CREATE TABLE sessions (id TEXT); INSERT INTO sessions VALUES ('wrong');");
    executeSQL(defaultRoot() / "goose.db",
               "CREATE TABLE session (uuid TEXT, transcript TEXT);"
               "INSERT INTO session VALUES ('u1', '{\"messages\":[{\"role\":\"human\",\"text\":\"hi\"}]}');");
    auto batch = importRoot(defaultRoot());
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].stableID, "goose:u1");
    ASSERT_EQ(batch.messages.size(), 1u);
    EXPECT_EQ(batch.messages[0].role, ConversationRole::user);

    // A root naming a ".db" file is the database itself; an empty session table still gives a cursor.
    const fs::path file = home.path() / "custom/history.db";
    executeSQL(file, "CREATE TABLE session_messages (session_id TEXT); CREATE TABLE sessions (id TEXT);");
    batch = importRoot(file);
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.diagnostics.empty());
    ASSERT_TRUE(batch.cursor);
    EXPECT_TRUE(parsedJSON(batch.cursor->payloadJSON)["files"].contains(file.string()));
}

// Goose keeps "sessions/sessions.db" in the XDG data folder.
TEST_F(GooseAdapterTest, TheDataFoldersSessionsDatabaseIsFound) {
    const AppRuntimeEnvironment xdg(home.path(), std::nullopt, {std::nullopt, home.path() / "data"});
    const fs::path root = home.path() / "data/goose";
    executeSQL(root / "sessions/sessions.db",
               "CREATE TABLE sessions (id TEXT, name TEXT); INSERT INTO sessions VALUES ('s1', 'Deep one');");
    const auto found = adapter.discoverInstallations({}, xdg);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rootPath, root.string());
    const auto batch = adapter.importBatch(found[0], {{}, xdg, std::nullopt});
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].title, "Deep one");
    EXPECT_EQ(batch.conversations[0].sourceFilePath, (root / "sessions/sessions.db").string());
}

TEST_F(GooseAdapterTest, AnUnchangedDatabaseIsNotReadAgain) {
    const fs::path database = defaultRoot() / "sessions.db";
    executeSQL(database,
               "CREATE TABLE sessions (id TEXT, updated_at INTEGER);"
               "INSERT INTO sessions VALUES ('a', 1), ('b', 2);");
    const auto importWith = [&](const std::optional<ImportCursor>& cursor) {
        return testing::importSoleInstallation(adapter, environment, {}, cursor);
    };
    const auto first = importWith(std::nullopt);
    testing::overwriteKeepingFingerprint(database);
    const auto kept = importWith(first.cursor);
    EXPECT_TRUE(kept.conversations.empty());
    EXPECT_TRUE(kept.rawBlobs.empty());
    EXPECT_EQ(kept.retainedConversationIDs, std::set<std::string>({"goose:a", "goose:b"}));
    EXPECT_TRUE(kept.diagnostics.empty());

    // A session gone from a changed database is neither built nor retained.
    fs::remove(database);
    executeSQL(database, "CREATE TABLE sessions (id TEXT); INSERT INTO sessions VALUES ('b');");
    const auto reread = importWith(kept.cursor);
    EXPECT_EQ(testing::conversationIDs(reread), std::vector<std::string>({"goose:b"}));
    EXPECT_TRUE(reread.retainedConversationIDs.empty());
}

TEST_F(GooseAdapterTest, DamagedDatabaseFailsOnlyItsOwnImport) {
    const fs::path broken = home.path() / ".local/share/goose/sessions.db";
    home.write(".local/share/goose/sessions.db", std::string(4096, 'x'));
    executeSQL(defaultRoot() / "sessions.db",
               "CREATE TABLE sessions (id TEXT); INSERT INTO sessions VALUES ('ok');");
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(adapter.importBatch(found[0], testing::importContext(environment)).conversations.size(), 1u);
    EXPECT_THROW(adapter.importBatch(found[1], testing::importContext(environment)), SQLiteFileReader::Error);
}

}  // namespace
}  // namespace tolva
