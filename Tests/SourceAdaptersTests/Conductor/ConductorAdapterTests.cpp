/*
 * Checks how ConductorAdapter finds a Conductor data folder under a temporary home and turns its
 * SQLite database into conversations, messages, diagnostics and an import cursor. Each test first
 * builds the database from literal SQL with executeSQL. It then calls the fixture's import(),
 * which discovers and imports the one installation with default settings. The cases cover
 * discovery and the settings override, how sessions, workspaces, repositories and messages map and
 * fall back, a schema lacking newer columns, reuse of a cursor whose fingerprint still matches,
 * and databases that cannot be read.
 */
#include <gtest/gtest.h>

#include <set>

#include "SourceAdapters/Conductor/ConductorAdapter.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;
using testing::parsedJSON;

// is_hidden has no declared type and sessions.id is no primary key, so the import test can store
// 0, 1, 'YES' or 'no' as the hidden flag and an integer or NULL as a session id.
constexpr const char* kConductorSchema =
    "CREATE TABLE repos (id TEXT PRIMARY KEY, name TEXT, root_path TEXT, remote_url TEXT);"
    "CREATE TABLE workspaces (id TEXT PRIMARY KEY, repository_id TEXT, directory_name TEXT, branch TEXT);"
    "CREATE TABLE sessions (id TEXT, title TEXT, claude_session_id TEXT, model TEXT, permission_mode TEXT, "
    "is_hidden, created_at TEXT, updated_at TEXT, workspace_id TEXT, status TEXT);"
    "CREATE TABLE session_messages (id TEXT, session_id TEXT, role TEXT, content TEXT, full_message TEXT, "
    "sent_at TEXT, created_at TEXT, cost REAL);";

// Members are initialised in declaration order, so home exists before environment takes its path;
// root() is where the adapter looks by default under that home.
class ConductorAdapterTest : public ::testing::Test {
protected:
    fs::path root() const { return home.path() / "Library/Application Support/com.conductor.app"; }
    fs::path database() const { return root() / "conductor.db"; }
    // Expected diagnostic ids and the cursor's installationID are built from this "conductor:" +
    // root path.
    std::string installationID() const { return "conductor:" + root().string(); }

    SourceImportBatch import() const { return testing::importSoleInstallation(adapter, environment); }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    ConductorAdapter adapter;
};

// A missing override path yields nothing even though root() exists by then, so an override
// replaces the default location instead of adding to it.
TEST_F(ConductorAdapterTest, DiscoversTheApplicationFolderOrTheOverride) {
    EXPECT_TRUE(adapter.discoverInstallations(AppSettingsSnapshot{}, environment).empty());
    fs::create_directories(root());
    const auto found = adapter.discoverInstallations(AppSettingsSnapshot{}, environment);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0],
              (SourceInstallation{installationID(), SourceKind::conductor, "Conductor", root().string(),
                                  SourceAccessMode::readOnly, true, true, SourceHealthStatus::degraded,
                                  "Conductor is currently imported as a read-only workspace/session source.",
                                  std::nullopt, std::nullopt}));
    EXPECT_TRUE(
        adapter
            .discoverInstallations(
                testing::settingsWithRoot(SourceKind::conductor, (home.path() / "x").string()), environment)
            .empty());

    const fs::path file = home.write("conductor-file", "x");
    const auto overridden = adapter.discoverInstallations(
        testing::settingsWithRoot(SourceKind::conductor, file.string()), environment);
    ASSERT_EQ(overridden.size(), 1u);
    const auto batch = adapter.importBatch(overridden[0], testing::importContext(environment));
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "conductor-db-missing-conductor:" + file.string());
    EXPECT_EQ(batch.diagnostics[0].message,
              "No Conductor database was found at " + (file / "conductor.db").string() + ".");
    EXPECT_FALSE(batch.cursor);
}

