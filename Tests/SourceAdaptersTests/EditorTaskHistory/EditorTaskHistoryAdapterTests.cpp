// The Cline and Roo Code adapters over task stores written the way the extensions write them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/ImagePayloads.h"
#include "Platform/Error.h"
#include "SourceAdapters/Internal/EditorTaskHistory/ClineAdapter.h"
#include "SourceAdapters/Internal/EditorTaskHistory/EditorTaskHistoryAdapter.h"
#include "SourceAdapters/Internal/EditorTaskHistory/RooCodeAdapter.h"
#include "SourceAdapters/SourceAdapterRegistry.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/CollectingSink.h"

namespace tolva {
namespace {

using testing::activityKind;
using testing::conversationIDs;
using testing::findConversation;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

constexpr double kTaskHistoryFileTime = 1750000000;
constexpr std::string_view kClineStorage =
    "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev";

using testing::rolesOf;

// A ui message as the extensions log it: "say" for what the agent shows, "ask" when it waits.
Json ui(std::string_view type, std::string_view subtype, std::string_view text, double ts) {
    return Json{{"ts", ts}, {"type", type}, {std::string(type), subtype}, {"text", text}};
}

Json apiTurn(std::string_view role, std::string_view text) {
    return Json{{"role", role}, {"content", Json::array({{{"type", "text"}, {"text", text}}})}};
}

template <class Adapter>
class TaskAdapterTest : public testing::AdapterTest<Adapter> {
protected:
    using testing::AdapterTest<Adapter>::home;

    // Writes one file of a task folder below `storage`, dated `modified`.
    fs::path task(std::string_view storage, std::string_view folder, std::string_view file,
                  const Json& content, double modified = kTaskHistoryFileTime) const {
        return home.write(std::string(storage) + "/" + std::string(folder) + "/" + std::string(file),
                          content.dump(), modified);
    }
};

using ClineAdapterTest = TaskAdapterTest<ClineAdapter>;
using RooCodeAdapterTest = TaskAdapterTest<RooCodeAdapter>;

TEST_F(ClineAdapterTest, OneInstallationPerEditorHoldingTheExtension) {
    EXPECT_TRUE(discover().empty());
    fs::create_directories(
        home.path("Library/Application Support/Cursor/User/globalStorage/saoudrizwan.claude-dev"));
    fs::create_directories(home.path(kClineStorage));
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "cline:" + home.path(kClineStorage).string());
    EXPECT_EQ(found[0].displayName, "Cline (Code)");
    EXPECT_EQ(found[1].displayName, "Cline (Cursor)");
    EXPECT_EQ(found[0].kind, SourceKind::cline);
    EXPECT_EQ(found[0].rootPath, home.path(kClineStorage).string());
    EXPECT_EQ(found[0].accessMode, SourceAccessMode::readOnly);
    EXPECT_TRUE(found[0].isBeta);
    EXPECT_TRUE(found[0].isEnabled);
    EXPECT_EQ(found[0].healthStatus, SourceHealthStatus::healthy);
    EXPECT_EQ(found[0].healthMessage, std::nullopt);
    EXPECT_EQ(found[0].lastSyncAt, std::nullopt);
    EXPECT_EQ(found[0].metadataJSON, std::nullopt);

    home.settings.customRoots["cline"] = "~/cline-store";
    EXPECT_TRUE(discover().empty()) << "an override naming nothing hides the editors' folders";
    fs::create_directories(home.path("cline-store"));
    EXPECT_EQ(installation().id, "cline:" + home.path("cline-store").string());
    EXPECT_EQ(installation().displayName, "Cline");
}

TEST_F(RooCodeAdapterTest, BothPublishedIdentifiersAreSearched) {
    const std::string editor = "Library/Application Support/Windsurf/User/globalStorage/";
    fs::create_directories(home.path(editor + "rooveterinaryinc.roo-code"));
    fs::create_directories(home.path(editor + "rooveterinaryinc.roo-cline"));
    fs::create_directories(home.path(editor + "saoudrizwan.claude-dev"));
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "rooCode:" + home.path(editor + "rooveterinaryinc.roo-cline").string());
    EXPECT_EQ(found[1].id, "rooCode:" + home.path(editor + "rooveterinaryinc.roo-code").string());
    EXPECT_EQ(found[0].displayName, "Roo Code (Windsurf)");
    EXPECT_EQ(found[0].kind, SourceKind::rooCode);
}

