#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "TestSupport/UnprivilegedUser.h"

namespace tolva::testing {
namespace {

using namespace std::chrono_literals;

// The migrations a library of this version has recorded, in order.
const std::vector<std::string> kEveryMigration = {"v1_schema",
                                                  "v2_analytics",
                                                  "v3_lookup_indexes",
                                                  "v4_message_text_stored_once",
                                                  "v5_compression_dictionaries",
                                                  "v6_conversation_quality_figures",
                                                  "v7_sources_read_again",
                                                  "v9_conversation_list_index",
                                                  "v10_unchanged_sync_rows",
                                                  "v11_conversation_search_text_stored_once",
                                                  "v12_sources_read_again",
                                                  "v13_library_content_revision"};

std::vector<std::string> schemaStatements(SQLiteConnection& connection) {
    std::vector<std::string> statements;
    auto statement = connection.prepare(
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE '%fts_%' "
        "AND name <> 'tolva_migrations' ORDER BY rowid");
    while (statement.step()) statements.push_back(statement.string(0));
    return statements;
}

std::vector<std::string> recordedMigrations(SQLiteConnection& connection) {
    std::vector<std::string> identifiers;
    auto statement = connection.prepare("SELECT identifier FROM tolva_migrations ORDER BY rowid");
    while (statement.step()) identifiers.push_back(statement.string(0));
    return identifiers;
}

unsigned permissions(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Creates a library file that records only the first migration, with one installation row.
void writeVersionOneLibrary(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    SQLiteConnection connection(path.string(), writable(1000ms));
    connection.execute("CREATE TABLE tolva_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    for (const auto& statement : LibrarySchema::migrations().front().statements)
        connection.execute(statement);
    connection.execute("INSERT INTO tolva_migrations VALUES ('v1_schema')");
    connection.execute(
        "INSERT INTO source_installations VALUES ('old', 'codex', 'Old', '/old', 'readOnly', 0, 1, "
        "'healthy', "
        "NULL, NULL, NULL)");
    connection.execute(
        "INSERT INTO messages VALUES ('m1', 'c1', NULL, 'user', 'kept words', 1, 0, 'text', NULL, NULL)");
    connection.execute("INSERT INTO message_fts VALUES ('m1', 'c1', 'kept words')");
    connection.execute(
        "INSERT INTO conversations VALUES ('c1', 'old', 'codex', 'c1', 'Kept', NULL, NULL, NULL, 1, 1, 0, 0, "
        "0, 1, 1, NULL, NULL)");
}

// A library location in a temporary home folder, with a second connection for looking at the file.
class LibraryFileTests : public ::testing::Test {
protected:
    std::string path() const { return environment.libraryFileURL().string(); }
    std::unique_ptr<SQLiteConnection> connect() const {
        return std::make_unique<SQLiteConnection>(path(), writable(1000ms));
    }
    void createCurrentLibrary() const { TolvaDatabase first(environment); }
    // A library as the previous version left it: every migration but the last applied, in
    // write-ahead-log mode; the connection stays open for rows of that version.
    std::unique_ptr<SQLiteConnection> previousVersionLibrary() const {
        return libraryBefore(LibrarySchema::migrations().back().identifier);
    }
    // A library made by every migration before the one named.
    std::unique_ptr<SQLiteConnection> libraryBefore(const std::string& identifier) const {
        const auto& all = LibrarySchema::migrations();
        std::filesystem::create_directories(environment.libraryFileURL().parent_path());
        auto earlier = connect();
        earlier->execute("PRAGMA journal_mode = WAL");
        earlier->execute("CREATE TABLE tolva_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        for (auto migration = all.begin(); migration->identifier != identifier; ++migration) {
            for (const auto& statement : migration->statements) earlier->execute(statement);
            earlier->execute("INSERT INTO tolva_migrations VALUES ('" + migration->identifier + "')");
        }
        return earlier;
    }
    static TolvaDatabase::Options onlyReading() {
        TolvaDatabase::Options options;
        options.onlyReads = true;
        return options;
    }
    // An older file held write-locked by another process, so migrating it must wait.
    std::unique_ptr<SQLiteConnection> lockedVersionOneLibrary() const {
        writeVersionOneLibrary(environment.libraryFileURL());
        auto other = connect();
        other->execute("PRAGMA journal_mode = WAL");
        other->execute("BEGIN IMMEDIATE");
        return other;
    }
    static TolvaDatabase::Options withBusyTimeout(std::chrono::milliseconds timeout) {
        TolvaDatabase::Options options;
        options.busyTimeout = timeout;
        return options;
    }

    TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
};

TEST(LibrarySchemaTests, NewLocationGetsFoldersOwnerOnlyFilesAndTheWholeSchema) {
    TemporaryDirectory home;
    AppRuntimeEnvironment environment(home.path() / "deep" / "er");
    TolvaDatabase db(environment);

    const auto path = environment.libraryFileURL();
    EXPECT_EQ(db.path(), path);
    EXPECT_EQ(path.filename(), "library.sqlite");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(permissions(path), 0600u);
    db.syncInstallations({makeInstallation("a")});  // a write makes the -wal and -shm files
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_EQ(permissions(path.string() + suffix), 0600u) << suffix;

    SQLiteConnection raw(path.string(), writable(1000ms));
    EXPECT_EQ(raw.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(recordedMigrations(raw), kEveryMigration);

    // The statements as the migrations list them, in order, less the tables a later one drops
    // (the full-text tables' shadow tables and content view aside).
    std::vector<std::string> expected;
    for (const auto& migration : LibrarySchema::migrations()) {
        for (const auto& statement : migration.statements) {
            if (statement.rfind("DROP TABLE ", 0) == 0) {
                const std::string dropped = " " + statement.substr(11) + " ";
                std::erase_if(expected, [&](const std::string& created) {
                    return created.find(dropped) != std::string::npos;
                });
            } else if (statement.rfind("CREATE", 0) == 0 && statement.rfind("CREATE VIEW", 0) != 0) {
                expected.push_back(statement);
            }
        }
    }
    auto stored = schemaStatements(raw);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(
        stored[11],
        "CREATE VIRTUAL TABLE analytics_fact_fts USING fts5(fact_id UNINDEXED, name, value_text, excerpt)");
    // The message and conversation full-text tables keep no copy of their texts: they read them
    // from the messages and the conversations.
    for (const char* table :
         {"CREATE VIRTUAL TABLE message_fts USING fts5(message_id UNINDEXED, conversation_id UNINDEXED, "
          "text, "
          "content='message_fts_content', content_rowid='message_rowid')",
          "CREATE VIRTUAL TABLE conversation_fts USING fts5(conversation_id UNINDEXED, title, subtitle, "
          "preview, content='conversation_fts_content', content_rowid='conversation_rowid')"})
        EXPECT_NE(std::find(stored.begin(), stored.end(), table), stored.end()) << table;
}

// A library the previous version made, whose conversation full-text table held its own copy of
// the texts, finds the same conversations for the same searches once that table reads them from
// the conversations.
TEST_F(LibraryFileTests, TheConversationSearchesOfAnEarlierLibraryAnswerAsBefore) {
    auto earlier = libraryBefore("v11_conversation_search_text_stored_once");
    // Rows as that version wrote them: the full-text row after the conversation's, absent texts
    // empty.
    const char* conversations[][4] = {{"c1", "Walrus tusks", "'Arctic shelf'", "'krill and walrus'"},
                                      {"c2", "Narwhal", "NULL", "NULL"},
                                      {"c3", "Beluga", "'walrus coast'", "'é accents déjà'"}};
    for (const auto& [id, title, subtitle, preview] : conversations) {
        earlier->execute(std::string("INSERT INTO conversations VALUES ('") + id + "', 'i', 'codex', '" + id +
                         "', '" + title + "', " + subtitle + ", NULL, NULL, 1, 1, 0, 0, 0, 1, 1, " + preview +
                         ", NULL)");
        earlier->execute(
            std::string("INSERT OR REPLACE INTO conversation_fts (rowid, conversation_id, title, "
                        "subtitle, preview) VALUES ((SELECT rowid FROM conversations WHERE "
                        "stable_id = '") +
            id + "'), '" + id + "', '" + title + "', COALESCE(" + subtitle + ", ''), COALESCE(" + preview +
            ", ''))");
    }
    const std::pair<const char*, std::vector<std::string>> searches[] = {
        {"walrus", {"c1", "c3"}},    {"arctic", {"c1"}},
        {"krill", {"c1"}},           {"narwhal", {"c2"}},
        {"tusk*", {"c1"}},           {"title:walrus", {"c1"}},
        {"subtitle:walrus", {"c3"}}, {"preview:deja", {"c3"}},
        {"preview:déjà", {"c3"}},    {"\"krill and walrus\"", {"c1"}},
        {"beluga NOT coast", {}},
    };
    const auto found = [](SQLiteConnection& connection, const char* match) {
        std::vector<std::string> ids;
        auto statement = connection.prepare(
            "SELECT conversation_id FROM conversation_fts WHERE conversation_fts MATCH ? ORDER BY 1");
        statement.bind(1, std::string(match));
        while (statement.step()) ids.push_back(statement.string(0));
        return ids;
    };
    for (const auto& [match, expected] : searches) EXPECT_EQ(found(*earlier, match), expected) << match;
    earlier.reset();

    TolvaDatabase db(environment);
    auto raw = connect();
    EXPECT_EQ(raw->queryText("SELECT type FROM sqlite_master WHERE name = 'conversation_fts_content'"),
              "view");
    for (const auto& [match, expected] : searches) EXPECT_EQ(found(*raw, match), expected) << match;
    expectConversationFullTextInStep(*raw);
    ConversationQuery query;
    query.searchText = "krill";
    const auto listed = db.read([&](LibraryReader& r) { return r.listConversations(query); });
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].stableID, "c1");
}

TEST_F(LibraryFileTests, OlderFileGainsTheLaterMigrationsAndKeepsItsData) {
    writeVersionOneLibrary(environment.libraryFileURL());
    TolvaDatabase db(environment);
    auto raw = connect();
    EXPECT_EQ(recordedMigrations(*raw), kEveryMigration);
    ASSERT_TRUE(db.read([&](LibraryReader& r) { return r.installation("old"); }));
    EXPECT_EQ(db.read([&](LibraryReader& r) { return r.installation("old"); })->displayName, "Old");
    // Its dictionary table waits, empty, for the next import.
    EXPECT_EQ(raw->queryText("SELECT COUNT(*) FROM compression_dictionaries"), "0");
    // Its conversation has a revision to keep report figures for, and no figures yet.
    EXPECT_EQ(raw->queryText("SELECT revision || ':' || COALESCE(figures_version, 'none') FROM "
                             "conversation_quality_figures WHERE conversation_id = 'c1'"),
              "0:none");
    // Full-text rows of the older file now follow their rows' rowids and still match.
    auto statement = raw->prepare(
        "SELECT COUNT(*) FROM message_fts f JOIN messages m ON m.rowid = f.rowid WHERE message_fts MATCH "
        "'kept'");
    statement.step();
    EXPECT_EQ(statement.integer(0), 1);
}

// A library that earlier versions filled holds what they read: its sources are read whole again
// once, while everything it holds stays until that sync replaces it.
TEST_F(LibraryFileTests, AnEarlierVersionsCursorsAreDroppedOnce) {
    const ImportCursor cursor{"i", "key", "{}", 1};
    {
        TolvaDatabase db(environment);
        SourceImportBatch batch = makeBatch(makeInstallation("i"), {makeConversation("c", "i")});
        batch.cursor = cursor;
        ImportPipeline::replaceImportBatch(db, batch);
    }
    for (const char* migration : {"v7_sources_read_again", "v12_sources_read_again"}) {
        connect()->execute(std::string("DELETE FROM tolva_migrations WHERE identifier = '") + migration +
                           "'");
        {
            TolvaDatabase db(environment);
            EXPECT_FALSE(db.read([&](LibraryReader& r) { return r.importCursor("i"); })) << migration;
            EXPECT_TRUE(db.read([&](LibraryReader& r) { return r.conversationDetail("c"); })) << migration;
            SourceImportBatch batch = makeBatch(makeInstallation("i"), {makeConversation("c", "i")});
            batch.cursor = cursor;
            ImportPipeline::replaceImportBatch(db, batch);
        }
        TolvaDatabase again(environment);
        EXPECT_TRUE(again.read([&](LibraryReader& r) { return r.importCursor("i"); }))
            << migration << ": once only";
    }
}

TEST_F(LibraryFileTests, CurrentFileOpensWithoutWriting) {
    createCurrentLibrary();
    // Another process holds the write lock; opening a current file must not need it.
    auto other = connect();
    other->execute("BEGIN IMMEDIATE");
    auto dataVersion = [&] { return other->queryText("PRAGMA data_version"); };
    auto before = dataVersion();
    TolvaDatabase second(environment, withBusyTimeout(50ms));
    EXPECT_TRUE(second.read([&](LibraryReader& r) { return r.listInstallations(); }).empty());
    EXPECT_EQ(dataVersion(), before);
    other->execute("ROLLBACK");
}

TEST_F(LibraryFileTests, UnknownRecordedMigrationIsLeftAlone) {
    createCurrentLibrary();
    connect()->execute("INSERT INTO tolva_migrations VALUES ('v9_from_the_future')");
    TolvaDatabase again(environment);
    EXPECT_EQ(recordedMigrations(*connect()).size(), LibrarySchema::migrations().size() + 1);
}

TEST(LibrarySchemaTests, EveryConnectionGetsForeignKeysAndNormalSynchronousMode) {
    TemporaryDirectory home;
    SQLiteConnection connection((home.path() / "x.sqlite").string(), writable(1000ms));
    LibrarySchema::configureConnection(connection);
    EXPECT_EQ(connection.queryText("PRAGMA foreign_keys"), "1");
    EXPECT_EQ(connection.queryText("PRAGMA synchronous"), "1");  // NORMAL
}

TEST_F(LibraryFileTests, FileLockedBeyondTheBusyTimeoutFailsWithTheBusyError) {
    auto other = lockedVersionOneLibrary();
    const std::string path = this->path();
    try {
        TolvaDatabase db(environment, withBusyTimeout(100ms));
        FAIL() << "opening should have failed";
    } catch (const TolvaDatabaseInitializationError& error) {
        EXPECT_EQ(error.errorCase(), TolvaDatabaseInitializationError::Case::databaseBusy);
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(
            error.description(),
            "Tolva couldn't open its local library because the database is busy.\nDatabase path: " + path +
                "\n\nClose any other Tolva process that may still be syncing, wait a few seconds, and try "
                "again.");
    }
    other->execute("ROLLBACK");
}

TEST_F(LibraryFileTests, LockReleasedWithinTheBusyTimeoutOnlyDelaysOpening) {
    auto other = lockedVersionOneLibrary();
    std::thread release([&] {
        std::this_thread::sleep_for(150ms);
        other->execute("ROLLBACK");
    });
    EXPECT_NO_THROW(TolvaDatabase(environment, withBusyTimeout(5000ms)));
    release.join();
}

// The query engine reads over connections of its own: they never write, and wait for a lock as
// long as the database's own connections do.
TEST_F(LibraryFileTests, ReadOnlyConnectionsOnlyReadAndWaitAsLongAsTheDatabase) {
    TolvaDatabase db(environment, withBusyTimeout(1234ms));
    auto connection = db.openReadOnlyConnection();
    EXPECT_EQ(connection->path(), db.path().string());
    EXPECT_EQ(connection->options().busyTimeout, 1234ms);
    EXPECT_EQ(connection->queryText("SELECT count(*) FROM source_installations"), "0");
    EXPECT_THROW(connection->execute("DELETE FROM diagnostics"), DatabaseError);
}

TEST_F(LibraryFileTests, FileThatIsNotADatabaseFailsWithSQLitesOwnError) {
    std::filesystem::create_directories(environment.applicationSupportDirectory);
    std::ofstream(environment.libraryFileURL()) << std::string(4096, 'x');
    try {
        TolvaDatabase db(environment);
        FAIL() << "opening should have failed";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.resultCode(), SQLITE_NOTADB);
        EXPECT_FALSE(error.isBusy());
        EXPECT_EQ(error.path(), environment.libraryFileURL().string());
    }
}

TEST(LibrarySchemaTests, FolderThatCannotBeCreatedFailsWithAnError) {
    TemporaryDirectory home;
    home.write("blocker", "a file where a folder should be");
    AppRuntimeEnvironment environment(home.path(), home.path() / "blocker" / "Tolva");
    try {
        TolvaDatabase database(environment);
        ADD_FAILURE() << "opened";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "The folder \u201c" + (home.path() / "blocker").string() +
                                           "\u201d couldn't be created: Not a directory.");
    }
}

std::string contentOf(const std::filesystem::path& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

bool isEmptyFolder(const std::filesystem::path& path) {
    return std::filesystem::is_directory(path) &&
           std::filesystem::directory_iterator(path) == std::filesystem::directory_iterator();
}

TEST(LibraryLocationTests, ALinkAtTheLibrarysFoldersOrFilesIsAnErrorNamingIt) {
    struct Case {
        const char* link;  // under the home folder
        const char* kind;
        bool folder;
        bool macShaped;  // the library kept in "Library/Application Support/Tolva"
    };
    const Case cases[] = {
        {".local/share/tolva", "folder", true, false},
        {".local/share/tolva/library.sqlite", "file", false, false},
        {".local/share/tolva/library.sqlite-wal", "file", false, false},
        {".local/share/tolva/library.sqlite-journal", "file", false, false},
        {"Library/Application Support", "folder", true, true},
        {"Library/Application Support/Tolva", "folder", true, true},
        {"Library/Application Support/Tolva/library.sqlite", "file", false, true},
        {"Library/Application Support/Tolva/library.sqlite-shm", "file", false, true},
    };
    for (const Case& c : cases) {
        for (bool createMissing : {true, false}) {
            SCOPED_TRACE(std::string(c.link) + (createMissing ? " (sync)" : " (read)"));
            TemporaryDirectory home, elsewhere;
            const AppRuntimeEnvironment environment =
                c.macShaped
                    ? AppRuntimeEnvironment(home.path(), home.path() / "Library/Application Support/Tolva")
                    : AppRuntimeEnvironment(home.path());
            const std::filesystem::path link = home.path() / c.link;
            std::filesystem::create_directories(link.parent_path());
            // Where a link would lead: an empty folder, or another tool's database.
            const std::filesystem::path target = elsewhere.path() / (c.folder ? "folder" : "store.db");
            if (c.folder) {
                std::filesystem::create_directory(target);
                std::filesystem::create_directory_symlink(target, link);
            } else {
                SQLiteConnection(target.string(), writable(1000ms)).execute("CREATE TABLE theirs(x)");
                if (!std::string_view(c.link).ends_with(".sqlite")) TolvaDatabase(environment).path();
                std::filesystem::remove(link);
                std::filesystem::create_symlink(target, link);
            }
            const std::string before = c.folder ? "" : contentOf(target);

            TolvaDatabase::Options options;
            options.createMissing = createMissing;
            try {
                TolvaDatabase database(environment, options);
                ADD_FAILURE() << "opened through a link";
            } catch (const DatabaseError& error) {
                ADD_FAILURE() << error.description();
            } catch (const Error& error) {
                EXPECT_EQ(error.description(), "The library\u2019s " + std::string(c.kind) + " \u201c" +
                                                   link.string() +
                                                   "\u201d is a symbolic link; Tolva does not follow links "
                                                   "to its library.");
            }
            if (c.folder) {
                EXPECT_TRUE(isEmptyFolder(target));
            } else {
                EXPECT_EQ(contentOf(target), before);
            }
        }
    }
}

// The data folder above the library's own is the user's: a link there (a dotfile manager's) is
// followed, and the library's folder is made where it leads.
TEST(LibraryLocationTests, ALinkedDataFolderAboveTheLibrarysFolderIsFollowed) {
    TemporaryDirectory home, elsewhere;
    std::filesystem::create_directories(home.path() / ".local");
    std::filesystem::create_directory_symlink(elsewhere.path(), home.path() / ".local/share");
    TolvaDatabase database{AppRuntimeEnvironment(home.path())};
    EXPECT_TRUE(std::filesystem::is_regular_file(elsewhere.path() / "tolva/library.sqlite"));
}

TEST_F(LibraryFileTests, AnExistingLibraryOpenToOthersIsMadeOwnerOnly) {
    createCurrentLibrary();
    const auto folder = environment.applicationSupportDirectory;
    const std::string shm = path() + "-shm";
    std::ofstream(shm).close();
    for (const auto& [entry, mode] :
         {std::pair<std::string, unsigned>{folder.string(), 0755}, {path(), 0644}, {shm, 0666}})
        std::filesystem::permissions(entry, static_cast<std::filesystem::perms>(mode));

    TolvaDatabase db(environment);
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(folder.parent_path()), 0700u);  // the data folder, made by the library
    EXPECT_EQ(permissions(path()), 0600u);
    EXPECT_EQ(permissions(shm), 0600u);
}

// A read changes nothing, permissions included: a library others may read, in a folder no one may
// write, keeps every mode. The read runs as the files' owner, who may change their modes (under
// root, as an unprivileged user the home is handed to).
TEST_F(LibraryFileTests, AReadLeavesEveryModeAsItWas) {
    createCurrentLibrary();
    connect()->queryText("SELECT count(*) FROM sqlite_master");  // no log left beside it
    const auto folder = environment.applicationSupportDirectory;
    std::ofstream(path() + "-shm").close();
    const std::pair<std::filesystem::path, unsigned> modes[] = {
        {path(), 0444}, {path() + "-shm", 0444}, {folder, 0555}};
    for (const auto& [entry, mode] : modes)
        std::filesystem::permissions(entry, static_cast<std::filesystem::perms>(mode));
    {
        UnprivilegedUser user(home.path());
        TolvaDatabase db(environment, onlyReading());
        EXPECT_TRUE(db.read([](LibraryReader& r) { return r.listInstallations(); }).empty());
    }
    for (const auto& [entry, mode] : modes) EXPECT_EQ(permissions(entry), mode) << entry;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // for the clean-up
}

TEST_F(LibraryFileTests, WithoutCreateMissingAnAbsentLibraryIsAnEmptyOneAndNothingIsMade) {
    TolvaDatabase::Options readOnly;
    readOnly.createMissing = false;
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "folder exists" : "nothing exists");
        if (folderExists) std::filesystem::create_directories(environment.applicationSupportDirectory);
        {
            TolvaDatabase db(environment, readOnly);
            EXPECT_EQ(db.path(), environment.libraryFileURL());
            EXPECT_TRUE(db.read([&](LibraryReader& r) { return r.listInstallations(); }).empty());
            EXPECT_TRUE(db.read([&](LibraryReader& r) { return r.allConversations(true); }).empty());
            auto connection = db.openReadOnlyConnection();
            EXPECT_EQ(connection->queryText("SELECT count(*) FROM conversations"), "0");
            EXPECT_THROW(connection->execute("DELETE FROM conversations"), DatabaseError);
            // Another empty library beside it is a library of its own.
            TolvaDatabase other(environment, readOnly);
            other.syncInstallations({makeInstallation("only-there")});
            EXPECT_TRUE(db.read([&](LibraryReader& r) { return r.listInstallations(); }).empty());
        }
        if (folderExists) {
            EXPECT_TRUE(isEmptyFolder(environment.applicationSupportDirectory));
        } else {
            EXPECT_TRUE(isEmptyFolder(home.path()));
        }
    }

    {
        TolvaDatabase created(environment);
        created.syncInstallations({makeInstallation("stored")});
    }
    TolvaDatabase existing(environment, readOnly);
    ASSERT_EQ(existing.read([&](LibraryReader& r) { return r.listInstallations(); }).size(), 1u);
    EXPECT_EQ(existing.openReadOnlyConnection()->queryText("SELECT id FROM source_installations"), "stored");
}

