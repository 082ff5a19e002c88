#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "AppCore/ImagePayloads.h"
#include "SourceAdapters/Cursor/CursorAdapter.h"
#include "SourceAdapters/Internal/Cursor/CursorStateDatabase.h"
#include "SourceAdapters/Support/JSONLineReader.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::conversationIDs;
using testing::findConversation;
using testing::messagesOf;

constexpr const char* kRoot = "Library/Application Support/Cursor";

std::string sqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::set<std::string> idSet(const SourceImportBatch& batch) {
    const auto ids = conversationIDs(batch);
    return {ids.begin(), ids.end()};
}

class CursorAdapterTest : public testing::AdapterTest<CursorAdapter> {
protected:
    void SetUp() override { fs::create_directories(home.path(kRoot)); }

    fs::path stateDatabase() const {
        return home.path(std::string(kRoot) + "/User/globalStorage/state.vscdb");
    }

    // The state database with the given ItemTable values (a value of nullopt leaves the key out).
    void writeState(std::optional<std::string> projects,
                    std::optional<std::string> membership = std::nullopt) const {
        std::string sql =
            "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
            "DELETE FROM ItemTable;";
        if (projects)
            sql +=
                "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', " + sqlText(*projects) + ");";
        if (membership)
            sql += "INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', " +
                   sqlText(*membership) + ");";
        testing::executeSQL(stateDatabase(), sql);
    }

    fs::path writeTranscript(const std::string& folder, const std::string& id,
                             const std::vector<std::string>& texts, double modified = 4000) const {
        std::vector<Json> lines;
        for (const std::string& text : texts) lines.push_back(Json{{"role", "user"}, {"content", text}});
        return home.write(".cursor/projects/" + folder + "/agent-transcripts/" + id + "/" + id + ".jsonl",
                          testing::jsonLines(lines), modified);
    }

    fs::path writeExport(const std::string& name, const std::string& text) const {
        const fs::path file = home.environment.cursorImportDirectory / name;
        fs::create_directories(file.parent_path());
        home.home.write(fs::relative(file, home.home.path()).string(), text);
        return file;
    }

    std::vector<std::string> diagnosticIDs(const SourceImportBatch& batch) const {
        std::vector<std::string> ids;
        for (const auto& diagnostic : batch.diagnostics) ids.push_back(diagnostic.id);
        return ids;
    }
    std::string installationID() const { return "cursor:" + home.path(kRoot).string(); }
};

TEST_F(CursorAdapterTest, TheBetaSettingAndTheRootDecideTheInstallation) {
    const auto found = discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, installationID());
    EXPECT_EQ(found[0].displayName, "Cursor");
    EXPECT_EQ(found[0].healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(found[0].healthMessage,
              "Live extraction is best-effort. Markdown exports are preferred for complete transcripts.");
    EXPECT_TRUE(found[0].isBeta);
    EXPECT_EQ(found[0].accessMode, SourceAccessMode::readOnly);

    home.settings.enableCursorBeta = false;
    EXPECT_TRUE(discover().empty());

    // An override naming a file is a root too; the import then finds no state database.
    home.settings.enableCursorBeta = true;
    const fs::path file = home.write("elsewhere/cursor-file", "x");
    home.settings.customRoots["cursor"] = file.string();
    const auto batch = import();
    EXPECT_EQ(batch.installation.rootPath, file.string());
    EXPECT_EQ(diagnosticIDs(batch),
              std::vector<std::string>{"cursor-state-missing-" + batch.installation.id});
    EXPECT_EQ(parseJsonDocument(batch.cursor->payloadJSON)->at("globalDB"), "missing");
    home.settings.customRoots["cursor"] = home.path("nothing-here").string();
    EXPECT_TRUE(discover().empty());
}