TEST(EditorTaskHistoryAdaptersTest, BothAreRegisteredInSourceOrder) {
    std::vector<SourceKind> kinds;
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) kinds.push_back(adapter->kind());
    const auto cline = std::find(kinds.begin(), kinds.end(), SourceKind::cline);
    ASSERT_NE(cline, kinds.end());
    ASSERT_NE(cline + 1, kinds.end());
    EXPECT_EQ(cline[1], SourceKind::rooCode);
}

TEST_F(ClineAdapterTest, ImportsAStoreOfTasks) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    // A task with its metadata, ui messages and model context, as Cline leaves it.
    task(tasks, "1750000000000", "task_metadata.json",
         {{"files_in_context", Json::array({{{"path", "src/app.ts"}, {"record_state", "active"}}})},
          {"model_usage", Json::array({{{"ts", 1750000000500}, {"model_id", "claude-sonnet-4"}}})}});
    task(tasks, "1750000000000", "ui_messages.json",
         Json::array({ui("say", "text", "Add a README for the app", 1749990000000),
                      ui("say", "api_req_started", R"({"request":"<task>..."})", 1749990001000),
                      ui("ask", "command", "npm test", 1749990002000),
                      ui("say", "checkpoint_created", "", 1749990002500),
                      ui("say", "completion_result", "README added.", 1749990003000)}),
         kTaskHistoryFileTime + 60);
    task(tasks, "1750000000000", "api_conversation_history.json",
         Json::array({apiTurn("user", "<task>Add a README</task>"), apiTurn("assistant", "README added.")}));
    // Two tasks of only a model context, dated alike: they keep their path order.
    task(tasks, "1750000100000", "api_conversation_history.json",
         Json::array({apiTurn("user", "second"), apiTurn("assistant", "a"), apiTurn("assistant", "b")}));
    task(tasks, "1750000200000", "api_conversation_history.json", Json::array({apiTurn("user", "third")}));
    home.write(tasks + "/1750000200000/focus_chain_taskid_1750000200000.md", "- [x] done");

    const SourceImportBatch batch = import();
    const std::string first = "cline:1750000000000";
    EXPECT_EQ(conversationIDs(batch),
              (std::vector<std::string>{"cline:1750000100000", "cline:1750000200000", first}))
        << "newest first: the tasks without dates of their own are as new as their files";
    const ConversationRecord& conversation = *findConversation(batch, first);
    EXPECT_EQ(conversation.title, "Add a README for the app") << "the task that opens the list is the user's";
    EXPECT_EQ(conversation.updatedAt, 1749990003.0) << "its last message's time, not its files'";
    EXPECT_EQ(conversation.messageCount, 4);
    EXPECT_EQ(conversation.lastMessagePreview, "README added.");
    EXPECT_EQ(Json::parse(*conversation.rawMetadataJSON)["model_usage"][0]["model_id"], "claude-sonnet-4");

    const auto messages = messagesOf(batch, first);
    EXPECT_EQ(textsOf(messages),
              (std::vector<std::string>{"Add a README for the app", R"({"request":"<task>..."})", "npm test",
                                        "README added."}));
    EXPECT_EQ(rolesOf(messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant,
                                             ConversationRole::tool, ConversationRole::assistant}));
    EXPECT_EQ(messages[2].createdAt, 1749990002.0);
    EXPECT_EQ(messages[2].stableID, "cline:" + first + ":message:2");

    // Messages of one conversation by ordinal (equal dates), across conversations by date.
    std::vector<std::string> order;
    for (const auto& message : batch.messages) order.push_back(message.stableID);
    const std::string second = "cline:cline:1750000100000:message:";
    const std::string third = "cline:cline:1750000200000:message:";
    const std::string ours = "cline:" + first + ":message:";
    EXPECT_EQ(order, (std::vector<std::string>{ours + "0", ours + "1", ours + "2", ours + "3", second + "0",
                                               second + "1", second + "2", third + "0"}));

    std::vector<std::string> blobs;
    for (const auto& blob : batch.rawBlobs) blobs.push_back(blob.id);
    EXPECT_EQ(blobs, (std::vector<std::string>{first + ":task_metadata.json", first + ":ui_messages.json",
                                               first + ":api_conversation_history.json",
                                               "cline:1750000100000:api_conversation_history.json",
                                               "cline:1750000200000:api_conversation_history.json"}))
        << "blobs stay in folder order";

    EXPECT_TRUE(batch.diagnostics.empty());
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    EXPECT_EQ(batch.installation, installation());
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "cline-task-history");
    EXPECT_EQ(batch.cursor->installationID, installation().id);
    const Json files = Json::parse(batch.cursor->payloadJSON)["files"];
    std::vector<std::string> keys;
    for (const auto& [path, entry] : files.items()) keys.push_back(path);
    const std::string root = home.path(tasks).string();
    EXPECT_EQ(keys, (std::vector<std::string>{root + "/1750000000000", root + "/1750000100000",
                                              root + "/1750000200000"}))
        << "task folders by path, which the folder watcher watches";
    EXPECT_EQ(files[root + "/1750000100000"]["conversations"], Json::array({"cline:1750000100000"}));
}