TEST_F(ConductorAdapterTest, ImportsSessionsWithWorkspacesRepositoriesAndMessages) {
    // Message text is full_message unless it is NULL, then content: m1 gives "Fix the build", m3
    // gives "Done", and m2's empty full_message yields no message at all. 'Assistant' and the
    // unknown 'robot' both become assistant, 'human' becomes user.
    executeSQL(database(),
               std::string(kConductorSchema) +
                   "INSERT INTO repos VALUES ('r1', 'app', '/src/app', NULL);"
                   "INSERT INTO workspaces VALUES ('w1', 'r1', 'app-ws', '');"
                   "INSERT INTO sessions VALUES ('s1', 'Untitled', 'cs-1', 'm', 'plan', 0, "
                   "'2025-01-02T03:04:05Z', '2025-01-03T00:00:00Z', 'w1', 'idle');"
                   "INSERT INTO sessions VALUES ('s2', 'untitled', NULL, 'm2', NULL, 'YES', "
                   "'2025-01-01T00:00:00Z', NULL, NULL, NULL);"
                   "INSERT INTO sessions VALUES ('s3', 'Untitled', NULL, NULL, NULL, 'no', '1700000000', "
                   "'soon', NULL, NULL);"
                   "INSERT INTO sessions VALUES (42, ' Numbered ', NULL, NULL, NULL, 1, NULL, "
                   "'2025-01-02T00:00:00Z', 'w-missing', NULL);"
                   "INSERT INTO sessions VALUES (NULL, 'no id', NULL, NULL, NULL, 0, NULL, "
                   "'2025-02-01T00:00:00Z', NULL, NULL);"
                   "INSERT INTO session_messages VALUES "
                   "('m1', 's1', 'user', 'short', 'Fix the build', '2025-01-02T03:05:00Z', NULL, 0.1),"
                   "('m2', 's1', 'assistant', 'hidden by the empty full message', '', "
                   "'2025-01-02T03:06:00Z', NULL, NULL),"
                   "('m3', 's1', 'Assistant', 'Done', NULL, NULL, '2025-01-02T03:07:00.250Z', NULL),"
                   "('m4', 's2', 'robot', 'Undated', NULL, '17000', 'yesterday', NULL),"
                   "('m5', 'ghost', 'user', 'orphan', NULL, NULL, NULL, NULL),"
                   "('m6', NULL, 'user', 'no session', NULL, NULL, NULL, NULL),"
                   "('m7', '42', 'human', 'Numbered hello', NULL, '2025-01-01T12:00:00Z', NULL, NULL);");
    const auto batch = import();

    // Conversations come out newest updatedAt first: s1 (2025-01-03), 42 (2025-01-02), s2
    // (2025-01-01, from created_at), s3 (distant past). The NULL-id session is dropped, as are
    // messages whose session_id is NULL or names no session (m5, m6).
    std::vector<std::string> order;
    for (const auto& c : batch.conversations) order.push_back(c.stableID);
    EXPECT_EQ(order,
              (std::vector<std::string>{"conductor:s1", "conductor:42", "conductor:s2", "conductor:s3"}));

    const ConversationRecord& s1 = batch.conversations[0];
    EXPECT_EQ(s1.title, "Fix the build");  // "Untitled" gives way to the first user message
    // Repository name reached through workspace w1 and the model, joined by a bullet; with no
    // workspace only the model remains (s2), with neither the subtitle is absent (42).
    EXPECT_EQ(s1.subtitle, "app \u2022 m");
    EXPECT_EQ(s1.projectPath, "/src/app");
    EXPECT_EQ(s1.sourceFilePath, database().string());
    // 2025-01-02T03:04:05Z = 1735689600 (2025-01-01) + 86400 + 11045 = 1735787045 seconds.
    EXPECT_EQ(s1.createdAt, 1735787045.0);
    EXPECT_EQ(s1.updatedAt, 1735862400.0);
    EXPECT_FALSE(s1.isWritable);
    EXPECT_TRUE(s1.isBeta);
    EXPECT_FALSE(s1.isHidden);
    // 0.9 here, where the session has messages, against 0.45 for s3, which has none.
    EXPECT_EQ(s1.confidence, 0.9);
    EXPECT_EQ(s1.messageCount, 2);
    EXPECT_EQ(s1.lastMessagePreview, "Done");
    // Keys come out sorted, and the session's status is not among them.
    EXPECT_EQ(
        s1.rawMetadataJSON,
        R"({"claude_session_id":"cs-1","model":"m","permission_mode":"plan","workspace_directory":"app-ws","workspace_id":"w1"})");

    // Session 42 shows an integer id read as text, a trimmed title, is_hidden 1, a workspace id
    // with no row behind it, and a NULL created_at mapped to kDistantPast.
    const ConversationRecord& numbered = batch.conversations[1];
    EXPECT_EQ(numbered.sourceConversationID, "42");
    EXPECT_EQ(numbered.title, "Numbered");
    EXPECT_TRUE(numbered.isHidden);
    EXPECT_FALSE(numbered.projectPath);
    EXPECT_FALSE(numbered.subtitle);
    EXPECT_EQ(numbered.createdAt, kDistantPast);

    // s2 keeps its lowercase "untitled" as is, 'YES' counts as hidden, and a NULL updated_at takes
    // created_at.
    const ConversationRecord& s2 = batch.conversations[2];
    EXPECT_EQ(s2.title, "untitled");
    EXPECT_EQ(s2.subtitle, "m2");
    EXPECT_TRUE(s2.isHidden);
    EXPECT_EQ(s2.updatedAt, s2.createdAt);

    // s3's "Untitled" with no messages becomes "Conductor Session"; neither the bare number
    // '1700000000' nor 'soon' parses as a date.
    const ConversationRecord& s3 = batch.conversations[3];
    EXPECT_EQ(s3.title, "Conductor Session");
    EXPECT_FALSE(s3.isHidden);
    EXPECT_EQ(s3.createdAt, kDistantPast);
    EXPECT_EQ(s3.updatedAt, kDistantPast);
    EXPECT_EQ(s3.confidence, 0.45);
    EXPECT_EQ(s3.messageCount, 0);

    // In this data messages come out oldest first: m4 (s2's 2025-01-01 fallback), m7 (12:00 that
    // day), m1 (03:05 next day), m3 (03:07).
    ASSERT_EQ(batch.messages.size(), 4u);
    // "conductor:" + conversation stable ID + ":message:" + the row's position within its session.
    EXPECT_EQ(batch.messages[0].stableID, "conductor:conductor:s2:message:0");
    EXPECT_EQ(batch.messages[0].role, ConversationRole::assistant);
    EXPECT_EQ(batch.messages[0].createdAt, s2.updatedAt);  // no parsable date of its own
    EXPECT_EQ(batch.messages[1].conversationID, "conductor:42");
    EXPECT_EQ(batch.messages[1].role, ConversationRole::user);
    EXPECT_EQ(batch.messages[2].stableID, "conductor:conductor:s1:message:0");
    EXPECT_EQ(batch.messages[2].text, "Fix the build");
    EXPECT_EQ(batch.messages[2].sourceMessageID, "m1");
    // sent_at is used when present; m3 has only created_at, and its .250 seconds survive as
    // 1735787220.25.
    EXPECT_EQ(batch.messages[2].createdAt, 1735787100.0);
    EXPECT_EQ(batch.messages[3].stableID, "conductor:conductor:s1:message:2");  // position 1 yielded nothing
    EXPECT_EQ(batch.messages[3].role, ConversationRole::assistant);
    EXPECT_EQ(batch.messages[3].createdAt, 1735787220.25);
    EXPECT_FALSE(batch.messages[3].rawJSON);
    EXPECT_FALSE(batch.messages[3].metadataJSON);

    EXPECT_TRUE(batch.diagnostics.empty());
    EXPECT_TRUE(batch.rawBlobs.empty());
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "conductor-db-v2");
    EXPECT_EQ(batch.cursor->installationID, installationID());
    EXPECT_TRUE(parsedJSON(batch.cursor->payloadJSON)["files"].contains(database().string()));
}