TEST_F(CursorAdapterTest, ALinuxHomeIsFoundByItsStateFolderOrItsTranscriptsAndExports) {
    fs::remove_all(home.path("Library"));
    EXPECT_TRUE(discover().empty());
    fs::create_directories(home.environment.cursorImportDirectory);
    EXPECT_TRUE(discover().empty()) << "the application makes the import folder empty at start-up";

    const std::string linuxRoot = home.path(".config/Cursor").string();
    writeTranscript("proj", "t1", {"from a Linux home"});
    ASSERT_EQ(discover().size(), 1u);
    EXPECT_EQ(discover()[0].rootPath, linuxRoot) << "where Cursor would keep its state folder";
    SourceImportBatch batch = import();
    EXPECT_EQ(idSet(batch), std::set<std::string>{"cursor:t1"});
    EXPECT_EQ(diagnosticIDs(batch)[0], "cursor-state-missing-cursor:" + linuxRoot);

    fs::remove_all(home.path(".cursor"));
    writeExport("chat.md", "# Exported\n\n**User**\n\nhello\n");
    ASSERT_EQ(discover().size(), 1u);
    EXPECT_EQ(discover()[0].rootPath, linuxRoot);

    fs::create_directories(linuxRoot);
    fs::create_directories(home.path(kRoot));
    EXPECT_EQ(discover()[0].rootPath, home.path(kRoot).string()) << "a Mac-shaped state folder comes first";
    home.settings.customRoots["cursor"] = "~/nothing-here";
    EXPECT_TRUE(discover().empty()) << "an override naming nothing finds nothing, transcripts or not";
}

TEST_F(CursorAdapterTest, LiveProjectsBecomeMessagelessConversations) {
    home.write(std::string(kRoot) + "/User/workspaceStorage/ws1/workspace.json",
               R"({"folder":"file:///Users/me/My%20App"})");
    const std::string projects =
        R"([{"id":"p1","name":"Alpha","lastUpdatedAt":1700000000123,"createdAt":"1600000000","workspace":"ws1"},)"
        R"({"id":"p2","lastUpdatedAt":1700000001,"archived":true},)"
        R"({"id":"p3","isArchived":false,"archived":true},)"
        R"({"name":"no id"}])";
    writeState(projects);
    const auto batch = import();

    EXPECT_EQ(conversationIDs(batch), (std::vector<std::string>{"cursor:p2", "cursor:p1", "cursor:p3"}));
    const auto* alpha = findConversation(batch, "cursor:p1");
    EXPECT_EQ(alpha->title, "Alpha");
    EXPECT_DOUBLE_EQ(alpha->updatedAt, 1700000000.123);
    EXPECT_DOUBLE_EQ(alpha->createdAt, 1600000000);
    EXPECT_EQ(alpha->projectPath, "/Users/me/My App");
    EXPECT_EQ(alpha->subtitle, "Live state discovered. Import Markdown exports for transcript fidelity.");
    EXPECT_DOUBLE_EQ(alpha->confidence, 0.25);
    EXPECT_EQ(alpha->messageCount, 0);
    const auto* second = findConversation(batch, "cursor:p2");
    EXPECT_EQ(second->title, "Cursor Project");
    EXPECT_DOUBLE_EQ(second->createdAt, second->updatedAt);
    EXPECT_TRUE(second->isHidden);
    const auto* third = findConversation(batch, "cursor:p3");
    EXPECT_FALSE(third->isHidden);
    EXPECT_DOUBLE_EQ(third->updatedAt, kDistantPast);

    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].id, installationID() + ":global-projects");
    EXPECT_EQ(batch.rawBlobs[0].content, projects);
    EXPECT_EQ(batch.rawBlobs[0].conversationID, std::nullopt);
    EXPECT_EQ(diagnosticIDs(batch), std::vector<std::string>{"cursor-live-beta-" + installationID()});
    EXPECT_EQ(batch.diagnostics[0].message,
              "Cursor live-state extraction is beta. For complete transcripts, use exported Markdown files "
              "imported "
              "into Tolva.");
}