// Real task folders as they are, row by row: each task shaped like the folders Cline leaves, and
// what a person recognises in it.
TEST_F(ClineAdapterTest, RealFilesReadAsTheyAre) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    const std::string signature(320, 'E');  // base64, as the messages API signs a thinking block
    constexpr std::string_view picture =
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";
    const auto said = [](std::string_view words) { return Json{{"type", "text"}, {"text", words}}; };
    // A task whose ui_messages.json is gone: the model context alone, blocks as the API gives them.
    task(
        tasks, "1769053680585", "api_conversation_history.json",
        Json::array(
            {{{"role", "user"},
              {"content",
               Json::array(
                   {said("<task>\nSummarise ActionSystem.cs\n</task>"),
                    said("<environment_details>\n# Current Mode\nACT MODE\n</environment_details>")})}},
             {{"role", "assistant"},
              {"content", Json::array({{{"type", "thinking"},
                                        {"thinking", "The user wants a summary; read the file first."},
                                        {"signature", signature},
                                        {"summary", Json::array()}},
                                       {{"type", "text"},
                                        {"text", "I'll read it."},
                                        {"reasoning_details", Json::array()},
                                        {"call_id", ""}},
                                       {{"type", "tool_use"},
                                        {"id", "toolu_01XAbCdEf"},
                                        {"name", "read_file"},
                                        {"input", {{"path", "ActionSystem.cs"}}}}})},
              {"modelInfo",
               {{"modelId", "claude-sonnet-4-5-20250929"}, {"providerId", "anthropic"}, {"mode", "act"}}},
              {"metrics", {{"tokens", {{"prompt", 10}, {"completion", 595}, {"cached", 9573}}}}}},
             {{"role", "user"},
              {"content",
               Json::array(
                   {said("[read_file for 'ActionSystem.cs'] Result:"),
                    said("class ActionSystem {}"),
                    {{"type", "image"},
                     {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", picture}}}}})}},
             {{"role", "assistant"}, {"content", Json::array({said("It schedules the game's actions.")})}}}));
    // A task as Cline leaves it while it runs: its ui messages dated by their "ts".
    task(tasks, "1769053690000", "ui_messages.json",
         Json::array({ui("say", "text", "Fix the draw system", 1769053690628),
                      ui("say", "completion_result", "Fixed.", 1769056268961)}));

    const SourceImportBatch batch = import();
    {
        SCOPED_TRACE("the model context alone: what was said is the dialogue, the rest activity");
        const auto messages = messagesOf(batch, "cline:1769053680585");
        EXPECT_EQ(textsOf(messages),
                  (std::vector<std::string>{
                      "<task>\nSummarise ActionSystem.cs\n</task>",
                      "<environment_details>\n# Current Mode\nACT MODE\n</environment_details>",
                      "The user wants a summary; read the file first.", "I'll read it.",
                      "read_file\nPath: ActionSystem.cs",
                      "[read_file for 'ActionSystem.cs'] Result:\n\nclass ActionSystem {}\n\n[Image]",
                      "It schedules the game's actions."}));
        std::vector<std::optional<std::string>> kinds;
        for (const MessageRecord& message : messages) kinds.push_back(activityKind(message));
        EXPECT_EQ(kinds,
                  (std::vector<std::optional<std::string>>{std::nullopt, "setup", "reasoning", std::nullopt,
                                                           "tool_call", "tool_result", std::nullopt}));
        using R = ConversationRole;
        EXPECT_EQ(rolesOf(messages), (std::vector<R>{R::user, R::system, R::assistant, R::assistant, R::tool,
                                                     R::tool, R::assistant}));
        EXPECT_EQ(findConversation(batch, "cline:1769053680585")->title, "Summarise ActionSystem.cs");
        for (const MessageRecord& message : messages) {
            EXPECT_EQ(message.text.find(signature), std::string::npos);
            EXPECT_EQ(message.text.find("toolu_"), std::string::npos);
            EXPECT_EQ(message.text.find(picture), std::string::npos);
            EXPECT_NE(message.text, "thinking");
        }
        if (messages.size() == 7u) {
            EXPECT_EQ(ImagePayloads::payloadTexts(*messages[5].rawJSON),
                      std::vector<std::string>{std::string(picture)})
                << "the picture stays in its JSON";
            EXPECT_EQ(Json::parse(*messages[4].rawJSON)["content"].size(), 1u)
                << "each message's JSON holds its block";
        }
    }
    const auto dates = [&](const SourceImportBatch& imported) {
        const ConversationRecord& conversation = *findConversation(imported, "cline:1769053690000");
        std::vector<double> found{conversation.createdAt, conversation.updatedAt};
        for (const MessageRecord& message : messagesOf(imported, "cline:1769053690000"))
            found.push_back(message.createdAt);
        return found;
    };
    EXPECT_EQ(dates(batch),
              (std::vector<double>{1769053690.628, 1769056268.961, 1769053690.628, 1769056268.961}))
        << "dated by its messages, not by its files";
    for (const auto& entry : fs::recursive_directory_iterator(home.path(tasks))) {
        if (entry.is_regular_file()) testing::setModificationTime(entry.path(), kTaskHistoryFileTime + 86400);
    }
    EXPECT_EQ(dates(import()), dates(batch)) << "a copy of the folders, without their times, reads the same";
}

TEST_F(RooCodeAdapterTest, ImportsTaskFoldersOfARootWithoutTasksFolder) {
    const std::string storage =
        "Library/Application Support/Code/User/globalStorage/rooveterinaryinc.roo-cline";
    task(storage, "0b5f1c2e-7d4a-4e6b-9c3d-2a1f0e9d8c7b", "ui_messages.json",
         Json::array({ui("say", "text", "Rename the module", 1749990000000),
                      ui("say", "user_feedback", "and its tests", 1749990001000),
                      {{"ts", 1750000002000}, {"type", "say"}, {"say", "tool"}, {"text", "$ git mv a b"}}}));
    task(storage, "0b5f1c2e-7d4a-4e6b-9c3d-2a1f0e9d8c7b", "task_metadata.json",
         {{"id", "0b5f1c2e"}, {"mode", "code"}, {"cwd", "/work/app"}, {"isSubtask", true}});
    const SourceImportBatch batch = import();
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>{"rooCode:0b5f1c2e"});
    const ConversationRecord& conversation = batch.conversations[0];
    EXPECT_EQ(conversation.subtitle, "code");
    EXPECT_EQ(conversation.projectPath, "/work/app");
    EXPECT_TRUE(conversation.isHidden);
    EXPECT_EQ(conversation.title, "Rename the module");
    EXPECT_EQ(rolesOf(batch.messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::user,
                                             ConversationRole::tool}));
    EXPECT_EQ(batch.messages[0].stableID, "rooCode:rooCode:0b5f1c2e:message:0");
    EXPECT_EQ(batch.cursor->cursorKey, "roo-task-history");
}

// A task read from its model context alone: the extension hands each tool's result back, and adds
// the editor's state, as text in the user's turn; neither is the person's words.
TEST_F(RooCodeAdapterTest, ResultsAndEditorStateInTheAPIHistoryAreNotThePersonsWords) {
    const std::string tasks =
        "Library/Application Support/Code/User/globalStorage/rooveterinaryinc.roo-cline/tasks";
    const auto said = [](std::string_view words) { return Json{{"type", "text"}, {"text", words}}; };
    const Json editor = said("<environment_details>\n# Current Mode\ncode\n</environment_details>");
    struct Row {
        std::string folder;
        Json answer;  // the user turn after the assistant's tool use
        std::vector<std::string> personsWords;
        std::vector<std::string> results;
    };
    const Row rows[] = {
        {"one-block",
         Json::array({said("[read_file for 'a.cs'] Result:\nclass A {}"), editor}),
         {},
         {"[read_file for 'a.cs'] Result:\nclass A {}"}},
        {"header-then-content",
         Json::array({said("[read_file for 'a.cs'] Result:"), said("class A {}"), editor}),
         {},
         {"[read_file for 'a.cs'] Result:\n\nclass A {}"}},
        {"command-over-lines",
         Json::array({said("[execute_command for 'cd app &&\nmake'] Result:\nCommand executed."), editor}),
         {},
         {"[execute_command for 'cd app &&\nmake'] Result:\nCommand executed."}},
        {"feedback-on-completion",
         Json::array(
             {said("[attempt_completion] Result:"), said("<feedback>\nand its tests\n</feedback>"), editor}),
         {},
         {"[attempt_completion] Result:\n\n<feedback>\nand its tests\n</feedback>"}},
        {"the-persons-reply",
         Json::array({said("Also rename [the tests]"), editor}),
         {"Also rename [the tests]"},
         {}},
    };
    for (const Row& row : rows) {
        task(tasks, row.folder, "api_conversation_history.json",
             Json::array(
                 {{{"role", "user"},
                   {"content", Json::array({said("<task>\nSummarise ActionSystem.cs\n</task>"), editor})}},
                  {{"role", "assistant"},
                   {"content", Json::array({{{"type", "tool_use"},
                                             {"id", "toolu_1"},
                                             {"name", "read_file"},
                                             {"input", {{"path", "a.cs"}}}}})}},
                  {{"role", "user"}, {"content", row.answer}},
                  apiTurn("assistant", "Done.")}));
    }
    const SourceImportBatch batch = import();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const std::string id = "rooCode:" + row.folder;
        EXPECT_EQ(findConversation(batch, id)->title, "Summarise ActionSystem.cs");
        std::vector<std::string> personsWords, results;
        int editorStates = 0;
        for (const MessageRecord& message : messagesOf(batch, id)) {
            if (message.role == ConversationRole::user) personsWords.push_back(message.text);
            if (activityKind(message) == "tool_result") {
                EXPECT_EQ(message.role, ConversationRole::tool);
                results.push_back(message.text);
            }
            if (message.text.starts_with("<environment_details>")) {
                EXPECT_EQ(message.role, ConversationRole::system);
                EXPECT_EQ(activityKind(message), "setup");
                ++editorStates;
            }
        }
        std::vector<std::string> expectedWords{"<task>\nSummarise ActionSystem.cs\n</task>"};
        expectedWords.insert(expectedWords.end(), row.personsWords.begin(), row.personsWords.end());
        EXPECT_EQ(personsWords, expectedWords);
        EXPECT_EQ(results, row.results);
        EXPECT_EQ(editorStates, 2);
    }
}

TEST_F(RooCodeAdapterTest, AStoreWithoutTasksImportsWithAnInfo) {
    const std::string storage =
        "Library/Application Support/Code/User/globalStorage/rooveterinaryinc.roo-code";
    fs::create_directories(home.path(storage + "/tasks"));
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.messages.empty());
    EXPECT_TRUE(batch.rawBlobs.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    const DiagnosticRecord& diagnostic = batch.diagnostics[0];
    EXPECT_EQ(diagnostic.id, "roo-empty-" + installation().id);
    EXPECT_EQ(diagnostic.installationID, installation().id);
    EXPECT_EQ(diagnostic.severity, DiagnosticSeverity::info);
    EXPECT_EQ(diagnostic.message, "No Roo Code task history folders were found under " +
                                      home.path(storage + "/tasks").string() + ".");
}

TEST_F(ClineAdapterTest, AnOverrideNamingOneTaskFolderImportsNothing) {
    home.write("one-task/ui_messages.json", Json::array({ui("say", "text", "hi", 1)}).dump());
    home.settings.customRoots["cline"] = home.path("one-task").string();
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty()) << "the task root is never a task itself";
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].message,
              "No Cline task history folders were found under " + home.path("one-task").string() + ".");
}

