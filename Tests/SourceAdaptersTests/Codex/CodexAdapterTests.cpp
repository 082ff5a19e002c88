/*
 * Tests for an import adapter that reads a home folder's `state_*.sqlite` threads table and its
 * JSONL rollout files into conversation and message records. The `CodexAdapterTest` fixture builds
 * a temporary home, writes rollouts under `.codex/sessions`, inserts thread rows from SQL
 * literals, and imports through a test helper. That helper can take the cursor of an earlier
 * batch. Passing `batch.cursor` from one import to the next is what lets unchanged rollouts come
 * back as retained ids instead of rebuilt records. The tests cover discovery, choosing the state
 * database, mapping rows to records, hiding, titles, rollouts read without a database, merging
 * rollouts that share an id, and incremental reads.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Error.h"
#include "SourceAdapters/Codex/CodexAdapter.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/DrawnFacts.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;
using testing::parsedJSON;

// Tests insert only some of these columns; the others stay NULL. `git_sha` is a BLOB so metadata
// can show how blobs are written.
constexpr const char* kThreadsTable =
    "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, updated_at INTEGER, "
    "source TEXT, model_provider TEXT, cwd TEXT, title TEXT, archived INTEGER, agent_role TEXT, "
    "first_user_message TEXT, git_sha BLOB);";

// `text` is pasted raw into a JSON string, so callers pass it JSON-escaped (`\\n` in C++ becomes
// the JSON escape `\n`). The trailing newline lets lines be concatenated into a rollout.
std::string codexUserLine(const std::string& text,
                          const std::string& timestamp = "2025-09-19T09:02:14.000Z") {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
           text + R"("}]}})" + "\n";
}

// The fixed timestamp is one second after `codexUserLine`'s default, so a default pair sorts user
// first.
std::string codexAssistantLine(const std::string& text) {
    return R"({"timestamp":"2025-09-19T09:02:15.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
           text + R"("}]}})" + "\n";
}

class CodexAdapterTest : public ::testing::Test {
protected:
    fs::path codexRoot() const { return home.path() / ".codex"; }
    // The name matches `state_*.sqlite`, the form `ReadsTheNewestStateDatabaseFirstByPathOnTies`
    // shows the adapter choosing among.
    fs::path stateDatabase() const { return codexRoot() / "state_5.sqlite"; }

    // Returns the written file's full path, which tests quote into `rollout_path`.
    fs::path rollout(const std::string& name, const std::string& content) const {
        return home.write(".codex/sessions/2025/09/19/" + name, content);
    }

    // Without a cursor every thread is built. With an earlier batch's cursor, unchanged ones come
    // back only in `retainedConversationIDs`.
    SourceImportBatch import(std::optional<ImportCursor> cursor = std::nullopt) const {
        return testing::importSoleInstallation(adapter, environment, {}, std::move(cursor));
    }

    // Inserts one thread; `values` are SQL literals by column name.
    void insertThread(const std::map<std::string, std::string>& values) const {
        std::string columns, literals;
        // `std::map` iterates in column-name order. Columns and literals are appended in the same
        // pass, so they stay paired whatever that order is.
        for (const auto& [column, literal] : values) {
            columns += (columns.empty() ? "" : ", ") + column;
            literals += (literals.empty() ? "" : ", ") + literal;
        }
        // The literals go into the SQL unaltered, so text values must carry their own quotes, as
        // `quoted` and the `'...'` strings provide.
        executeSQL(stateDatabase(), "INSERT INTO threads (" + columns + ") VALUES (" + literals + ");");
    }

    static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

    // Linear search by stable id that returns null when absent; callers `ASSERT_TRUE` the result
    // before dereferencing where absence is possible.
    const ConversationRecord* conversation(const SourceImportBatch& batch, const std::string& id) const {
        for (const auto& c : batch.conversations) {
            if (c.stableID == id) return &c;
        }
        return nullptr;
    }

    // Keeps the batch's message order, which the tests compare as the conversation's order.
    std::vector<std::string> messageTexts(const SourceImportBatch& batch,
                                          const std::string& conversationID) const {
        std::vector<std::string> texts;
        for (const auto& m : batch.messages) {
            if (m.conversationID == conversationID) texts.push_back(m.text);
        }
        return texts;
    }

    testing::TemporaryDirectory home;
    // The environment is rooted at the temporary home, so discovery looks for `.codex` inside it.
    AppRuntimeEnvironment environment{home.path()};
    CodexAdapter adapter;
};

TEST_F(CodexAdapterTest, DiscoversTheCodexFolderOrTheOverride) {
    // Before the folder exists, nothing is discovered.
    EXPECT_TRUE(adapter.discoverInstallations(AppSettingsSnapshot{}, environment).empty());

    fs::create_directories(codexRoot());
    const auto found = adapter.discoverInstallations(AppSettingsSnapshot{}, environment);
    ASSERT_EQ(found.size(), 1u);
    const std::string root = codexRoot().string();
    // The installation id is the kind prefix joined to the root path, and later diagnostics and
    // cursors carry it.
    EXPECT_EQ(found[0],
              (SourceInstallation{"codex:" + root, SourceKind::codex, "Codex", root,
                                  SourceAccessMode::writable, false, true, SourceHealthStatus::healthy,
                                  std::nullopt, std::nullopt, std::nullopt}));

    // An override naming a file: found, and its import fails naming it, since a store that cannot
    // be listed is not an empty one.
    const fs::path file = home.write("elsewhere/codex.txt", "x");
    // An override naming an existing file is still discovered; the failure comes only at import,
    // as the catch below expects.
    const auto overridden = adapter.discoverInstallations(
        testing::settingsWithRoot(SourceKind::codex, file.string()), environment);
    ASSERT_EQ(overridden.size(), 1u);
    EXPECT_EQ(overridden[0].rootPath, file.string());
    try {
        adapter.importBatch(overridden[0], testing::importContext(environment));
        ADD_FAILURE() << "a file as the root imported";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(),
                  "The folder \u201c" + file.string() + "\u201d couldn't be read: it is not a folder.");
    }

    // An override naming a path that does not exist gives no installation at all, unlike the file
    // above.
    EXPECT_TRUE(
        adapter
            .discoverInstallations(
                testing::settingsWithRoot(SourceKind::codex, (home.path() / "nothing").string()), environment)
            .empty());
}

TEST_F(CodexAdapterTest, ReadsTheNewestStateDatabaseFirstByPathOnTies) {
    // Each database holds one thread whose id names the file, so the single imported conversation
    // shows which file was read.
    const auto makeDatabase = [&](const std::string& relative, const std::string& threadID, long modified) {
        const fs::path path = codexRoot() / relative;
        executeSQL(path, std::string(kThreadsTable) + "INSERT INTO threads (id, updated_at) VALUES ('" +
                             threadID + "', 1);");
        testing::setModificationTime(path, modified);
    };
    makeDatabase("b/state_4.sqlite", "older", 1000);
    makeDatabase("c/state_6.sqlite", "newest-c", 3000);
    // `c` and `d` share the newest time 3000, and the tie goes to the path that sorts first.
    makeDatabase("d/state_7.sqlite", "newest-d", 3000);
    for (const char* notState :
         {"state_5.SQLITE", "state_5.sqlite-wal", "mystate_5.sqlite", ".hidden/state_9.sqlite"}) {
        // These names are given the newest time of all, 9000. Because none is read, case, suffix,
        // prefix and hidden folders must all rule a file out.
        makeDatabase(notState, "not-a-state-database", 9000);
    }
    const auto batch = import();
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].stableID, "codex:newest-c");
}

TEST_F(CodexAdapterTest, ImportsThreadsWithTheirRollouts) {
    executeSQL(stateDatabase(), kThreadsTable);
    const fs::path full = rollout(
        "rollout-full.jsonl",
        R"({"timestamp":"2025-09-19T09:02:12.457Z","type":"session_meta","payload":{"id":"full","cwd":"/p"}})"
        "\n" +
            codexUserLine("Fix the build") +
            R"({"timestamp":"2025-09-19T09:02:14.500Z","type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"make\"]}","call_id":"c1"}})"
            "\n"
            R"({"timestamp":"2025-09-19T09:02:15.000Z","type":"response_item","payload":{"type":"function_call_output","call_id":"c1","output":"ok"}})"
            "\n" +
            codexAssistantLine("Done."));
    const fs::path assistantOnly = rollout("rollout-assistant.jsonl", codexAssistantLine("Working on it"));
    const fs::path empty = rollout("rollout-empty.jsonl", "");
    // A directory with a rollout's extension serves as the `folder` thread's path, to show it
    // counts as missing.
    fs::create_directories(codexRoot() / "folder.jsonl");

    insertThread({{"id", "'full'"},
                  {"rollout_path", quoted(full)},
                  {"created_at", "1700000000"},
                  {"updated_at", "1700000900"},
                  {"source", "'cli'"},
                  {"cwd", "'/work/app'"},
                  {"title", "'  Fix build  '"},
                  {"archived", "0"},
                  {"git_sha", "x'00ff10'"},
                  {"model_provider", "'openai'"}});
    insertThread({{"id", "'pending'"},
                  {"rollout_path", quoted(assistantOnly)},
                  {"created_at", "1700000000123"},
                  {"updated_at", "1700000800"},
                  {"source", "'vscode'"},
                  {"title", "'   '"},
                  {"first_user_message", "'  " + std::string(100, 'x') + "  '"}});
    // A numeric id is read as its text, giving `codex:42`.
    executeSQL(stateDatabase(), "INSERT INTO threads (id, updated_at) VALUES (42, 1700000700);");
    // A row with a NULL id is dropped: it is absent from the ids checked below.
    executeSQL(stateDatabase(),
               "INSERT INTO threads (id, updated_at, title) VALUES (NULL, 1700000600, 'no id');");
    insertThread({{"id", "'missing'"},
                  {"rollout_path", quoted(codexRoot() / "gone.jsonl")},
                  {"updated_at", "1700000500"},
                  {"first_user_message", "'Hello'"}});
    insertThread({{"id", "'folder'"},
                  {"rollout_path", quoted(codexRoot() / "folder.jsonl")},
                  {"updated_at", "1700000400"},
                  {"title", "'" + std::string(500, 'T') + "'"}});
    insertThread(
        {{"id", "'empty'"}, {"rollout_path", quoted(empty)}, {"updated_at", "1700000300"}, {"cwd", "''"}});

    const auto batch = import();
    const std::string installationID = "codex:" + codexRoot().string();
    // The order follows `updated_at` descending: 900, 800, 700, 500, 400 and 300, with the NULL-id
    // row at 600 gone.
    EXPECT_EQ(testing::conversationIDs(batch),
              (std::vector<std::string>{"codex:full", "codex:pending", "codex:42", "codex:missing",
                                        "codex:folder", "codex:empty"}));

    const ConversationRecord& first = batch.conversations[0];
    EXPECT_EQ(first.installationID, installationID);
    EXPECT_EQ(first.sourceConversationID, "full");
    // Surrounding spaces in the title column are trimmed.
    EXPECT_EQ(first.title, "Fix build");
    EXPECT_EQ(first.subtitle, "cli");
    EXPECT_EQ(first.projectPath, "/work/app");
    EXPECT_EQ(first.sourceFilePath, full.string());
    // A `created_at` of 1700000000 is read as seconds.
    EXPECT_EQ(first.createdAt, 1700000000.0);
    EXPECT_EQ(first.updatedAt, 1700000900.0);
    EXPECT_TRUE(first.isWritable);
    EXPECT_FALSE(first.isBeta);
    EXPECT_FALSE(first.isHidden);
    EXPECT_EQ(first.confidence, 1.0);
    // Four messages come from the user line, the function call (text `shell`), its output (`ok`)
    // and the assistant line. `events_count` is 5 because it also counts the `session_meta` line.
    EXPECT_EQ(first.messageCount, 4);
    EXPECT_EQ(first.lastMessagePreview, "Done.");
    const Json metadata = parsedJSON(first.rawMetadataJSON);
    EXPECT_EQ(metadata["events_count"], 5);
    EXPECT_EQ(metadata["git_sha"], "AP8Q");  // blobs as Base64
    EXPECT_EQ(metadata["created_at"], 1700000000);
    EXPECT_EQ(metadata["agent_role"], nullptr);
    EXPECT_EQ(metadata["model_provider"], "openai");
    EXPECT_EQ(messageTexts(batch, "codex:full"),
              (std::vector<std::string>{"Fix the build", "shell", "ok", "Done."}));
    // Message times come from each event's own timestamp, not from the row's `created_at`.
    EXPECT_DOUBLE_EQ(batch.messages[0].createdAt, 1758272534.0);  // the event's own time

    const ConversationRecord& pending = *conversation(batch, "codex:pending");
    // An all-blank title falls back to `first_user_message`, trimmed and cut to 80 characters. The
    // message itself keeps all 100.
    EXPECT_EQ(pending.title, std::string(80, 'x'));
    EXPECT_EQ(pending.subtitle, "vscode");
    // 1700000000123 is read as milliseconds, becoming 1700000000.123 seconds.
    EXPECT_EQ(pending.createdAt, 1700000000.123);
    // The rollout has only an assistant line, so `first_user_message` is added as the first
    // message, giving 2.
    EXPECT_EQ(pending.messageCount, 2);
    // No `cwd` leaves the project path unset, while the empty `cwd` at `emptyRollout` gives an
    // empty string.
    EXPECT_FALSE(pending.projectPath);
    const auto pendingTexts = messageTexts(batch, "codex:pending");
    EXPECT_EQ(pendingTexts, (std::vector<std::string>{std::string(100, 'x'), "Working on it"}));

    const ConversationRecord& numeric = *conversation(batch, "codex:42");
    EXPECT_EQ(numeric.sourceConversationID, "42");
    // Without a title, first message or rollout, the default title is used and `createdAt` falls
    // back to `kDistantPast`.
    EXPECT_EQ(numeric.title, "Codex Conversation");
    EXPECT_EQ(numeric.messageCount, 0);
    EXPECT_FALSE(numeric.lastMessagePreview);
    EXPECT_FALSE(numeric.sourceFilePath);
    EXPECT_FALSE(numeric.subtitle);
    EXPECT_EQ(numeric.createdAt, kDistantPast);

    const ConversationRecord& missing = *conversation(batch, "codex:missing");
    EXPECT_EQ(missing.title, "Hello");
    // The missing rollout still yields one message, from `first_user_message`. With no file read,
    // there is no `events_count`.
    EXPECT_EQ(missing.messageCount, 1);
    EXPECT_FALSE(parsedJSON(missing.rawMetadataJSON).contains("events_count"));

    // Codex's own title can be the whole first prompt; it is cut as the first message's text is.
    EXPECT_EQ(conversation(batch, "codex:folder")->title, std::string(80, 'T'));

    const ConversationRecord& emptyRollout = *conversation(batch, "codex:empty");
    EXPECT_EQ(emptyRollout.projectPath, "");
    EXPECT_EQ(emptyRollout.messageCount, 0);
    EXPECT_FALSE(parsedJSON(emptyRollout.rawMetadataJSON).contains("events_count"));

    // Only the missing file and the directory warn. The empty rollout exists, and `42` has no path
    // to check.
    ASSERT_EQ(batch.diagnostics.size(), 2u);
    EXPECT_EQ(batch.diagnostics[0].id, "codex-rollout-missing-missing");
    EXPECT_EQ(batch.diagnostics[0].message, "Codex rollout file missing for thread missing.");
    EXPECT_EQ(batch.diagnostics[0].installationID, installationID);
    EXPECT_EQ(batch.diagnostics[1].id, "codex-rollout-missing-folder");
    EXPECT_TRUE(batch.rawBlobs.empty());
    EXPECT_TRUE(batch.retainedConversationIDs.empty());

    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "codex-root-scan-v4");
    EXPECT_EQ(batch.cursor->installationID, installationID);
    const Json payload = parsedJSON(batch.cursor->payloadJSON);
    // The entries are the database plus the rollout paths of `full`, `pending`, `missing`,
    // `folder` and `empty`: 1 + 5 = 6. `42` has no path.
    EXPECT_EQ(payload.size(), 6u);  // the database and every non-empty rollout path, present or not
    EXPECT_EQ(payload[stateDatabase().string()].get<std::string>().find(':') != std::string::npos, true);
    EXPECT_TRUE(payload[(codexRoot() / "gone.jsonl").string()].get<std::string>().starts_with("0.0:0 "))
        << "a missing file's fingerprint, then its row's digest";
    EXPECT_TRUE(payload.contains(empty.string()));
}

TEST_F(CodexAdapterTest, HiddenRule) {
    struct Case {
        // The columns in insert order; `archived` and `is_archived` are untyped, so text and NULL
        // can be stored in them.
        const char* values;  // archived, is_archived, source, agent_role
        bool hidden;
    };
    // While an `archived` column exists it alone decides: 0 with `is_archived` 1 is shown, and
    // text such as `'yes'` hides. A `source` containing `subagent` hides, but not `SUBAGENT`. Text
    // in `agent_role` hides; a one-byte blob does not.
    const Case withArchivedColumn[] = {
        {"0, 1, 'cli', NULL", false},        {"1, 0, 'cli', NULL", true},
        {"NULL, 1, 'cli', NULL", false},     {"'yes', 0, 'cli', NULL", true},
        {"0, 0, 'my-subagent', NULL", true}, {"0, 0, '{\"subagent\":1}', NULL", true},
        {"0, 0, ' {x', NULL", false},        {"0, 0, 'SUBAGENT', NULL", false},
        {"0, 0, 'cli', ''", true},           {"0, 0, 'cli', x'ff'", false},
    };
    executeSQL(stateDatabase(),
               "CREATE TABLE threads (id TEXT, updated_at INTEGER, archived, is_archived, source TEXT, "
               "agent_role);");
    int index = 0;
    for (const Case& c : withArchivedColumn) {
        executeSQL(stateDatabase(),
                   "INSERT INTO threads VALUES ('t" + std::to_string(index++) + "', 1, " + c.values + ");");
    }
    auto batch = import();
    ASSERT_EQ(batch.conversations.size(), std::size(withArchivedColumn));
    for (std::size_t i = 0; i < std::size(withArchivedColumn); ++i) {
        const auto* record = conversation(batch, "codex:t" + std::to_string(i));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->isHidden, withArchivedColumn[i].hidden) << withArchivedColumn[i].values;
    }
    const auto* subtitled = conversation(batch, "codex:t5");
    // The subtitle is the `source` text exactly as stored, JSON-looking or not.
    EXPECT_EQ(subtitled->subtitle, "{\"subagent\":1}");

    // Without an `archived` column, `is_archived` decides.
    fs::remove(stateDatabase());
    executeSQL(stateDatabase(),
               "CREATE TABLE threads (id TEXT, updated_at INTEGER, is_archived);"
               "INSERT INTO threads VALUES ('a', 2, 1), ('b', 1, 0);");
    batch = import();
    ASSERT_EQ(batch.conversations.size(), 2u);
    EXPECT_TRUE(batch.conversations[0].isHidden);
    EXPECT_FALSE(batch.conversations[1].isHidden);
}

// Codex writes its own context into a thread as its first messages: the title is the person's.
TEST_F(CodexAdapterTest, TitlesPassOverTheContextCodexInjects) {
    executeSQL(stateDatabase(), kThreadsTable);
    const auto line = [](const std::string& role, const std::string& text) {
        return R"({"timestamp":"2025-09-19T09:02:14.000Z","type":"response_item","payload":{"type":"message","role":")" +
               role + R"(","content":[{"type":"input_text","text":")" + text + R"("}]}})" + "\n";
    };
    const std::string agents =
        "# AGENTS.md instructions for /work/app\\n\\n<INSTRUCTIONS>be terse</INSTRUCTIONS>";
    // This local string shadows the fixture's `environment` member only by name in this body;
    // `import()` still passes the member.
    const std::string environment = "<environment_context>\\n  <cwd>/work/app</cwd>\\n</environment_context>";
    struct Case {
        std::string id, titleColumn, rollout, title;
    };
    // Developer lines, instruction blocks and environment context are passed over for the title.
    // With no user text left, the first assistant text or the default title is used. A title
    // column that is itself injected context is replaced, and a real title is kept.
    const std::vector<Case> cases = {
        {"injected", "",
         line("developer", "<permissions instructions>sandboxed</permissions instructions>") +
             line("user", agents) + line("user", environment) + line("user", "What does this repo do?"),
         "What does this repo do?"},
        {"instructions", "",
         line("user", "<user_instructions>be brief</user_instructions>") + line("assistant", "Hello"),
         "Hello"},
        {"titled", "# AGENTS.md instructions for /x", line("user", agents) + line("user", "Ship it"),
         "Ship it"},
        {"onlyContext", "", line("user", environment), "Codex Conversation"},
        {"toolsFirst", "",
         R"({"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"cmd\":\"ls\"}"}})"
         "\n" +
             line("assistant", "Listed the files."),
         "Listed the files."},
        {"thoughtFirst", "",
         R"({"type":"response_item","payload":{"type":"reasoning","summary":[{"type":"summary_text","text":"**Looking**"}]}})"
         "\n" +
             line("assistant", "Nothing to change."),
         "Nothing to change."},
        {"kept", "My own title", line("user", agents), "My own title"},
    };
    for (const Case& c : cases) {
        insertThread({{"id", "'" + c.id + "'"},
                      {"rollout_path", quoted(rollout("rollout-" + c.id + ".jsonl", c.rollout))},
                      {"title", "'" + c.titleColumn + "'"},
                      {"updated_at", "1700000000"}});
    }
    const auto batch = import();
    for (const Case& c : cases) {
        ASSERT_TRUE(conversation(batch, "codex:" + c.id)) << c.id;
        EXPECT_EQ(conversation(batch, "codex:" + c.id)->title, c.title) << c.id;
    }
    // Skipping context for the title drops no message: all four lines stay.
    EXPECT_EQ(conversation(batch, "codex:injected")->messageCount, 4) << "the messages themselves stay";
}

constexpr const char* kFixtureThread = "0199a3c2-5b1e-7d40-8e2f-4c6a9b1d3e57";
constexpr const char* kFixtureRollout =
    "sessions/2025/09/19/rollout-2025-09-19T09-02-12-0199a3c2-5b1e-7d40-8e2f-4c6a9b1d3e57.jsonl";

std::string codexActivityKind(const MessageRecord& message) {
    // Empty when there is no metadata or no activity-kind key, which is how plain messages appear
    // in the expectations.
    return message.metadataJSON ? parsedJSON(message.metadataJSON).value("tolva_internal_activity_kind", "")
                                : "";
}

// A rollout as Codex writes it, read whether the state database lists its thread or, as older
// Codex versions leave a home, the rollouts stand alone: its turns' models and last token totals
// reach the usage figures, and its apply-patch edit is tool activity like a shell call.
TEST_F(CodexAdapterTest, RolloutsGiveModelsTokensAndToolActivity) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "codex", codexRoot(), fs::copy_options::recursive);
    const std::string conversationID = std::string("codex:") + kFixtureThread;
    struct Message {
        std::string text;
        ConversationRole role;
        std::string kind;
    };
    // The environment context is kept as a user message marked `setup`. Reasoning, tool calls and
    // tool results carry their kinds, and results keep their JSON text.
    const std::vector<Message> expectedMessages = {
        {"<environment_context>\n  <cwd>/home/dev/ledger</cwd>\n  "
         "<approval_policy>on-request</approval_policy>\n"
         "</environment_context>",
         ConversationRole::user, "setup"},
        {"Rename the total column to amount.", ConversationRole::user, ""},
        {"**Finding the column**", ConversationRole::assistant, "reasoning"},
        {"shell", ConversationRole::tool, "tool_call"},
        {R"({"output":"src/ledger.py:12:    total = 0\n","metadata":{"exit_code":0,"duration_seconds":0.1}})",
         ConversationRole::tool, "tool_result"},
        {"apply_patch", ConversationRole::tool, "tool_call"},
        {R"({"output":"Success. Updated the following files:\nM src/ledger.py\n","metadata":{"exit_code":0,"duration_seconds":0.0}})",
         ConversationRole::tool, "tool_result"},
        {"Renamed `total` to `amount` in src/ledger.py.", ConversationRole::assistant, ""},
    };
    // The loop runs once with a thread row and once without the database. Removing a file that is
    // absent only returns false, so the first pass is safe.
    for (const bool listedInStateDatabase : {true, false}) {
        SCOPED_TRACE(listedInStateDatabase ? "listed in the state database" : "rollouts alone");
        fs::remove(stateDatabase());
        if (listedInStateDatabase) {
            executeSQL(stateDatabase(), kThreadsTable);
            insertThread({{"id", std::string("'") + kFixtureThread + "'"},
                          {"rollout_path", quoted(codexRoot() / kFixtureRollout)},
                          {"cwd", "'/home/dev/ledger'"},
                          {"updated_at", "1758272544"}});
        }
        const auto batch = import();
        const ConversationRecord* read = conversation(batch, conversationID);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->title, "Rename the total column to amount.");
        EXPECT_EQ(read->projectPath, "/home/dev/ledger");

        const testing::DrawnFacts drawn = testing::drawnFacts(batch, conversationID);
        EXPECT_EQ(drawn.models, (std::vector<std::string>{"gpt-5", "gpt-5-codex"}));
        // The last totals: cached input and reasoning are parts of input and output, not more.
        EXPECT_EQ(drawn.number(AnalyticsFactType::inputTokens), 11467);
        EXPECT_EQ(drawn.number(AnalyticsFactType::outputTokens), 1054);
        EXPECT_EQ(drawn.number(AnalyticsFactType::totalTokens), 12521);

        std::vector<Message> messages;
        for (const MessageRecord& message : batch.messages) {
            if (message.conversationID == conversationID)
                messages.push_back({message.text, message.role, codexActivityKind(message)});
        }
        ASSERT_EQ(messages.size(), expectedMessages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].text, expectedMessages[i].text) << i;
            EXPECT_EQ(messages[i].role, expectedMessages[i].role) << expectedMessages[i].text;
            EXPECT_EQ(messages[i].kind, expectedMessages[i].kind) << expectedMessages[i].text;
        }
    }
}

// Older Codex versions keep only the rollouts: each becomes a conversation of its own, under the
// thread id the state database would give it, so a library keeps its threads when the database
// goes missing.
TEST_F(CodexAdapterTest, RolloutsAloneAreReadWithAWarning) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "codex", codexRoot(), fs::copy_options::recursive);
    const fs::path fixture = codexRoot() / kFixtureRollout;
    const fs::path archived = home.write(
        ".codex/archived_sessions/rollout-2025-08-01T10-00-00-0198aaaa-0000-7000-8000-000000000001.jsonl",
        R"({"timestamp":"2025-08-01T10:00:00.000Z","type":"session_meta","payload":{"id":"archived-thread","timestamp":"2025-08-01T10:00:00.000Z","cwd":"/a","source":"cli"}})"
        "\n" +
            codexUserLine("An old question", "2025-08-01T10:00:05.000Z"));
    // Written before Codex recorded its session: the id is the one the file's name ends with.
    const fs::path headless =
        rollout("rollout-2025-09-19T10-00-00-0199bbbb-1111-7222-8333-944455556666.jsonl",
                codexUserLine("No header here", "2025-09-19T10:00:01.000Z"));
    // An empty rollout yields no conversation, and `notes.jsonl` is not picked up: neither appears
    // in the ids below.
    rollout("rollout-2025-09-19T11-00-00-empty.jsonl", "");
    rollout("notes.jsonl", codexUserLine("not a rollout"));

    const std::string installationID = "codex:" + codexRoot().string();
    const auto batch = import();
    // Ordered newest first by last event: the headless file, then the fixture, then the archived
    // session.
    ASSERT_EQ(testing::conversationIDs(batch),
              (std::vector<std::string>{"codex:0199bbbb-1111-7222-8333-944455556666",
                                        std::string("codex:") + kFixtureThread, "codex:archived-thread"}));
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    // The warning id embeds the installation id, so there is one such warning per installation.
    EXPECT_EQ(batch.diagnostics[0].id, "codex-state-missing-" + installationID);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(batch.diagnostics[0].message, "No Codex state_*.sqlite database was found at " +
                                                codexRoot().string() +
                                                "; the conversations were read from its rollout files.");

    const ConversationRecord& read = *conversation(batch, std::string("codex:") + kFixtureThread);
    EXPECT_EQ(read.sourceConversationID, kFixtureThread);
    EXPECT_EQ(read.sourceFilePath, fixture.string());
    // `createdAt` comes from the session's own start and `updatedAt` from its last dated event,
    // not from file times.
    EXPECT_DOUBLE_EQ(read.createdAt, 1758272532.446) << "the session's own start";
    EXPECT_DOUBLE_EQ(read.updatedAt, 1758272544.2) << "its last dated event";
    EXPECT_FALSE(read.subtitle);
    EXPECT_FALSE(read.isHidden);
    EXPECT_EQ(read.messageCount, 8);
    const Json metadata = parsedJSON(read.rawMetadataJSON);
    EXPECT_EQ(metadata["cli_version"], "0.39.0");
    EXPECT_EQ(metadata["events_count"], 17);
    EXPECT_FALSE(metadata.contains("instructions"));

    const ConversationRecord& old = *conversation(batch, "codex:archived-thread");
    // A rollout under `archived_sessions` is hidden.
    EXPECT_TRUE(old.isHidden) << "archived";
    EXPECT_EQ(old.subtitle, "cli");
    EXPECT_EQ(old.title, "An old question");
    const ConversationRecord& bare = *conversation(batch, "codex:0199bbbb-1111-7222-8333-944455556666");
    EXPECT_EQ(bare.projectPath, std::nullopt);
    // With a single dated line, the start and the last event are the same moment.
    EXPECT_DOUBLE_EQ(bare.createdAt, 1758276001.0);
    EXPECT_DOUBLE_EQ(bare.updatedAt, 1758276001.0);

    // Unchanged rollouts are not read again; a changed one is.
    ASSERT_TRUE(batch.cursor);
    const auto unchanged = import(batch.cursor);
    EXPECT_TRUE(unchanged.conversations.empty());
    // All three rollouts are unchanged, so all are retained and none is rebuilt.
    EXPECT_EQ(unchanged.retainedConversationIDs.size(), 3u);
    std::ofstream(headless, std::ios::app) << codexAssistantLine("A later answer");
    const auto appended = import(unchanged.cursor);
    EXPECT_EQ(testing::conversationIDs(appended),
              (std::vector<std::string>{"codex:0199bbbb-1111-7222-8333-944455556666"}));
    // Only the appended file is rebuilt; the other two stay retained.
    EXPECT_EQ(appended.retainedConversationIDs.size(), 2u);

    // The state database appears and goes again: the threads stay under their ids throughout.
    executeSQL(stateDatabase(), kThreadsTable);
    insertThread({{"id", std::string("'") + kFixtureThread + "'"},
                  {"rollout_path", quoted(fixture)},
                  {"updated_at", "1758272544"}});
    const auto listed = import(appended.cursor);
    // Once the database lists the thread, it is rebuilt under the same `codex:` id the rollout
    // alone gave it.
    EXPECT_EQ(testing::conversationIDs(listed),
              (std::vector<std::string>{std::string("codex:") + kFixtureThread}));
    fs::remove(stateDatabase());
    const auto gone = import(listed.cursor);
    // Dropping the database again rebuilds all three from their rollouts.
    EXPECT_EQ(gone.conversations.size(), 3u);
    ASSERT_TRUE(conversation(gone, std::string("codex:") + kFixtureThread));
    fs::remove(archived);
    // The deleted archived rollout is neither built nor retained, leaving the other two.
    EXPECT_EQ(import(gone.cursor).retainedConversationIDs.size(), 2u)
        << "a rollout deleted takes its conversation with it";
}

// `id` may be empty, which the merging test uses for rollouts with no usable session id.
std::string codexSessionLine(const std::string& id) {
    return R"({"timestamp":"2025-09-19T09:00:00.000Z","type":"session_meta","payload":{"id":")" + id +
           R"(","timestamp":"2025-09-19T09:00:00.000Z","cwd":"/p","source":"cli"}})" + "\n";
}

// Codex's editor extension sends the person's request after a preamble of the editor's state: the
// title is the request alone, whether the rollout stands alone or the state database names the
// preamble as the thread's own title; the message stays whole. A text without the request line,
// or with a blank request, is titled as any other.
TEST_F(CodexAdapterTest, EditorRequestsTitleTheirConversations) {
    struct Case {
        std::string id, json, title;
    };
    // The title is the text after the last request heading, trimmed and cut to 80 characters. A
    // blank request gives the whole text trimmed. So does a heading that is not on its own line,
    // or text that does not open with a heading.
    const std::vector<Case> cases = {
        {"ide",
         "# Context from my IDE setup:\\n\\n## Active file: src/parser.py\\n\\n## Open tabs:\\n- "
         "src/parser.py: "
         "src/parser.py\\n\\n## My request for Codex:\\nWhy does the parser drop the last line?\\n",
         "Why does the parser drop the last line?"},
        {"files",
         "# Files mentioned by the user:\\n\\n## notes.md: /w/notes.md\\n\\n## My request for Codex:\\nSum "
         "up",
         "Sum up"},
        // A selection can quote the line itself: the request follows the last one.
        {"selection",
         "# Selected text:\\n\\n## My request for Codex:\\nold\\n\\n## My request for Codex:\\r\\n  Explain "
         "this\\nregex  ",
         "Explain this\nregex"},
        {"long", "# Context from my IDE setup:\\n## My request for Codex:\\n" + std::string(100, 'r'),
         std::string(80, 'r')},
        {"blank", "# Context from my IDE setup:\\n\\n## My request for Codex:\\n  ",
         "# Context from my IDE setup:\n\n## My request for Codex:"},
        {"noLine", "# Plan\\nsee ## My request for Codex: here", "# Plan\nsee ## My request for Codex: here"},
        {"notHeading", "Plan\\n## My request for Codex:\\nShip", "Plan\n## My request for Codex:\nShip"},
    };
    for (const Case& c : cases) {
        rollout("rollout-" + c.id + ".jsonl", codexSessionLine(c.id) + codexUserLine(c.json));
    }
    const auto batch = import();
    for (const Case& c : cases) {
        const ConversationRecord* read = conversation(batch, "codex:" + c.id);
        ASSERT_TRUE(read) << c.id;
        EXPECT_EQ(read->title, c.title) << c.id;
    }
    const std::vector<std::string> ide = messageTexts(batch, "codex:ide");
    ASSERT_EQ(ide.size(), 1u);
    // The message keeps the whole preamble with JSON escapes turned into newlines; only the
    // trailing newline is trimmed.
    EXPECT_TRUE(ide[0].starts_with("# Context from my IDE setup:\n\n## Active file: src/parser.py\n"))
        << ide[0];
    EXPECT_TRUE(ide[0].ends_with("## My request for Codex:\nWhy does the parser drop the last line?"))
        << ide[0];

    executeSQL(stateDatabase(), kThreadsTable);
    // The SQL literal holds real newlines, so the title column carries the same preamble as a
    // rollout would.
    insertThread({{"id", "'ide'"},
                  {"rollout_path", quoted(codexRoot() / "sessions/2025/09/19/rollout-ide.jsonl")},
                  {"title", "'# Context from my IDE setup:\n\n## My request for Codex:\nFix the parser'"},
                  {"updated_at", "1758272544"}});
    const auto listed = import();
    const ConversationRecord* titled = conversation(listed, "codex:ide");
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title, "Fix the parser");
}

// A resumed or copied session leaves rollouts that share its id: one conversation of every
// message they hold, in date order, each under an id of its own; a copy adds nothing twice, and
// an archived copy does not hide the live one. An id that is empty or missing merges nothing.
TEST_F(CodexAdapterTest, RolloutsSharingAnIdAreOneConversation) {
    struct Expected {
        std::string id;
        bool hidden;
        std::vector<std::string> texts;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // below the root
        std::vector<Expected> conversations;                     // by id
    };
    const std::string copied = codexSessionLine("copied") +
                               codexUserLine("Copy this", "2025-09-19T09:01:00.000Z") +
                               codexAssistantLine("Copied");
    // `resumed` interleaves two files' messages by timestamp (:01, :02, :03). A live copy beside
    // an archived one stays visible and adds nothing twice. Empty ids fall back to the id at the
    // end of each file name. With no id even there, the path below the root is the id.
    const std::vector<Case> cases = {
        {"resumed",
         {{"sessions/2025/09/19/rollout-a.jsonl",
           codexSessionLine("shared") + codexUserLine("first file, message one", "2025-09-19T09:02:01.000Z") +
               codexUserLine("first file, message two", "2025-09-19T09:02:03.000Z")},
          {"sessions/2025/09/20/rollout-b.jsonl",
           codexSessionLine("shared") +
               codexUserLine("second file, only message", "2025-09-19T09:02:02.000Z")}},
         {{"codex:shared",
           false,
           {"first file, message one", "second file, only message", "first file, message two"}}}},
        {"archived copy",
         {{"archived_sessions/rollout-c.jsonl", copied}, {"sessions/2025/09/19/rollout-c.jsonl", copied}},
         {{"codex:copied", false, {"Copy this", "Copied"}}}},
        {"both archived",
         {{"archived_sessions/rollout-c.jsonl", copied}, {"archived_sessions/old/rollout-c.jsonl", copied}},
         {{"codex:copied", true, {"Copy this", "Copied"}}}},
        {"empty ids",
         {{"sessions/rollout-2025-09-19T09-00-00-0199aaaa-0000-7000-8000-000000000001.jsonl",
           codexSessionLine("") + codexUserLine("From one")},
          {"sessions/rollout-2025-09-19T09-00-00-0199aaaa-0000-7000-8000-000000000002.jsonl",
           codexSessionLine("") + codexUserLine("From two")}},
         {{"codex:0199aaaa-0000-7000-8000-000000000001", false, {"From one"}},
          {"codex:0199aaaa-0000-7000-8000-000000000002", false, {"From two"}}}},
        {"unnamed",
         {{"sessions/a/rollout-.jsonl", codexSessionLine("") + codexUserLine("Left")},
          {"sessions/b/rollout-.jsonl", codexUserLine("Right")}},
         {{"codex:sessions/a/rollout-.jsonl", false, {"Left"}},
          {"codex:sessions/b/rollout-.jsonl", false, {"Right"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty root, so files from the previous case cannot merge in.
        fs::remove_all(codexRoot());
        for (const auto& [path, content] : c.files) home.write(".codex/" + path, content);
        const auto batch = import();

        std::set<std::string> ids;
        for (const ConversationRecord& read : batch.conversations) ids.insert(read.stableID);
        EXPECT_EQ(ids.size(), batch.conversations.size()) << "one record per conversation";
        EXPECT_EQ(ids.size(), c.conversations.size());
        std::set<std::string> messageIDs;
        for (const MessageRecord& message : batch.messages) messageIDs.insert(message.stableID);
        // Merged conversations must still give every message a distinct stable id.
        EXPECT_EQ(messageIDs.size(), batch.messages.size()) << "every message keeps an id of its own";
        for (const Expected& expected : c.conversations) {
            SCOPED_TRACE(expected.id);
            const ConversationRecord* read = conversation(batch, expected.id);
            if (!read) {
                ADD_FAILURE() << "no such conversation";
                continue;
            }
            EXPECT_EQ(read->isHidden, expected.hidden);
            EXPECT_EQ(messageTexts(batch, expected.id), expected.texts);
            EXPECT_EQ(read->messageCount, static_cast<std::int64_t>(expected.texts.size()));
            std::int64_t ordinal = 0;
            for (const MessageRecord& message : batch.messages) {
                if (message.conversationID != expected.id) continue;
                // Ordinals run 0, 1, 2 and so on within each conversation in batch order, with no
                // gaps after merging.
                EXPECT_EQ(message.ordinal, ordinal++);
            }
        }
    }
}

// Either rollout of a shared id may grow: both are read again, no message is lost or doubled, and
// the messages already there keep their ids. The models are both rollouts', and the token usage is
// the running total written last, never the two totals added up.
TEST_F(CodexAdapterTest, RolloutsSharingAnIdGrowWithoutLosingMessages) {
    // Emits a `turn_context` line naming the model, then a `token_count` event whose running total
    // is `total`, with input equal to total and output 0.
    const auto usage = [](const std::string& timestamp, const std::string& model, int total) {
        return R"({"timestamp":")" + timestamp + R"(","type":"turn_context","payload":{"model":")" + model +
               R"("}})"
               "\n"
               R"({"timestamp":")" +
               timestamp +
               R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
               std::to_string(total) + R"(,"output_tokens":0,"total_tokens":)" + std::to_string(total) +
               "}}}}\n";
    };
    const fs::path first =
        home.write(".codex/sessions/2025/09/19/rollout-a.jsonl",
                   codexSessionLine("shared") + codexUserLine("Question", "2025-09-19T09:02:01.000Z") +
                       usage("2025-09-19T09:02:01.500Z", "gpt-5", 100));
    const fs::path second =
        home.write(".codex/sessions/2025/09/20/rollout-b.jsonl",
                   codexSessionLine("shared") + codexUserLine("Resumed", "2025-09-19T09:02:02.000Z") +
                       usage("2025-09-19T09:02:02.500Z", "gpt-5-codex", 150));
    const auto idsAndTexts = [](const SourceImportBatch& batch) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const MessageRecord& message : batch.messages)
            found.emplace_back(message.stableID, message.text);
        return found;
    };
    const auto initial = import();
    const testing::DrawnFacts drawn = testing::drawnFacts(initial, "codex:shared");
    EXPECT_EQ(drawn.models, (std::vector<std::string>{"gpt-5", "gpt-5-codex"}));
    // 150 is the total written last, by the second file at the later time, not 100 + 150 = 250.
    EXPECT_EQ(drawn.number(AnalyticsFactType::totalTokens), 150);
    ASSERT_TRUE(conversation(initial, "codex:shared"));
    // `createdAt` is the session start from `session_meta`. `updatedAt` is 122.5 seconds later,
    // the second file's token event.
    EXPECT_DOUBLE_EQ(conversation(initial, "codex:shared")->createdAt, 1758272400.0);
    EXPECT_DOUBLE_EQ(conversation(initial, "codex:shared")->updatedAt, 1758272522.5);

    const auto unchanged = import(initial.cursor);
    EXPECT_TRUE(unchanged.conversations.empty());
    // Neither file changed, so the merged conversation is only retained.
    EXPECT_EQ(unchanged.retainedConversationIDs, (std::set<std::string>{"codex:shared"}));

    std::ofstream(second, std::ios::app) << codexUserLine("Later, resumed", "2025-09-19T09:02:04.000Z");
    // Both files grow, each by a line dated after every existing message.
    std::ofstream(first, std::ios::app) << codexUserLine("Later, first", "2025-09-19T09:02:05.000Z");
    const auto grown = import(unchanged.cursor);
    ASSERT_EQ(testing::conversationIDs(grown), (std::vector<std::string>{"codex:shared"}));
    auto expected = idsAndTexts(initial);
    ASSERT_EQ(expected.size(), 2u);
    // The two earlier messages keep their ids, and the new ones take ordinals 2 and 3 in time
    // order.
    expected.emplace_back("codex:codex:shared:message:2", "Later, resumed");
    expected.emplace_back("codex:codex:shared:message:3", "Later, first");
    EXPECT_EQ(idsAndTexts(grown), expected);
    EXPECT_EQ(grown.conversations[0].messageCount, 4);
}

class CodexIncrementalTest : public CodexAdapterTest {
protected:
    // Both rollouts get the same whole-second modification time, so only a size change or the
    // row's content can mark a thread changed.
    void SetUp() override {
        executeSQL(stateDatabase(), kThreadsTable);
        first = rollout("rollout-first.jsonl",
                        codexUserLine("First question") + codexAssistantLine("First answer"));
        second = rollout("rollout-second.jsonl", codexUserLine("Second question"));
        // `one` has the larger `updated_at`, so it is the first conversation.
        insertThread(
            {{"id", "'one'"}, {"rollout_path", quoted(first)}, {"updated_at", "200"}, {"title", "'One'"}});
        insertThread(
            {{"id", "'two'"}, {"rollout_path", quoted(second)}, {"updated_at", "100"}, {"title", "'Two'"}});
        // Whole-second times, so an append within the same second still shows in the size.
        testing::setModificationTime(first, 1700000000L);
        testing::setModificationTime(second, 1700000000L);
    }

    fs::path first, second;
};

TEST_F(CodexIncrementalTest, UnchangedRolloutsAreRetainedAndChangedOnesRebuilt) {
    const auto initial = import();
    ASSERT_EQ(initial.conversations.size(), 2u);
    ASSERT_TRUE(initial.cursor);

    // Nothing changed: both retained, nothing rebuilt, the cursor still covers every file.
    const auto unchanged = import(initial.cursor);
    EXPECT_TRUE(unchanged.conversations.empty());
    EXPECT_TRUE(unchanged.messages.empty());
    EXPECT_EQ(unchanged.retainedConversationIDs, (std::set<std::string>{"codex:one", "codex:two"}));
    // The cursor from an import that rebuilt nothing describes the same files as before.
    EXPECT_EQ(parsedJSON(unchanged.cursor->payloadJSON), parsedJSON(initial.cursor->payloadJSON));

    // A new title alone rebuilds its thread.
    executeSQL(stateDatabase(), "UPDATE threads SET title = 'Renamed' WHERE id = 'two';");
    // `initial.cursor` is reused here; the assertion above shows it equals `unchanged.cursor`.
    const auto renamed = import(initial.cursor);
    ASSERT_EQ(renamed.conversations.size(), 1u);
    EXPECT_EQ(renamed.conversations[0].title, "Renamed");
    EXPECT_EQ(messageTexts(renamed, "codex:two"), (std::vector<std::string>{"Second question"}));
    // The rollout is untouched, yet changing the row's title alone rebuilds thread `two`.
    EXPECT_EQ(renamed.retainedConversationIDs, (std::set<std::string>{"codex:one"}));

    std::ofstream(first, std::ios::app) << codexAssistantLine("A later answer");
    const auto appended = import(renamed.cursor);
    ASSERT_EQ(appended.conversations.size(), 1u);
    EXPECT_EQ(messageTexts(appended, "codex:one"),
              (std::vector<std::string>{"First question", "First answer", "A later answer"}));
    EXPECT_EQ(appended.retainedConversationIDs, (std::set<std::string>{"codex:two"}));

    // A thread gone from the table is neither built nor retained.
    executeSQL(stateDatabase(), "DELETE FROM threads WHERE id = 'two';");
    const auto removed = import(appended.cursor);
    EXPECT_TRUE(removed.conversations.empty());
    EXPECT_EQ(removed.retainedConversationIDs, (std::set<std::string>{"codex:one"}));
    // The deleted thread's rollout is also dropped from the cursor's payload.
    EXPECT_FALSE(parsedJSON(removed.cursor->payloadJSON).contains(second.string()));
}

TEST_F(CodexIncrementalTest, UnusableCursorsRebuildEverything) {
    const auto initial = import();
    ImportCursor otherKey = *initial.cursor;
    // A cursor key other than the current one is not used.
    otherKey.cursorKey = "codex-root-scan-v2";
    ImportCursor notTexts = *initial.cursor;
    // A payload whose values are not all strings is not used.
    notTexts.payloadJSON = R"({")" + first.string() + R"(":"x","other":1})";
    ImportCursor broken = *initial.cursor;
    broken.payloadJSON = "{not json";
    for (const ImportCursor& cursor : {otherKey, notTexts, broken}) {
        const auto batch = import(cursor);
        // Each unusable cursor is ignored as a whole: both threads are rebuilt and none retained.
        EXPECT_EQ(batch.conversations.size(), 2u) << cursor.payloadJSON;
        EXPECT_TRUE(batch.retainedConversationIDs.empty());
    }
}

TEST_F(CodexIncrementalTest, MissingRolloutIsRebuiltWithItsWarningEveryTime) {
    fs::remove(second);
    const auto initial = import();
    ASSERT_EQ(initial.diagnostics.size(), 1u);
    // A missing file cannot be matched against its fingerprint, so `two` is rebuilt and warns
    // again on every import, while `one` is retained.
    const auto again = import(initial.cursor);
    EXPECT_EQ(again.retainedConversationIDs, (std::set<std::string>{"codex:one"}));
    ASSERT_EQ(again.conversations.size(), 1u);
    EXPECT_EQ(again.conversations[0].stableID, "codex:two");
    ASSERT_EQ(again.diagnostics.size(), 1u);
    EXPECT_EQ(again.diagnostics[0].id, "codex-rollout-missing-two");
}

// The cursor must describe each rollout as it was before it was read: a line written after the
// read but before the import ends is then seen as a change by the next import, never skipped.
TEST_F(CodexIncrementalTest, LineAppendedWhileImportingIsReadByTheNextImport) {
    // The second thread's large rollout keeps the import busy after the first one was read.
    std::string large;
    while (large.size() < (std::size_t{2} << 20)) large += codexAssistantLine(std::string(200, 'y'));
    // About 2 MiB of lines for the second thread keeps the import busy after the first rollout is
    // closed.
    std::ofstream(second, std::ios::trunc) << large;

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // `IN_CLOSE_NOWRITE` fires when a reader closes `first`, signalling that the import has
    // finished reading it.
    ASSERT_GE(::inotify_add_watch(watch, first.c_str(), IN_CLOSE_NOWRITE), 0);
    std::thread appender([&] {
        pollfd ready{watch, POLLIN, 0};
        // Waits up to 10 seconds. If no event comes, nothing is appended, and the expectations on
        // `next` then fail.
        if (::poll(&ready, 1, 10000) != 1) return;  // the import never read the file: the test fails below
        char event[sizeof(inotify_event) + 256];
        if (::read(watch, event, sizeof event) <= 0) return;
        // The append happens after `first` was read but, given the large second rollout, before
        // the import returns.
        std::ofstream(first, std::ios::app) << codexAssistantLine("Written during the import");
    });
    const auto initial = import();
    appender.join();
    ::close(watch);
    // The first import must not include the line written after its read.
    EXPECT_EQ(messageTexts(initial, "codex:one"),
              (std::vector<std::string>{"First question", "First answer"}));

    const auto next = import(initial.cursor);
    EXPECT_EQ(next.retainedConversationIDs, (std::set<std::string>{"codex:two"}));
    // The cursor kept the size seen before the append, so the next import sees a change and reads
    // the new line.
    EXPECT_EQ(messageTexts(next, "codex:one"),
              (std::vector<std::string>{"First question", "First answer", "Written during the import"}));
}

TEST_F(CodexAdapterTest, UnreadableStateDatabaseFailsTheImport) {
    // Text long enough to be examined as a file but not SQLite makes the import throw rather than
    // return an empty batch.
    home.write(".codex/state_1.sqlite", "this is not a database, just text long enough to be looked at");
    EXPECT_THROW(import(), SQLiteFileReader::Error);

    fs::remove(codexRoot() / "state_1.sqlite");
    // A valid database lacking a `threads` table fails when the query is prepared, reported as
    // `prepareFailed`.
    executeSQL(stateDatabase(), "CREATE TABLE other (id TEXT);");
    try {
        import();
        ADD_FAILURE() << "no error without a threads table";
    } catch (const SQLiteFileReader::Error& error) {
        EXPECT_EQ(error.kind(), SQLiteFileReader::Error::Kind::prepareFailed);
    }
}

}  // namespace
}  // namespace tolva