// Tables without claude_session_id, remote_url, status or cost still import. Empty tables give no
// conversations and no diagnostics but still a cursor; a session with no message rows adds a
// metadata-only warning.
TEST_F(ConductorAdapterTest, OlderSchemaAndMetadataOnlyStores) {
    executeSQL(database(),
               "CREATE TABLE repos (id TEXT, name TEXT, root_path TEXT);"
               "CREATE TABLE workspaces (id TEXT, repository_id TEXT, directory_name TEXT, branch TEXT);"
               "CREATE TABLE sessions (id TEXT, title TEXT, model TEXT, permission_mode TEXT, is_hidden, "
               "created_at TEXT, updated_at TEXT, workspace_id TEXT);"
               "CREATE TABLE session_messages (id TEXT, session_id TEXT, role TEXT, content TEXT, "
               "full_message TEXT, "
               "sent_at TEXT, created_at TEXT);");
    auto batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.diagnostics.empty());
    EXPECT_TRUE(batch.cursor);

    executeSQL(database(), "INSERT INTO sessions VALUES ('s1', 'Plan', NULL, NULL, 0, NULL, NULL, NULL);");
    batch = import();
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(parsedJSON(batch.conversations[0].rawMetadataJSON)["claude_session_id"], nullptr);
    EXPECT_EQ(batch.conversations[0].confidence, 0.45);
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "conductor-metadata-only-" + installationID());
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(batch.diagnostics[0].message,
              "Conductor sessions were found, but the local database has no session_messages rows. Tolva can "
              "currently import workspace metadata only for this install.");
    ASSERT_TRUE(batch.cursor);

    // Unchanged, the store is not read again and says the same.
    testing::overwriteKeepingFingerprint(database());
    // With the cursor from the first import, s1 is reported as retained instead of being imported
    // again.
    const auto kept = testing::importSoleInstallation(adapter, environment, {}, batch.cursor);
    EXPECT_TRUE(kept.conversations.empty());
    EXPECT_EQ(kept.retainedConversationIDs, std::set<std::string>({"conductor:s1"}));
    ASSERT_EQ(kept.diagnostics.size(), 1u);
    EXPECT_EQ(kept.diagnostics[0].id, batch.diagnostics[0].id);
    EXPECT_EQ(kept.diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(kept.diagnostics[0].message, batch.diagnostics[0].message);
    EXPECT_THROW(import(), SQLiteFileReader::Error) << "without a cursor the garbage is read";
}