// A task folder whose task files kept their fingerprints is not read again; its conversation is
// retained. What changed, appeared or vanished is read (or dropped) as a full import would.
TEST_F(ClineAdapterTest, ImportsIncrementally) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    const fs::path keptUI =
        task(tasks, "kept", "ui_messages.json", Json::array({ui("ask", "followup", "k", 1)}));
    const fs::path keptMeta = task(tasks, "kept", "task_metadata.json", {{"cwd", "/k"}});
    const fs::path changed =
        task(tasks, "changed", "ui_messages.json", Json::array({ui("say", "text", "c", 1)}));
    task(tasks, "gone", "ui_messages.json", Json::array({ui("say", "text", "g", 1)}));
    SourceImportBatch batch = import();
    ASSERT_EQ(batch.conversations.size(), 3u);

    testing::overwriteKeepingFingerprint(keptUI);
    testing::overwriteKeepingFingerprint(keptMeta);
    testing::overwriteKeepingFingerprint(changed);
    batch = import(batch.cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "not one folder was read";
    EXPECT_EQ(batch.retainedConversationIDs,
              (std::set<std::string>{"cline:kept", "cline:changed", "cline:gone"}));
    EXPECT_TRUE(batch.diagnostics.empty());

    task(tasks, "changed", "ui_messages.json", Json::array({ui("say", "text", "new", 1)}),
         kTaskHistoryFileTime + 1);
    task(tasks, "kept", "ui_messages.json", Json::array({ui("ask", "followup", "k", 1)}));
    task(tasks, "kept", "task_metadata.json", {{"cwd", "/k"}});
    task(tasks, "kept", "api_conversation_history.json", Json::array({apiTurn("user", "read")}));
    fs::remove_all(home.path(tasks + "/gone"));
    task(tasks, "added", "ui_messages.json", Json::array({ui("say", "text", "a", 1)}));
    batch = import(batch.cursor);
    const auto read = conversationIDs(batch);
    EXPECT_EQ(std::set<std::string>(read.begin(), read.end()),
              (std::set<std::string>{"cline:added", "cline:changed", "cline:kept"}))
        << "a new file in a task folder changes its fingerprint";
    EXPECT_EQ(textsOf(messagesOf(batch, "cline:changed")), std::vector<std::string>{"new"});
    EXPECT_TRUE(batch.retainedConversationIDs.empty());
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON)["files"].size(), 3u);

    // A cursor of another shape or key counts as none: everything is read.
    ImportCursor foreign = *batch.cursor;
    foreign.cursorKey = "roo-task-history";
    EXPECT_EQ(import(foreign).conversations.size(), 3u);
}

