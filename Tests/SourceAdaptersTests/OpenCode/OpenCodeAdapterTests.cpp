/*
 * Tests the OpenCode adapter against SQLite databases built in a temporary home folder. Each test
 * writes session, message and part tables, then imports through the shared helper and checks the
 * resulting batch: conversations, messages, raw blobs, diagnostics and the cursor. Installation
 * discovery, root overrides, ordering of parts, token figures, skipping of unchanged files via the
 * cursor, and errors from broken stores are covered. The fixture gives each test a fresh home, and
 * later imports in a test may pass an earlier cursor.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/DrawnFacts.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;
using testing::parsedJSON;

// Columns declare types, but SQLite stores whatever is inserted, which lets tests put text such as
// 'soon' or 'late' into time columns.
constexpr const char* kOpenCodeSchema =
    "CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, slug TEXT, directory TEXT, "
    "title TEXT, version TEXT, share_url TEXT, workspace_id TEXT, time_created INTEGER, time_updated "
    "INTEGER);"
    "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated INTEGER, "
    "data TEXT);"
    "CREATE TABLE part (id TEXT PRIMARY KEY, message_id TEXT, session_id TEXT, time_created INTEGER, "
    "time_updated INTEGER, data TEXT);";

class OpenCodeAdapterTest : public ::testing::Test {
protected:
    // Default data folder under the temporary home. Tests create it or write the database inside
    // it.
    fs::path root() const { return home.path() / ".local/share/opencode"; }
    fs::path database() const { return root() / "opencode.db"; }

    // Imports the single discovered installation with no cursor, so the database is read in full.
    SourceImportBatch import(const AppSettingsSnapshot& settings = {}) const {
        return testing::importSoleInstallation(adapter, environment, settings);
    }

    testing::TemporaryDirectory home;
    // Built from the home path alone, so discovery looks only under the default folders of that
    // home.
    AppRuntimeEnvironment environment{home.path()};
    OpenCodeAdapter adapter;
};

TEST_F(OpenCodeAdapterTest, DiscoversTheDataFolderOrTheOverride) {
    // Nothing is found until the data folder exists.
    EXPECT_TRUE(adapter.discoverInstallations(AppSettingsSnapshot{}, environment).empty());
    fs::create_directories(root());
    const auto found = adapter.discoverInstallations(AppSettingsSnapshot{}, environment);
    ASSERT_EQ(found.size(), 1u);
    // Expected metadata names the config and desktop folders under the same home.
    const std::string metadata = R"({"configRoot":")" + (home.path() / ".config/opencode").string() +
                                 R"(","desktopRoot":")" +
                                 (home.path() / ".local/share/ai.opencode.desktop").string() + R"("})";
    std::string escaped;  // the writer escapes "/"
    for (char c : metadata) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_EQ(found[0],
              (SourceInstallation{"opencode:" + root().string(), SourceKind::opencode, "OpenCode",
                                  root().string(), SourceAccessMode::writable, false, true,
                                  SourceHealthStatus::healthy, std::nullopt, std::nullopt, escaped}));

    // The data folder is the XDG one.
    const AppRuntimeEnvironment xdg(home.path(), std::nullopt, {home.path() / "c", home.path() / "d"});
    // Only d/opencode exists, so it is the root found among the two XDG paths given.
    fs::create_directories(home.path() / "d/opencode");
    const auto elsewhere = adapter.discoverInstallations(AppSettingsSnapshot{}, xdg);
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0].rootPath, (home.path() / "d/opencode").string());

    // A root naming a ".db" file is the database; ".DB" is a folder name like any other.
    const fs::path file = home.path() / "elsewhere/store.db";
    // The session row sets only id and title, which is still enough for one conversation.
    executeSQL(file,
               std::string(kOpenCodeSchema) + "INSERT INTO session (id, title) VALUES ('x', 'From file');");
    auto batch = import(testing::settingsWithRoot(SourceKind::opencode, file.string()));
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].sourceFilePath, file.string());

    // The upper-case suffix is not treated as a database file, so opencode.db is looked for inside
    // it. That lookup fails because the path is a plain file.
    const fs::path upper = home.write("elsewhere/store.DB", "x");
    batch = import(testing::settingsWithRoot(SourceKind::opencode, upper.string()));
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "opencode-db-missing-opencode:" + upper.string());
    EXPECT_EQ(batch.diagnostics[0].message,
              "No OpenCode database was found at " + (upper / "opencode.db").string() + ".");
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    // A missing database yields a warning diagnostic and no cursor.
    EXPECT_FALSE(batch.cursor);
}

TEST_F(OpenCodeAdapterTest, ImportsSessionsMessagesAndTextParts) {
    // ses1 stores milliseconds and ses2 seconds. ses3 has an empty parent, a blank title and
    // unusable times. The row with a NULL id and message m8, whose session does not exist, produce
    // nothing. Parts p3 and p4 are inserted out of time order.
    executeSQL(
        database(),
        std::string(kOpenCodeSchema) +
            "INSERT INTO session VALUES ('ses1', 'p1', NULL, 'slug', '/work/app', 'Parser work', '1.2.3', "
            "NULL, 'w1', "
            "1735787045000, 1735790000000);"
            "INSERT INTO session VALUES ('ses2', 'p1', 'ses1', NULL, '/work/app', NULL, NULL, NULL, NULL, "
            "1735787045, "
            "1735795000);"
            "INSERT INTO session VALUES ('ses3', 'p1', '', NULL, NULL, '  ', NULL, NULL, NULL, 0, 'soon');"
            "INSERT INTO session VALUES (NULL, 'p1', NULL, NULL, NULL, 'no id', NULL, NULL, NULL, 1, 1);"
            "INSERT INTO message VALUES ('m1', 'ses1', 1735787100000, NULL, "
            "'{\"role\":\"user\",\"finish\":\"tool-calls\"}');"
            "INSERT INTO message VALUES ('m2', 'ses1', 1735787200000, NULL, "
            "'{\"role\":\"assistant\",\"finish\":\"Tool-Calls\",\"tokens\":{\"input\":10}}');"
            "INSERT INTO message VALUES ('m3', 'ses1', 1735787300000, NULL, '{\"role\":\"assistant\"}');"
            "INSERT INTO message VALUES ('m4', 'ses1', 1735787400000, NULL, "
            "'{\"role\":\"assistant\",\"error\":{\"name\":\"APIError\",\"data\":{\"message\":\"rate "
            "limited\"}}}');"
            "INSERT INTO message VALUES ('m5', 'ses1', 1735787500000, NULL, '[1,2]');"
            "INSERT INTO message VALUES ('m6', 'ses2', 1735787600, NULL, "
            "'{\"role\":\"assistant\",\"summary\":\"Sub summary\"}');"
            "INSERT INTO message VALUES ('m7', 'ses3', 1735787700, NULL, NULL);"
            "INSERT INTO message VALUES ('m8', 'elsewhere', 1, NULL, '{\"role\":\"user\"}');"
            "INSERT INTO part VALUES ('p1', 'm1', 'ses1', 1, NULL, '{\"type\":\"text\",\"text\":\"Fix the "
            "parser\"}');"
            "INSERT INTO part VALUES ('p2', 'm2', 'ses1', 2, NULL, '{\"type\":\"step-start\"}');"
            "INSERT INTO part VALUES ('p4', 'm2', 'ses1', 4, NULL, '{\"type\":\"text\",\"text\":\" world "
            "\"}');"
            "INSERT INTO part VALUES ('p3', 'm2', 'ses1', 3, NULL, '{\"type\":\"text\",\"text\":\"hello\"}');"
            "INSERT INTO part VALUES ('p5', 'm2', 'ses1', 5, NULL, "
            "'{\"type\":\"tool\",\"tool\":\"read\",\"state\":{\"output\":\"text\"}}');"
            "INSERT INTO part VALUES ('p6', 'm3', 'ses1', 6, NULL, '{\"type\":\"tool\",\"tool\":\"bash\"}');"
            "INSERT INTO part VALUES ('p7', 'm3', 'ses1', 7, NULL, "
            "'{\"type\":\"reasoning\",\"text\":\"thinking\"}');"
            "INSERT INTO part VALUES ('p8', 'm5', 'ses1', 8, NULL, "
            "'{\"t\\u0079pe\":\"\\u0074ext\",\"text\":\"escaped\"}');"
            "INSERT INTO part VALUES ('p9', 'm5', 'ses1', 9, NULL, 'not json \"text\"');");
    const auto batch = import();
    const std::string installationID = "opencode:" + root().string();

    // Conversations run by updated date, newest first: ses2 at 1735795000, then ses1 at
    // 1735790000, then ses3, which has no usable date.
    EXPECT_EQ(testing::conversationIDs(batch),
              (std::vector<std::string>{"opencode:ses2", "opencode:ses1", "opencode:ses3"}));

    const ConversationRecord& ses1 = batch.conversations[1];
    EXPECT_EQ(ses1.installationID, installationID);
    EXPECT_EQ(ses1.title, "Parser work");
    EXPECT_EQ(ses1.subtitle, "1.2.3");
    EXPECT_EQ(ses1.projectPath, "/work/app");
    EXPECT_EQ(ses1.sourceFilePath, database().string());
    EXPECT_EQ(ses1.createdAt, 1735787045.0);  // milliseconds and seconds give the same date
    EXPECT_EQ(ses1.updatedAt, 1735790000.0);
    EXPECT_TRUE(ses1.isWritable);
    EXPECT_FALSE(ses1.isBeta);
    EXPECT_FALSE(ses1.isHidden);
    EXPECT_EQ(ses1.confidence, 0.95);
    // Four of ses1's five messages count, because m3's tool and reasoning parts give no text.
    EXPECT_EQ(ses1.messageCount, 4);
    // The last counted message is m5. Its part p8 uses JSON unicode escapes for "type" and "text",
    // which decode to a text part, and p9 is not JSON and is skipped.
    EXPECT_EQ(ses1.lastMessagePreview, "escaped");
    // Only directory, project_id, share_url, version and workspace_id are kept, in key order. The
    // null share_url stays, and slashes are escaped.
    EXPECT_EQ(
        ses1.rawMetadataJSON,
        R"({"directory":"\/work\/app","project_id":"p1","share_url":null,"version":"1.2.3","workspace_id":"w1"})");

    const ConversationRecord& ses2 = batch.conversations[0];
    // ses2 is hidden because it names a parent session, while ses3's empty parent_id leaves it
    // visible.
    EXPECT_TRUE(ses2.isHidden);
    // A missing title, like ses3's whitespace-only one, falls back to the default title.
    EXPECT_EQ(ses2.title, "OpenCode Session");
    EXPECT_EQ(ses2.createdAt, 1735787045.0);
    EXPECT_FALSE(ses2.subtitle);

    const ConversationRecord& ses3 = batch.conversations[2];
    EXPECT_FALSE(ses3.isHidden);
    EXPECT_EQ(ses3.title, "OpenCode Session");
    // A created time of 0 and the text 'soon' both give no date, so kDistantPast is used.
    EXPECT_EQ(ses3.createdAt, kDistantPast);
    EXPECT_EQ(ses3.updatedAt, kDistantPast);
    // m7 has NULL data and no parts, so ses3 keeps no message.
    EXPECT_EQ(ses3.messageCount, 0);

    // Ordered by conversation, then by date across conversations: ses1's messages (January 2,
    // 03:05) come before ses2's (03:06:40).
    ASSERT_EQ(batch.messages.size(), 5u);
    const MessageRecord& user = batch.messages[0];
    EXPECT_EQ(user.stableID, "opencode:opencode:ses1:message:0");
    EXPECT_EQ(user.sourceMessageID, "m1");
    EXPECT_EQ(user.role, ConversationRole::user);
    EXPECT_EQ(user.text, "Fix the parser");
    EXPECT_EQ(user.createdAt, 1735787100.0);
    EXPECT_FALSE(user.metadataJSON);  // only assistant turns are planning
    EXPECT_EQ(user.rawJSON, R"({"finish":"tool-calls","role":"user"})");

    const MessageRecord& planning = batch.messages[1];
    // Text parts are joined by time with a blank line between them: p3's "hello" comes before p4's
    // " world ", which is trimmed. The step-start and tool parts add nothing.
    EXPECT_EQ(planning.text, "hello\n\nworld");
    EXPECT_EQ(planning.role, ConversationRole::assistant);
    // The finish value "Tool-Calls" matches regardless of case and marks the turn as planning.
    // tokens.input becomes input_tokens.
    EXPECT_EQ(planning.metadataJSON,
              R"({"input_tokens":10,"tolva_internal_activity_kind":"agent_planning"})");

    EXPECT_EQ(batch.messages[2].stableID, "opencode:opencode:ses1:message:3");  // m3 had no text
    EXPECT_EQ(batch.messages[2].text, "rate limited\n\nAPIError");  // the error's values in key order
    EXPECT_EQ(batch.messages[3].text, "escaped");
    // m5's data is an array rather than an object, so the role falls back to assistant and rawJSON
    // becomes an empty object.
    EXPECT_EQ(batch.messages[3].role, ConversationRole::assistant);
    EXPECT_EQ(batch.messages[3].rawJSON, "{}");
    EXPECT_EQ(batch.messages[4].conversationID, "opencode:ses2");
    EXPECT_EQ(batch.messages[4].text, "Sub summary");

    ASSERT_EQ(batch.rawBlobs.size(), 2u);  // ses3's only message has no data
    EXPECT_EQ(batch.rawBlobs[0].id, "opencode:ses1:messages-jsonl");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "messages-jsonl");
    EXPECT_EQ(batch.rawBlobs[0].sourcePath, database().string());
    // The blob's date is the session's updated time, not that of any message.
    EXPECT_EQ(batch.rawBlobs[0].createdAt, 1735790000.0);
    // One line per message with data, in message order and written verbatim. m3 is included even
    // though it produced no message.
    EXPECT_EQ(
        batch.rawBlobs[0].content,
        "{\"role\":\"user\",\"finish\":\"tool-calls\"}\n"
        "{\"role\":\"assistant\",\"finish\":\"Tool-Calls\",\"tokens\":{\"input\":10}}\n"
        "{\"role\":\"assistant\"}\n"
        "{\"role\":\"assistant\",\"error\":{\"name\":\"APIError\",\"data\":{\"message\":\"rate limited\"}}}\n"
        "[1,2]");
    EXPECT_EQ(batch.rawBlobs[1].conversationID, "opencode:ses2");

    EXPECT_TRUE(batch.diagnostics.empty());
    ASSERT_TRUE(batch.cursor);
    // The payload records the database path so a later import can compare fingerprints.
    EXPECT_EQ(batch.cursor->cursorKey, "opencode-db-v3");
    EXPECT_TRUE(parsedJSON(batch.cursor->payloadJSON)["files"].contains(database().string()));
}

// OpenCode records each step's usage on its assistant message: the figures reach the usage views
// under the names they read (reasoning counts as output; cache reads and writes as input, as with
// other tools that write them beside the input), beside the model the message names.
TEST_F(OpenCodeAdapterTest, AssistantStepsGiveTheirTokenUsage) {
    // Builds a message row in ses_1. The data is pasted inside single quotes, so it must contain
    // none.
    const auto message = [](const std::string& id, long created, const std::string& data) {
        return "INSERT INTO message VALUES ('" + id + "', 'ses_1', " + std::to_string(created) + ", NULL, '" +
               data + "');";
    };
    // Builds a text part whose JSON also repeats the part's id.
    const auto textPart = [](const std::string& id, const std::string& messageID, long created,
                             const std::string& text) {
        return "INSERT INTO part VALUES ('" + id + "', '" + messageID + "', 'ses_1', " +
               std::to_string(created) + ", NULL, '{\"id\":\"" + id + "\",\"type\":\"text\",\"text\":\"" +
               text + "\"}');";
    };
    executeSQL(
        database(),
        std::string(kOpenCodeSchema) +
            "INSERT INTO session VALUES ('ses_1', 'proj', NULL, 'calm-river', '/work/ledger', 'Rename "
            "total', "
            "'1.0.120', NULL, NULL, 1737979200000, 1737979800000);" +
            message("msg_u1", 1737979200000,
                    R"({"id":"msg_u1","sessionID":"ses_1","role":"user","time":{"created":1737979200000},)"
                    R"("agent":"build","model":{"providerID":"anthropic","modelID":"claude-sonnet-4-5"}})") +
            message(
                "msg_a1", 1737979300000,
                R"({"id":"msg_a1","sessionID":"ses_1","role":"assistant","time":{"created":1737979300000,)"
                R"("completed":1737979310000},"modelID":"claude-sonnet-4-5","providerID":"anthropic",)"
                R"("mode":"build","cost":0.0123,"tokens":{"input":12,"output":85,"reasoning":0,)"
                R"("cache":{"read":11800,"write":1400}},"finish":"tool-calls"})") +
            message(
                "msg_a2", 1737979500000,
                R"({"id":"msg_a2","sessionID":"ses_1","role":"assistant","time":{"created":1737979500000,)"
                R"("completed":1737979520000},"modelID":"claude-sonnet-4-5","providerID":"anthropic",)"
                R"("mode":"build","cost":0.0071,"tokens":{"total":13867,"input":3,"output":240,)"
                R"("reasoning":64,"cache":{"read":13250,"write":310}},"finish":"stop"})") +
            textPart("prt_1", "msg_u1", 1737979200001, "Rename the total column to amount.") +
            textPart("prt_2", "msg_a1", 1737979300001, "I will look for the column first.") +
            "INSERT INTO part VALUES ('prt_3', 'msg_a1', 'ses_1', 1737979300002, NULL, "
            "'{\"type\":\"tool\",\"tool\":\"grep\",\"state\":{\"status\":\"completed\",\"input\":{"
            "\"pattern\":"
            "\"total\"},\"output\":\"src/ledger.py\"}}');" +
            "INSERT INTO part VALUES ('prt_4', 'msg_a1', 'ses_1', 1737979300003, NULL, "
            "'{\"type\":\"step-finish\",\"tokens\":{\"input\":12,\"output\":85,\"reasoning\":0,\"cache\":"
            "{\"read\":11800,\"write\":1400}},\"cost\":0.0123}');" +
            textPart("prt_5", "msg_a2", 1737979500001, "Renamed it in src/ledger.py."));
    const auto batch = import();
    struct Step {
        std::string sourceID, text;
        Json figures;  // the message's metadata
    };
    // Expected metadata per message. output_tokens adds reasoning to output (240 + 64 = 304 for
    // msg_a2), total_tokens appears only when the data gives it, and cache read and write map to
    // their cache_*_input_tokens names. Only msg_a1, which finished with tool-calls, is marked as
    // planning, and the user message has none.
    const Step steps[] = {
        {"msg_u1", "Rename the total column to amount.", nullptr},
        {"msg_a1", "I will look for the column first.",
         Json::parse(
             R"({"input_tokens":12,"output_tokens":85,"cache_read_input_tokens":11800,)"
             R"("cache_creation_input_tokens":1400,"tolva_internal_activity_kind":"agent_planning"})")},
        {"msg_a2", "Renamed it in src/ledger.py.",
         Json::parse(R"({"input_tokens":3,"output_tokens":304,"total_tokens":13867,)"
                     R"("cache_read_input_tokens":13250,"cache_creation_input_tokens":310})")},
    };
    ASSERT_EQ(batch.messages.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].sourceID);
        EXPECT_EQ(batch.messages[i].sourceMessageID, steps[i].sourceID);
        EXPECT_EQ(batch.messages[i].text, steps[i].text);
        // Absent metadata is compared as a JSON null, so the user step expects no metadata at all.
        EXPECT_EQ(batch.messages[i].metadataJSON ? parsedJSON(batch.messages[i].metadataJSON) : Json(nullptr),
                  steps[i].figures);
    }

    const testing::DrawnFacts drawn = testing::drawnFacts(batch, "opencode:ses_1");
    EXPECT_EQ(drawn.models, std::vector<std::string>({"claude-sonnet-4-5"}));
    // The expected figures equal values in msg_a2's metadata (cache read 13250, output 304, total
    // 13867), not sums over both assistant steps.
    EXPECT_EQ(drawn.number(AnalyticsFactType::inputTokens), 13250);
    EXPECT_EQ(drawn.number(AnalyticsFactType::outputTokens), 304);
    EXPECT_EQ(drawn.number(AnalyticsFactType::totalTokens), 13867);
}

// Parts are ordered by their time as SQLite orders values: NULL, numbers, then text.
TEST_F(OpenCodeAdapterTest, TextPartsFollowTheirTimes) {
    executeSQL(
        database(),
        std::string(kOpenCodeSchema) +
            "INSERT INTO session (id, time_updated) VALUES ('s', 1);"
            "INSERT INTO message VALUES ('m', 's', 1, NULL, '{\"role\":\"assistant\"}');"
            "INSERT INTO part VALUES ('p1', 'm', 's', 'late', NULL, '{\"type\":\"text\",\"text\":\"d\"}');"
            "INSERT INTO part VALUES ('p2', 'm', 's', 2.5, NULL, '{\"type\":\"text\",\"text\":\"c\"}');"
            "INSERT INTO part VALUES ('p3', 'm', 's', 2, NULL, '{\"type\":\"text\",\"text\":\"b\"}');"
            "INSERT INTO part VALUES ('p4', 'm', 's', NULL, NULL, '{\"type\":\"text\",\"text\":\"a\"}');"
            "INSERT INTO part VALUES ('p5', 'm', 's', 2, NULL, '{\"type\":\"text\",\"text\":\"b2\"}');");
    const auto batch = import();
    ASSERT_EQ(batch.messages.size(), 1u);
    // NULL comes first, then 2, 2 and 2.5 as numbers, then the text 'late'.
    EXPECT_EQ(batch.messages[0].text, "a\n\nb\n\nb2\n\nc\n\nd");
}

// A database whose file and write-ahead log kept their fingerprints is not read again: every
// conversation is retained. A write, also one that only reached the log, makes the next import read
// it whole.
TEST_F(OpenCodeAdapterTest, AnUnchangedDatabaseIsNotReadAgain) {
    // WAL mode lets a later write stay in the log file while the main file is left unchanged.
    executeSQL(database(), std::string(kOpenCodeSchema) +
                               "PRAGMA journal_mode = WAL;"
                               "INSERT INTO session (id, time_updated) VALUES ('s1', 1), ('s2', 2);");
    const auto importWith = [&](const std::optional<ImportCursor>& cursor) {
        return testing::importSoleInstallation(adapter, environment, {}, cursor);
    };
    const auto first = importWith(std::nullopt);
    EXPECT_EQ(first.conversations.size(), 2u);

    // A second connection with automatic checkpoints turned off keeps s3 in the log only, until
    // the connection closes.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint = 0;"
                           "INSERT INTO session (id, time_updated) VALUES ('s3', 3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A change seen only in the log still makes the whole database be read again, so nothing is
    // retained.
    const auto second = importWith(first.cursor);
    EXPECT_EQ(testing::conversationIDs(second),
              std::vector<std::string>({"opencode:s3", "opencode:s2", "opencode:s1"}));
    // A full read lists every conversation anew, so none is reported as retained.
    EXPECT_TRUE(second.retainedConversationIDs.empty());
    const auto third = importWith(second.cursor);
    // Closing the last connection checkpoints the log into the main file, which changes the main
    // file's fingerprint for the next import.
    sqlite3_close(writer);
    EXPECT_TRUE(third.conversations.empty()) << "reading leaves the fingerprints as they were";
    EXPECT_EQ(third.retainedConversationIDs,
              std::set<std::string>({"opencode:s1", "opencode:s2", "opencode:s3"}));
    EXPECT_TRUE(third.diagnostics.empty());

    const auto checkpointed = importWith(third.cursor);
    EXPECT_EQ(checkpointed.conversations.size(), 3u) << "the log went into the main file";
    // The file is replaced with content the next line calls garbage, while its fingerprint is
    // kept.
    testing::overwriteKeepingFingerprint(database());
    const auto kept = importWith(checkpointed.cursor);
    EXPECT_TRUE(kept.conversations.empty());
    EXPECT_EQ(kept.retainedConversationIDs.size(), 3u);
    // Because the file was not read, the cursor payload comes back unchanged.
    EXPECT_EQ(kept.cursor->payloadJSON, checkpointed.cursor->payloadJSON);
    EXPECT_THROW(import(), SQLiteFileReader::Error) << "without a cursor the garbage is read";
}

TEST_F(OpenCodeAdapterTest, EmptyAndBrokenStores) {
    // An empty schema imports cleanly and still returns a cursor.
    executeSQL(database(), kOpenCodeSchema);
    auto batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.diagnostics.empty());
    EXPECT_TRUE(batch.cursor);

    fs::remove(database());
    executeSQL(database(), "CREATE TABLE session (id TEXT, time_updated INTEGER);");
    // A store lacking the message table makes the import throw instead of reporting a diagnostic.
    EXPECT_THROW(import(), SQLiteFileReader::Error);  // no message table

    // A file cut short in the middle of the part table.
    fs::remove(database());
    std::string parts;
    // 2000 parts with 200-character texts make the file large enough that halving it cuts into the
    // part table's pages.
    for (int i = 0; i < 2000; ++i) {
        parts += "INSERT INTO part VALUES ('p" + std::to_string(i) + "', 'm', 's', " + std::to_string(i) +
                 ", NULL, '{\"type\":\"text\",\"text\":\"" + std::string(200, 'z') + "\"}');";
    }
    executeSQL(database(), std::string(kOpenCodeSchema) +
                               "INSERT INTO session (id, time_updated) VALUES ('s', 1);"
                               "INSERT INTO message VALUES ('m', 's', 1, NULL, '{}');" +
                               parts);
    // Halving the file leaves the database truncated, and reading it throws.
    fs::resize_file(database(), fs::file_size(database()) / 2);
    EXPECT_THROW(import(), SQLiteFileReader::Error);
}

}  // namespace
}  // namespace tolva