// Each kind of unreadable database makes import() throw SQLiteFileReader::Error rather than return
// an empty batch.
TEST_F(ConductorAdapterTest, UnreadableDatabasesFailTheImport) {
    // Not a database at all.
    fs::create_directories(root());
    // 8192 bytes of one repeated value carry no SQLite header.
    home.write("Library/Application Support/com.conductor.app/conductor.db", std::string(8192, '\x07'));
    EXPECT_THROW(import(), SQLiteFileReader::Error);

    // A database of an unknown shape.
    fs::remove(database());
    // A lone two-column sessions table, without the other tables, is an unknown shape.
    executeSQL(database(), "CREATE TABLE sessions (id TEXT, title TEXT);");
    EXPECT_THROW(import(), SQLiteFileReader::Error);

    // Locked by the application in the middle of a write.
    fs::remove(database());
    executeSQL(database(), kConductorSchema);
    // A second connection holds an EXCLUSIVE lock in an open transaction, so the adapter's read
    // fails while it lasts.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO sessions (id) VALUES ('new');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_THROW(import(), SQLiteFileReader::Error);
    // Rolling back releases the lock and discards the 'new' row, so the next import succeeds and
    // finds no sessions.
    sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_TRUE(import().conversations.empty());
}

}  // namespace
}  // namespace tolva