// A task file that is there but cannot be used keeps the task's conversation as it was, with a
// warning naming the file, and the folder is read again at the next import.
TEST_F(ClineAdapterTest, ATaskFileThatCannotBeReadKeepsItsConversation) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    const std::string whole = Json::array({ui("say", "text", "one", 1), ui("say", "text", "two", 2)}).dump();
    const std::string uiFile = std::string(kClineStorage) + "/tasks/t/ui_messages.json";
    home.write(uiFile, whole, kTaskHistoryFileTime);
    task(tasks, "t", "api_conversation_history.json", Json::array({apiTurn("user", "fallback")}));
    task(tasks, "other", "ui_messages.json", Json::array({ui("say", "text", "other", 1)}));
    const SourceImportBatch first = import();
    ASSERT_EQ(textsOf(messagesOf(first, "cline:t")), (std::vector<std::string>{"one", "two"}));

    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::string reason;
    };
    const fs::path file = home.path(uiFile);
    const std::vector<Case> cases = {
        {"cut in half",
         [&] { home.write(uiFile, whole.substr(0, whole.size() / 2), kTaskHistoryFileTime + 1); },
         "it is not whole JSON"},
        {"past the size cap", [&] { ASSERT_EQ(::truncate(file.c_str(), (std::int64_t{64} << 20) + 1), 0); },
         "it is larger than 64 MB"},
        {"a folder in its place",
         [&] {
             fs::remove(file);
             fs::create_directory(file);
         },
         "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        home.write(uiFile, whole, kTaskHistoryFileTime);
        c.breakIt();
        const SourceImportBatch kept = import(first.cursor);
        EXPECT_TRUE(kept.conversations.empty());
        EXPECT_EQ(kept.retainedConversationIDs, (std::set<std::string>{"cline:other", "cline:t"}));
        ASSERT_EQ(kept.diagnostics.size(), 1u);
        EXPECT_EQ(kept.diagnostics[0].severity, DiagnosticSeverity::warning);
        EXPECT_EQ(kept.diagnostics[0].message, "The file \u201c" + file.string() +
                                                   "\u201d couldn't be read: " + c.reason +
                                                   ". What it held at the previous import is kept.");

        // Whole again: read again.
        fs::remove_all(file);
        home.write(uiFile, whole, kTaskHistoryFileTime + 2);
        const SourceImportBatch again = import(kept.cursor);
        EXPECT_EQ(textsOf(messagesOf(again, "cline:t")), (std::vector<std::string>{"one", "two"}));
        EXPECT_TRUE(again.diagnostics.empty());
    }
}