// A projects value that is not a list of objects is none of Cursor's: it gives no project, with a
// warning, and the previous import's value stands in for it until the value parses again.
TEST_F(CursorAdapterTest, AProjectsValueThatNoLongerParsesKeepsThePreviousProjects) {
    const std::string kept = "cursor-state-value-kept-glass.localAgentProjects.v1-" + installationID();
    const std::string beta = "cursor-live-beta-" + installationID();
    const std::vector<std::tuple<std::optional<std::string>, std::size_t, std::vector<std::string>>> cases = {
        {std::nullopt, 0, {beta}},
        {"[]", 1, {beta}},
        {R"([{"id":"p"},3])", 0, {kept, beta}},
        {"{not json", 0, {kept, beta}},
        {R"({"id":"p"})", 0, {kept, beta}}};
    for (const auto& [projects, blobs, diagnostics] : cases) {
        SCOPED_TRACE(projects.value_or("(none)"));
        writeState(projects);
        const auto batch = import();
        EXPECT_TRUE(batch.conversations.empty());
        EXPECT_EQ(batch.rawBlobs.size(), blobs);
        if (blobs) {
            EXPECT_EQ(batch.rawBlobs[0].content, "[]");
        }
        EXPECT_EQ(diagnosticIDs(batch), diagnostics);
    }

    writeState(R"([{"id":"p1","name":"Alpha"}])", R"({"t1":"p1"})");
    const auto first = import();
    writeState(R"([{"id":"p1","name":"Alph)", "{");
    const auto broken = import(first.cursor);
    EXPECT_EQ(conversationIDs(broken), std::vector<std::string>{"cursor:p1"});
    EXPECT_EQ(findConversation(broken, "cursor:p1")->title, "Alpha");
    EXPECT_EQ(
        diagnosticIDs(broken),
        (std::vector<std::string>{
            "cursor-state-value-kept-glass.localAgentProjectMembership.v1-" + installationID(), kept, beta}));
    EXPECT_EQ(broken.diagnostics[1].message,
              "The value \u201cglass.localAgentProjects.v1\u201d of \u201c" + stateDatabase().string() +
                  "\u201d couldn't be read: it is not JSON of the form Cursor writes. What it held at the "
                  "previous import is kept.");
    // Still broken, though the database did not change since: still kept, read again each time.
    EXPECT_EQ(conversationIDs(import(broken.cursor)), std::vector<std::string>{"cursor:p1"});
    writeState(R"([{"id":"p1","name":"Beta"}])");
    const auto mended = import(broken.cursor);
    EXPECT_EQ(findConversation(mended, "cursor:p1")->title, "Beta");
    EXPECT_EQ(diagnosticIDs(mended), std::vector<std::string>{beta});
}

TEST_F(CursorAdapterTest, ExportsProjectsAndTranscriptsMeetInOneBatch) {
    home.write(std::string(kRoot) + "/User/workspaceStorage/ws1/workspace.json",
               R"({"folder":"/Users/me/app"})");
    writeState(R"([{"id":"p1","name":"Alpha","lastUpdatedAt":9000000000}])", R"({"t1":"p1"})");
    writeTranscript("Users-me-app", "t1", {"First", "Second"});
    writeTranscript("Users-me-app", "solo", {"Alone"});
    writeExport("NOTES.MD", "# Notes\n\n## User\nHi\n\n## Assistant\nHello");
    writeExport("skipped.markdown", "# Not read");
    writeExport(".hidden", "x");

    const auto batch = import();
    const std::string notesID = "cursor:" + (home.environment.cursorImportDirectory / "NOTES.MD").string();
    EXPECT_EQ(idSet(batch), (std::set<std::string>{"cursor:p1", "cursor:solo", notesID}));
    // The transcript replaces its project's message-less record, whatever their dates.
    const auto* project = findConversation(batch, "cursor:p1");
    EXPECT_EQ(project->messageCount, 2);
    EXPECT_EQ(project->title, "Alpha");
    EXPECT_EQ(project->projectPath, "/Users/me/app");
    EXPECT_EQ(testing::textsOf(messagesOf(batch, "cursor:p1")),
              (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(findConversation(batch, "cursor:solo")->projectPath, "/Users/me/app");
    EXPECT_EQ(findConversation(batch, notesID)->title, "Notes");
    EXPECT_EQ(testing::textsOf(messagesOf(batch, notesID)),
              (std::vector<std::string>{"# Notes", "Hi", "Hello"}));
    // No "empty import folder" notice: the folder holds entries.
    EXPECT_EQ(diagnosticIDs(batch), std::vector<std::string>{"cursor-live-beta-" + installationID()});
    const auto payload = parseJsonDocument(batch.cursor->payloadJSON);
    EXPECT_EQ(batch.cursor->cursorKey, "cursor-live-and-imports");
    for (const char* key : {"globalDB", "importDirectory", "workspaceRoot"})
        EXPECT_TRUE(payload->contains(key));

    fs::remove_all(home.environment.cursorImportDirectory);
    fs::create_directories(home.environment.cursorImportDirectory);
    EXPECT_EQ(diagnosticIDs(import()).back(), "cursor-markdown-empty-" + installationID());
}

// Real files as they are, row by row: an agent transcript and a chat export shaped like those Cursor
// writes, and what a person recognises in them.
TEST_F(CursorAdapterTest, RealFilesReadAsTheyAre) {
    constexpr std::string_view picture =
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";
    const auto line = [](std::string_view role, Json content, std::string_view timestamp) {
        return Json{{"role", role}, {"message", {{"content", std::move(content)}}}, {"timestamp", timestamp}};
    };
    const fs::path transcript = home.write(
        ".cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl",
        testing::jsonLines(
            {line("user",
                  Json::array(
                      {{{"type", "image"},
                        {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", picture}}}},
                       {{"type", "text"}, {"text", "<user_query>\nWhat is on this screen?\n</user_query>"}}}),
                  "2026-02-01T10:00:00.000Z"),
             line("assistant", Json::array({{{"type", "text"}, {"text", "A login form."}}}),
                  "2026-02-01T10:00:07.250Z")}),
        4000);
    writeExport("Prompt1_cursor_chat.md",
                "# Build a command line task manager\n"
                "_Exported on 19/10/2025 at 11:55:57 GMT+8 from Cursor (1.7.38)_\n\n---\n\n"
                "**User**\n\nBuild a Task Manager App for two users.\n\n---\n\n"
                "**Cursor**\n\nI'll create a Task Manager App.\n");
    const std::string exportID =
        "cursor:" + (home.environment.cursorImportDirectory / "Prompt1_cursor_chat.md").string();

    const auto batch = import();
    {
        SCOPED_TRACE("an agent transcript is dated by its lines, and its picture is no text");
        const ConversationRecord& conversation = *findConversation(batch, "cursor:t1");
        EXPECT_EQ(conversation.createdAt, 1769940000.0);
        EXPECT_EQ(conversation.updatedAt, 1769940007.25);
        EXPECT_EQ(conversation.title, "What is on this screen?");
        const auto messages = messagesOf(batch, "cursor:t1");
        EXPECT_EQ(testing::textsOf(messages),
                  (std::vector<std::string>{"[Image]", "<user_query>\nWhat is on this screen?\n</user_query>",
                                            "A login form."}));
        std::vector<double> dates;
        for (const MessageRecord& message : messages) dates.push_back(message.createdAt);
        EXPECT_EQ(dates, (std::vector<double>{1769940000.0, 1769940000.0, 1769940007.25}));
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(ImagePayloads::payloadTexts(*messages[0].rawJSON),
                  std::vector<std::string>{std::string(picture)})
            << "the picture stays in its JSON";
    }
    {
        SCOPED_TRACE("a chat export's header is no message");
        EXPECT_EQ(findConversation(batch, exportID)->title, "Build a command line task manager");
        const auto messages = messagesOf(batch, exportID);
        EXPECT_EQ(testing::textsOf(messages),
                  (std::vector<std::string>{"Build a Task Manager App for two users.",
                                            "I'll create a Task Manager App."}));
        EXPECT_EQ(testing::rolesOf(messages),
                  (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant}));
    }
    testing::setModificationTime(transcript, 9000.0);
    const ConversationRecord copied = *findConversation(import(), "cursor:t1");
    EXPECT_EQ(copied.createdAt, 1769940000.0) << "a copy without the file's times reads the same";
    EXPECT_EQ(copied.updatedAt, 1769940007.25);
}

// Several transcripts of one project: the one with the most messages takes the project's id and
// each other keeps an id of its own, so no conversation and no message is lost.
TEST_F(CursorAdapterTest, TranscriptsOfOneProjectKeepIDsOfTheirOwn) {
    writeState(R"([{"id":"p1","name":"Alpha"}])", R"({"t1":"p1","t2":"p1","t3":"p1"})");
    writeTranscript("f", "t1", {"One"});
    writeTranscript("f", "t2", {"Two", "Two more"});
    writeTranscript("g", "t3", {"Three"});
    const auto batch = import();

    EXPECT_EQ(idSet(batch), (std::set<std::string>{"cursor:p1", "cursor:t1", "cursor:t3"}));
    EXPECT_EQ(testing::textsOf(messagesOf(batch, "cursor:p1")),
              (std::vector<std::string>{"Two", "Two more"}));
    EXPECT_EQ(testing::textsOf(messagesOf(batch, "cursor:t1")), std::vector<std::string>{"One"});
    EXPECT_EQ(findConversation(batch, "cursor:t3")->title, "Alpha");
    std::set<std::string> messageIDs;
    for (const auto& message : batch.messages)
        EXPECT_TRUE(messageIDs.insert(message.stableID).second) << message.stableID;
    std::set<std::string> blobIDs;
    for (const auto& blob : batch.rawBlobs) EXPECT_TRUE(blobIDs.insert(blob.id).second) << blob.id;
    EXPECT_EQ(messagesOf(batch, "cursor:t1")[0].stableID, "cursor:cursor:t1:message:0");
}

// A state database that cannot be read fails the import rather than passing for an empty one.
TEST_F(CursorAdapterTest, AnUnreadableStateDatabaseFailsTheImport) {
    writeState(R"([{"id":"p1"}])");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(stateDatabase().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        import();
        ADD_FAILURE() << "a locked database was read as empty";
    } catch (const SQLiteFileReader::Error& error) {
        EXPECT_TRUE(error.isBusy()) << error.what();
    }
    // A lock released within the retries is waited out.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
    });
    EXPECT_EQ(conversationIDs(import()), std::vector<std::string>{"cursor:p1"});
    release.join();
    sqlite3_close(writer);

    home.write(std::string(kRoot) + "/User/globalStorage/state.vscdb", std::string(4096, 'x'));
    EXPECT_THROW(import(), SQLiteFileReader::Error);
}

TEST_F(CursorAdapterTest, MissingRowsAreAbsentAndADatabaseWithoutItsTableIsAnError) {
    testing::executeSQL(stateDatabase(),
                        "CREATE TABLE ItemTable (key TEXT, value BLOB);"
                        "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', X'5BFF5D');"
                        "INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', NULL);");
    const auto values = CursorStateDatabase::read(stateDatabase());
    EXPECT_EQ(values.projects, "[\xff]") << "a value that is not UTF-8 is a value, not none";
    EXPECT_EQ(values.membership, std::nullopt);
    const fs::path other = home.path("other.vscdb");
    testing::executeSQL(other, "CREATE TABLE unrelated (x);");
    EXPECT_THROW(CursorStateDatabase::read(other), SQLiteFileReader::Error);
    EXPECT_THROW(CursorStateDatabase::read(home.path("missing.vscdb")), SQLiteFileReader::Error);
}

TEST_F(CursorAdapterTest, UnchangedFilesAreNotReadAgain) {
    writeState(R"([{"id":"p1","name":"Alpha"}])", R"({"t1":"p1"})");
    const fs::path t1 = writeTranscript("f", "t1", {"One"});
    const fs::path t2 = writeTranscript("f", "t2", {"Two"});
    const fs::path notes = writeExport("notes.md", "# Notes\nText");
    const auto first = import();
    const std::string notesID = "cursor:" + notes.string();

    // Nothing read can be told from garbage of the same size and time.
    for (const fs::path& file : {stateDatabase(), t1, t2, notes}) testing::overwriteKeepingFingerprint(file);
    const auto second = import(first.cursor);
    EXPECT_EQ(second.retainedConversationIDs, (std::set<std::string>{"cursor:p1", "cursor:t2", notesID}));
    EXPECT_TRUE(second.conversations.empty());
    EXPECT_TRUE(second.messages.empty());
    // The project list comes back from the cursor, since the library replaces it on every import.
    ASSERT_EQ(second.rawBlobs.size(), 1u);
    EXPECT_EQ(second.rawBlobs[0].content, R"([{"id":"p1","name":"Alpha"}])");
    EXPECT_EQ(second.diagnostics.size(), first.diagnostics.size());

    // A changed transcript is read again, alone.
    writeTranscript("f", "t2", {"Two", "changed"}, 4100);
    const auto third = import(second.cursor);
    EXPECT_EQ(conversationIDs(third), std::vector<std::string>{"cursor:t2"});
    EXPECT_EQ(third.retainedConversationIDs, (std::set<std::string>{"cursor:p1", notesID}));
}

TEST_F(CursorAdapterTest, ATranscriptThatOvertakesAnUnchangedOneSwapsTheirIDs) {
    writeState(R"([{"id":"p1"}])", R"({"t1":"p1","t2":"p1"})");
    writeTranscript("f", "t1", {"One", "One more"});
    writeTranscript("f", "t2", {"Two"});
    const auto first = import();
    EXPECT_EQ(messagesOf(first, "cursor:p1").size(), 2u);

    writeTranscript("f", "t2", {"Two", "b", "c"}, 4100);
    const auto second = import(first.cursor);
    EXPECT_TRUE(second.retainedConversationIDs.empty());
    EXPECT_EQ(testing::textsOf(messagesOf(second, "cursor:p1")), (std::vector<std::string>{"Two", "b", "c"}));
    EXPECT_EQ(testing::textsOf(messagesOf(second, "cursor:t1")),
              (std::vector<std::string>{"One", "One more"}));
}

// A transcript line past the line cap is skipped with a warning; the rest of the file is read.
TEST_F(CursorAdapterTest, ATranscriptLineOverTheCapIsSkippedWithAWarning) {
    const fs::path file = writeTranscript("f", "long", {"Before the long line"});
    // The file grows by one line of NUL bytes longer than the cap (a sparse file: nothing written).
    ASSERT_EQ(::truncate(file.c_str(), fs::file_size(file) + JSONLineReader::kMaximumJSONLineBytes + 1), 0);
    const auto batch = import();
    EXPECT_EQ(testing::textsOf(messagesOf(batch, "cursor:long")),
              std::vector<std::string>{"Before the long line"});
    const auto warning = std::find_if(
        batch.diagnostics.begin(), batch.diagnostics.end(),
        [](const auto& diagnostic) { return diagnostic.id.starts_with("cursor-transcript-lines-skipped-"); });
    ASSERT_NE(warning, batch.diagnostics.end());
    EXPECT_EQ(warning->severity, DiagnosticSeverity::warning);
    EXPECT_EQ(warning->message,
              "1 line(s) longer than 64 MB were skipped in \u201c" + file.string() + "\u201d.");
}

TEST_F(CursorAdapterTest, HostileFilesNeitherHangNorStopTheImport) {
    writeState(R"([{"id":"p1","workspace":{"workspace":")" + home.path("pipe").string() + R"("}}])");
    ASSERT_EQ(::mkfifo(home.path("pipe").c_str(), 0600), 0);
    const fs::path fifo = home.path(".cursor/projects/f/agent-transcripts/fifo/fifo.jsonl");
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    home.write(".cursor/projects/f/agent-transcripts/bad/bad.jsonl", std::string("\x00\xff{[", 4));
    home.write(".cursor/projects/f/agent-transcripts/deep/deep.jsonl", std::string(200000, '{'));
    writeTranscript("f", "good", {"Fine"});
    writeExport("broken.md", std::string("\xff\xfe", 2));
    const auto batch = import();
    EXPECT_EQ(idSet(batch), (std::set<std::string>{"cursor:p1", "cursor:good"}));
}

}  // namespace
}  // namespace tolva