// Closing any descriptor of a file drops every POSIX lock this process holds on it, SQLite's too:
// checking the library's files for a second opening must not take the first one's locks away.
TEST_F(LibraryFileTests, OpeningTheLibraryAgainKeepsTheLocksOfTheProcesssConnections) {
    TolvaDatabase first(environment);
    auto writer = connect();
    writer->execute("BEGIN IMMEDIATE");
    writer->execute("DELETE FROM diagnostics");
    TolvaDatabase second(environment);

    // Another program (a process of its own, not a fork that would share SQLite's memory) must
    // still find the write lock taken.
    const std::string command = "sqlite3 '" + path() + "' 'BEGIN IMMEDIATE;' 2>&1";
    FILE* other = ::popen(command.c_str(), "r");
    ASSERT_NE(other, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, other)) output += buffer;
    ::pclose(other);
    EXPECT_NE(output.find("database is locked"), std::string::npos) << "the write lock was lost: " << output;
    writer->execute("COMMIT");
}

// Each entry of the folder with its content; a "-shm" file, the index of the log that every reader
// updates, by its name only.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] = name.ends_with("-shm") ? "" : contentOf(entry.path());
    }
    return contents;
}

// What opening ended with: "opened", or the error's text.
std::string openingOutcome(const AppRuntimeEnvironment& environment, const TolvaDatabase::Options& options) {
    try {
        TolvaDatabase db(environment, options);
        return "opened";
    } catch (const Error& error) {
        return error.description();
    }
}