// A tasks folder, or a folder below it, that exists but cannot be listed fails the import: the
// tasks it hides are not gone.
TEST_F(ClineAdapterTest, AnUnlistableTasksFolderFailsTheImport) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    task(tasks, "t", "ui_messages.json", Json::array({ui("say", "text", "one", 1)}));
    const SourceInstallation installation = this->installation();
    const fs::path folder = home.path(tasks);
    fs::remove_all(folder);
    home.write(tasks, "not a folder");
    try {
        adapter.importBatch(installation, home.context());
        ADD_FAILURE() << "a tasks folder that cannot be listed was taken for an empty one";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The folder \u201c" + folder.string() + "\u201d couldn't be read: it is not a folder.");
    }
}

// Two task folders of one task id (a copied folder) are two conversations: the first in path order
// keeps the id, the other takes one with its folder in it, whether read or retained.
TEST_F(ClineAdapterTest, TwoTasksOfOneIDAreKeptApart) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    task(tasks, "a", "task_metadata.json", {{"id", "twin"}});
    task(tasks, "a", "ui_messages.json", Json::array({ui("say", "text", "first", 1)}));
    task(tasks, "b", "task_metadata.json", {{"id", "twin"}});
    task(tasks, "b", "ui_messages.json",
         Json::array({ui("say", "text", "second", 1), ui("say", "text", "more", 2)}));
    const std::string copyID = "cline:twin:" + home.path(tasks + "/b").string();
    const SourceImportBatch batch = import();
    const auto ids = conversationIDs(batch);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"cline:twin", copyID}));
    EXPECT_EQ(textsOf(messagesOf(batch, "cline:twin")), std::vector<std::string>{"first"});
    EXPECT_EQ(findConversation(batch, copyID)->sourceConversationID, copyID.substr(6));
    const auto copyMessages = messagesOf(batch, copyID);
    ASSERT_EQ(copyMessages.size(), 2u);
    EXPECT_EQ(copyMessages[1].stableID, "cline:" + copyID + ":message:1");
    std::set<std::string> blobIDs;
    for (const auto& blob : batch.rawBlobs) EXPECT_TRUE(blobIDs.insert(blob.id).second) << blob.id;

    const SourceImportBatch again = import(batch.cursor);
    EXPECT_TRUE(again.conversations.empty());
    EXPECT_EQ(again.retainedConversationIDs, (std::set<std::string>{"cline:twin", copyID}));

    // The first copy gone: the other takes the id, as a first import would give it.
    fs::remove_all(home.path(tasks + "/a"));
    const SourceImportBatch after = import(again.cursor);
    EXPECT_EQ(conversationIDs(after), std::vector<std::string>{"cline:twin"});
    EXPECT_EQ(textsOf(messagesOf(after, "cline:twin")), (std::vector<std::string>{"second", "more"}));
}