// A command that only reads never writes the library: it does not upgrade one an earlier version
// wrote, says which command does, and leaves no file behind. The sync's opening upgrades it; reads
// then answer from it and leave it as they found it, with the log a writer left or without one.
TEST_F(LibraryFileTests, AReadLeavesAnOlderLibraryAsItWasAndNamesTheSyncThatUpgradesIt) {
    // A file made but never filled (a sync killed as it began) reads as the empty library.
    home.write(environment.libraryFileURL().lexically_relative(home.path()).string(), "");
    EXPECT_TRUE(TolvaDatabase(environment, onlyReading())
                    .read([](LibraryReader& r) { return r.listInstallations(); })
                    .empty());
    EXPECT_EQ(folderContents(environment.applicationSupportDirectory),
              (std::map<std::string, std::string>{{"library.sqlite", ""}}));
    std::filesystem::remove(environment.libraryFileURL());

    previousVersionLibrary()->execute(
        "INSERT INTO source_installations VALUES ('old', 'codex', 'Old', '/old', 'readOnly', 0, 1, "
        "'healthy', NULL, NULL, NULL)");
    const auto folder = environment.applicationSupportDirectory;
    const auto older = folderContents(folder);
    ASSERT_EQ(older.size(), 1u);  // the file alone: its log was copied in at close
    EXPECT_EQ(openingOutcome(environment, onlyReading()),
              "The library \u201c" + path() +
                  "\u201d was written by an earlier version of Tolva; run `tolva sync` once to upgrade it.");
    EXPECT_EQ(folderContents(folder), older);

    TolvaDatabase(environment).path();
    for (bool logLeft : {true, false}) {
        SCOPED_TRACE(logLeft ? "the log the sync left" : "no log");
        // The last connection to close copies the log in and removes it.
        if (!logLeft) connect()->queryText("SELECT count(*) FROM sqlite_master");
        const auto current = folderContents(folder);
        EXPECT_EQ(current.contains("library.sqlite-wal"), logLeft);
        {
            TolvaDatabase db(environment, onlyReading());
            const auto installations = db.read([](LibraryReader& r) { return r.listInstallations(); });
            ASSERT_EQ(installations.size(), 1u);
            EXPECT_EQ(installations[0].displayName, "Old");
            EXPECT_EQ(db.openReadOnlyConnection()->queryText("SELECT count(*) FROM conversations"), "0");
        }
        EXPECT_EQ(folderContents(folder), current);
    }
}

// A library this user cannot write (and in a folder they cannot write) is read where it lies,
// making nothing beside it, and an older one is named read-only, to a read and to an opening that
// would upgrade it, never with a bare SQLite error.
TEST_F(LibraryFileTests, ALibraryTheUserCannotWriteIsReadAsItIsOrNamedReadOnly) {
    previousVersionLibrary().reset();
    const auto folder = environment.applicationSupportDirectory;
    const auto readOnly = [&](bool on) {
        using std::filesystem::perms;
        std::filesystem::permissions(path(), on ? perms::owner_read : perms::owner_read | perms::owner_write);
        std::filesystem::permissions(folder, on ? perms::owner_read | perms::owner_exec : perms::owner_all);
    };
    const std::string library = "The library \u201c" + path() + "\u201d";
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "current" : "older");
        if (current) TolvaDatabase(environment).path();
        connect()->queryText("SELECT count(*) FROM sqlite_master");  // no log left beside it
        const auto before = folderContents(folder);
        {
            UnprivilegedUser user(home.path());
            readOnly(true);
            if (current) {
                TolvaDatabase db(environment, onlyReading());
                EXPECT_TRUE(db.read([](LibraryReader& r) { return r.listInstallations(); }).empty());
            } else {
                EXPECT_EQ(openingOutcome(environment, onlyReading()),
                          library +
                              " was written by an earlier version of Tolva and is read-only to you; make it "
                              "writable, then run `tolva sync` once to upgrade it.");
            }
            EXPECT_EQ(
                openingOutcome(environment, {}),
                library + " is read-only to you, so Tolva can't write it; make it writable, then try again.");
            readOnly(false);
        }
        EXPECT_EQ(folderContents(folder), before);
    }
}

}  // namespace
}  // namespace tolva::testing