// The Cline adapter reading every task in pieces when it streams.
class ClineInPieces final : public EditorTaskHistoryAdapter {
public:
    ClineInPieces()
        : EditorTaskHistoryAdapter({SourceKind::cline,
                                    {"saoudrizwan.claude-dev"},
                                    "Cline",
                                    "cline-empty-",
                                    "No Cline task history folders were found under ",
                                    "cline-task-history",
                                    /*piecewiseListBytes=*/1}) {}
};

// Gathers a streamed import, counting the pieces, and runs `beforePieces` before each conversation
// given in pieces is read.
class PieceCountingSink final : public ImportBatchSink {
public:
    explicit PieceCountingSink(const SourceInstallation& installation) : collected(installation) {}

    void conversation(ImportedConversation c) override { collected.conversation(std::move(c)); }
    void finish(ImportBatchEnd end) override { collected.finish(std::move(end)); }
    void wholeBatch(SourceImportBatch batch) override { collected.wholeBatch(std::move(batch)); }
    void conversationInPieces(const std::string& conversationID, const PieceReader& read) override {
        if (beforePieces) beforePieces();
        collected.conversationInPieces(conversationID, [&](MessagePieces& inner) {
            struct Counting final : MessagePieces {
                MessagePieces& inner;
                std::size_t& count;
                Counting(MessagePieces& to, std::size_t& counter) : inner(to), count(counter) {}
                void messages(std::vector<MessageRecord> piece) override {
                    ++count;
                    inner.messages(std::move(piece));
                }
            } counting(inner, pieces);
            return read(counting);
        });
    }

    testing::CollectingSink collected;
    std::function<void()> beforePieces;
    std::size_t pieces = 0;
};

// A long ui message list: the task, then alternating questions and answers.
Json longUIList(std::size_t count, std::string_view lead) {
    Json list = Json::array({ui("say", "text", std::string(lead) + " task", 1)});
    for (std::size_t i = 1; i < count; ++i) {
        list.push_back(ui(i % 2 ? "ask" : "say", i % 2 ? "followup" : "text", "line " + std::to_string(i),
                          static_cast<double>(i + 1)));
    }
    return list;
}

using ClinePiecesTest = TaskAdapterTest<ClineInPieces>;

// Streamed in pieces, tasks (a long one, two folders of one id, an API history) give what the whole
// batch gives.
TEST_F(ClinePiecesTest, TasksGivenInPiecesAmountToTheWholeBatch) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    task(tasks, "a", "task_metadata.json", {{"id", "twin"}, {"task", "The long one"}});
    task(tasks, "a", "ui_messages.json", longUIList(9000, "long"));
    task(tasks, "b", "task_metadata.json", {{"id", "twin"}});
    task(tasks, "b", "ui_messages.json", longUIList(3, "copy"), kTaskHistoryFileTime + 5);
    task(tasks, "c", "api_conversation_history.json",
         Json::array({apiTurn("user", "Add a fixture"), apiTurn("assistant", "Added.")}));
    const SourceImportBatch whole = import();

    PieceCountingSink sink(installation());
    adapter.streamBatch(installation(), home.context(), sink);
    const SourceImportBatch& streamed = sink.collected.batch;
    EXPECT_GE(sink.pieces, 5u) << "the long list in pieces of a few thousand, the others in one each";
    EXPECT_EQ(streamed.conversations, whole.conversations);
    for (const ConversationRecord& conversation : whole.conversations)
        EXPECT_EQ(messagesOf(streamed, conversation.stableID), messagesOf(whole, conversation.stableID));
    const auto byID = [](std::vector<RawSourceBlob> blobs) {
        std::sort(blobs.begin(), blobs.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
        return blobs;
    };
    EXPECT_EQ(byID(streamed.rawBlobs), byID(whole.rawBlobs));
    EXPECT_EQ(streamed.cursor->payloadJSON, whole.cursor->payloadJSON);
    EXPECT_EQ(streamed.retainedConversationIDs, whole.retainedConversationIDs);
    EXPECT_EQ(messagesOf(streamed, "cline:twin").size(), 9000u);
}

// A task that stops parsing between its outline and its pieces is kept as stored, with the warning
// of a kept file, and read again at the next import.
TEST_F(ClinePiecesTest, ATaskCutShortWhileReadInPiecesIsKeptAndReadAgain) {
    const std::string tasks = std::string(kClineStorage) + "/tasks";
    task(tasks, "t", "ui_messages.json", longUIList(9000, "first"));
    const SourceImportBatch first = import();

    const std::string revised = longUIList(9001, "revised").dump();
    const fs::path file =
        task(tasks, "t", "ui_messages.json", Json::parse(revised), kTaskHistoryFileTime + 10);
    PieceCountingSink cut(installation());
    cut.beforePieces = [&] {
        home.write(tasks + "/t/ui_messages.json", revised.substr(0, revised.size() * 3 / 4));
    };
    adapter.streamBatch(installation(), home.context(first.cursor), cut);
    const SourceImportBatch& kept = cut.collected.batch;
    EXPECT_GE(cut.pieces, 1u) << "pieces were given before the fault";
    EXPECT_TRUE(kept.conversations.empty());
    EXPECT_TRUE(kept.messages.empty());
    EXPECT_EQ(kept.retainedConversationIDs, std::set<std::string>{"cline:t"});
    ASSERT_EQ(kept.diagnostics.size(), 1u);
    EXPECT_EQ(kept.diagnostics[0].id, "cline-file-kept-" + file.string());
    EXPECT_EQ(kept.diagnostics[0].severity, DiagnosticSeverity::warning);

    home.write(tasks + "/t/ui_messages.json", revised, kTaskHistoryFileTime + 10);
    PieceCountingSink again(installation());
    adapter.streamBatch(installation(), home.context(kept.cursor), again);
    EXPECT_EQ(messagesOf(again.collected.batch, "cline:t").size(), 9001u) << "read again, same time stamp";
    EXPECT_TRUE(again.collected.batch.diagnostics.empty());
}

}  // namespace
}  // namespace tolva
