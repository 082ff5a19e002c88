#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/Files.h"
#include "SourceAdapters/EditorTaskHistory/EditorTaskHistorySupport.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace ETH = EditorTaskHistorySupport;
namespace fs = std::filesystem;

constexpr double kTaskSupportFileTime = 1760000000;

using testing::rolesOf;
using testing::textsOf;

class EditorTaskHistorySupportTest : public ::testing::Test {
protected:
    // Writes one task file of the folder `task` below the task root, dated `modified`.
    fs::path write(std::string_view task, std::string_view file, std::string_view content,
                   double modified = kTaskSupportFileTime) const {
        const fs::path path =
            directory.write("tasks/" + std::string(task) + "/" + std::string(file), content);
        testing::setModificationTime(path, modified);
        return path;
    }
    fs::path folder(std::string_view task) const { return root / task; }
    ImportedConversation import(std::string_view task) const {
        return ETH::importTaskDirectory(folder(task), SourceKind::cline, "cline:/root");
    }
    // The messages a ui list gives, dated 5 when nothing dates them.
    static std::vector<MessageRecord> uiMessages(const Json& list) {
        return ETH::messageRecords(list, Json::array(), Json::array(), "cline:t", SourceKind::cline, 5);
    }

    testing::TemporaryDirectory directory;
    fs::path root = directory.path() / "tasks";
};

// The shape the extensions write their model context in: one entry per turn, content as blocks.
TEST_F(EditorTaskHistorySupportTest, ImportsAFolderHoldingOnlyTheAPIHistory) {
    const std::string longPrompt(130, 'p');
    const fs::path file = write(
        "api-only", "api_conversation_history.json",
        Json::array(
            {{{"role", "user"},
              {"content", Json::array({{{"type", "text"}, {"text", longPrompt}},
                                       {{"type", "text"}, {"text", "  "}},
                                       {{"type", "text"}, {"text", "second"}}})}},
             {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", "On it."}}})}}})
            .dump());
    const ImportedConversation task = import("api-only");
    const ConversationRecord& conversation = task.conversation;
    EXPECT_EQ(conversation.stableID, "cline:api-only");
    EXPECT_EQ(conversation.sourceConversationID, "api-only");
    EXPECT_EQ(conversation.installationID, "cline:/root");
    EXPECT_EQ(conversation.sourceKind, SourceKind::cline);
    EXPECT_EQ(conversation.title, std::string(100, 'p')) << "the first user text, cut to 100 characters";
    EXPECT_EQ(conversation.sourceFilePath, folder("api-only").string());
    EXPECT_EQ(conversation.updatedAt, kTaskSupportFileTime);
    EXPECT_EQ(conversation.createdAt, files::creationTime(file).value_or(kTaskSupportFileTime))
        << "the file's birth time where the file system records one";
    EXPECT_FALSE(conversation.isWritable);
    EXPECT_TRUE(conversation.isBeta);
    EXPECT_FALSE(conversation.isHidden);
    EXPECT_EQ(conversation.subtitle, std::nullopt);
    EXPECT_EQ(conversation.projectPath, std::nullopt);
    EXPECT_EQ(conversation.confidence, 0.8);
    EXPECT_EQ(conversation.messageCount, 2);
    EXPECT_EQ(conversation.lastMessagePreview, "On it.");
    EXPECT_EQ(conversation.rawMetadataJSON, "{}");

    ASSERT_EQ(task.messages.size(), 2u);
    EXPECT_EQ(textsOf(task.messages), (std::vector<std::string>{longPrompt + "\n\nsecond", "On it."}));
    EXPECT_EQ(rolesOf(task.messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant}));
    EXPECT_EQ(task.messages[1].stableID, "cline:cline:api-only:message:1");
    EXPECT_EQ(task.messages[1].conversationID, "cline:api-only");
    EXPECT_EQ(task.messages[1].ordinal, 1);
    EXPECT_EQ(task.messages[1].createdAt, kTaskSupportFileTime)
        << "undated entries take the task's modification date";
    EXPECT_EQ(task.messages[1].sourceMessageID, std::nullopt);
    EXPECT_EQ(task.messages[1].contentKind, MessageContentKind::text);
    EXPECT_EQ(task.messages[1].rawJSON,
              R"({"content":[{"text":"On it.","type":"text"}],"role":"assistant"})");
    EXPECT_EQ(task.messages[1].metadataJSON, std::nullopt);

    ASSERT_EQ(task.rawBlobs.size(), 1u);
    const RawSourceBlob& blob = task.rawBlobs[0];
    EXPECT_EQ(blob.id, "cline:api-only:api_conversation_history.json");
    EXPECT_EQ(blob.blobType, "api_conversation_history.json");
    EXPECT_EQ(blob.sourcePath, file.string());
    EXPECT_EQ(blob.conversationID, "cline:api-only");
    EXPECT_EQ(blob.installationID, "cline:/root");
    EXPECT_EQ(blob.createdAt, kTaskSupportFileTime);
    EXPECT_EQ(blob.content.size(), fs::file_size(file));
}

// Cline names a task's folder by the millisecond it began; a copy of the folder keeps the name but
// not the files' times.
TEST_F(EditorTaskHistorySupportTest, AFolderNamedByItsStartDatesATaskWithoutDatedLines) {
    struct Case {
        std::string folder;
        double fileTime;
        Date expected;
    };
    const Case cases[] = {
        {"1700000000123", kTaskSupportFileTime, 1700000000.123},
        {"1800000000000", kTaskSupportFileTime, kTaskSupportFileTime},  // after its files were written
        {"1700000000", kTaskSupportFileTime, kTaskSupportFileTime},     // seconds are no such name
        {"631151999999", kTaskSupportFileTime, kTaskSupportFileTime},   // 1989
        {"5000000000000", 5100000000, 5100000000},                      // 2128
        {"t1700000000000", kTaskSupportFileTime, kTaskSupportFileTime},
    };
    const Json api = Json::array({{{"role", "user"}, {"content", "undated"}}});
    for (const Case& c : cases) {
        write(c.folder, "api_conversation_history.json", api.dump(), c.fileTime);
        const ImportedConversation task = import(c.folder);
        ASSERT_EQ(task.messages.size(), 1u) << c.folder;
        EXPECT_EQ(task.messages[0].createdAt, c.expected) << c.folder;
        EXPECT_EQ(task.conversation.updatedAt, c.expected) << c.folder;
        if (c.expected != c.fileTime) {
            EXPECT_EQ(task.conversation.createdAt, c.expected) << c.folder;
        }
    }
    write("1700000000000", "ui_messages.json",
          Json::array({{{"type", "say"}, {"say", "text"}, {"text", "dated"}, {"ts", 1710000000000}}}).dump());
    const ConversationRecord dated = import("1700000000000").conversation;
    EXPECT_EQ(dated.createdAt, 1710000000) << "a dated line comes before the name";
    EXPECT_EQ(dated.updatedAt, 1710000000);
}

TEST_F(EditorTaskHistorySupportTest, TheFirstNonEmptyListIsTheTranscript) {
    const Json api = Json::array({{{"role", "user"}, {"content", "from the API history"}}});
    write("both", "ui_messages.json", Json::array({{{"type", "say"}, {"text", "from the ui"}}}).dump());
    write("both", "api_conversation_history.json", api.dump());
    write("both", "task_metadata.json", Json{{"cwd", "/work"}}.dump(), kTaskSupportFileTime + 9);
    ImportedConversation task = import("both");
    EXPECT_EQ(textsOf(task.messages), std::vector<std::string>{"from the ui"});
    std::vector<std::string> blobTypes;
    for (const auto& blob : task.rawBlobs) blobTypes.push_back(blob.blobType);
    EXPECT_EQ(blobTypes, (std::vector<std::string>{"task_metadata.json", "ui_messages.json",
                                                   "api_conversation_history.json"}))
        << "every readable file keeps its blob, in file order";
    EXPECT_EQ(task.conversation.updatedAt, kTaskSupportFileTime + 9) << "the newest file's modification date";
    EXPECT_EQ(task.rawBlobs[0].createdAt, kTaskSupportFileTime + 9);

    // The choice is made on the lists' lengths, not on what they yield.
    write("blank", "ui_messages.json",
          Json::array({{{"type", "say"}, {"text", "  "}}, {{"type", "ask"}}}).dump());
    write("blank", "api_conversation_history.json", api.dump());
    task = import("blank");
    EXPECT_TRUE(task.messages.empty());
    EXPECT_EQ(task.conversation.confidence, 0.35);
    EXPECT_EQ(task.conversation.lastMessagePreview, std::nullopt);
    EXPECT_EQ(task.conversation.title, "blank") << "no user text: the folder's name";

    write("history", "taskHistory.json",
          Json::array({{{"role", "user"}, {"content", "third choice"}}}).dump());
    write("history", "ui_messages.json", "[]");
    EXPECT_EQ(textsOf(import("history").messages), std::vector<std::string>{"third choice"});
}

TEST_F(EditorTaskHistorySupportTest, RolesFromKindWordsAndText) {
    struct Case {
        std::optional<std::string_view> word;
        std::string_view text;
        ConversationRole role;
    };
    const Case cases[] = {
        {"say", "Done", ConversationRole::assistant},
        {"ask", "Proceed?", ConversationRole::user},
        {"task", "x", ConversationRole::user},  // holds "ask"
        {"USER", "x", ConversationRole::user},
        {"Human", "x", ConversationRole::user},
        {"user_tool", "x", ConversationRole::user},  // the user rule comes first
        {"tool_use", "x", ConversationRole::tool},
        {"command_output", "x", ConversationRole::tool},
        {"browser_action", "x", ConversationRole::tool},
        {"use_mcp_server", "x", ConversationRole::tool},
        {"command_say", "x", ConversationRole::tool},  // the tool rule comes before "say"
        {"Roo", "x", ConversationRole::assistant},
        {"cline", "x", ConversationRole::assistant},
        {"api_response", "x", ConversationRole::assistant},
        {"assistant", "$ ls", ConversationRole::assistant},
        {std::nullopt, "$ ls -la", ConversationRole::tool},
        {"other", "> quoted", ConversationRole::tool},
        {"system", "x", ConversationRole::system},
        {" Error ", "x", ConversationRole::system},
        {"info", "x", ConversationRole::system},
        {"warning", "x", ConversationRole::system},
        {"model", "x", ConversationRole::assistant},
        {"anything", "x", ConversationRole::assistant},
        {std::nullopt, "plain", ConversationRole::assistant},
        {"", "$x", ConversationRole::assistant},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ETH::inferredRole(c.word, c.text), c.role) << c.word.value_or("<none>") << " / " << c.text;
    }
    const auto messages = uiMessages(Json::array({{{"role", "task"}, {"text", "a"}},
                                                  {{"speaker", "system"}, {"role", ""}, {"text", "b"}},
                                                  {{"text", "$ make"}}}));
    EXPECT_EQ(rolesOf(messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::system,
                                             ConversationRole::tool}))
        << "the first kind key holding a non-empty text";
}

TEST_F(EditorTaskHistorySupportTest, EditorUIMessagesTakeTheirRoleFromTheSubtype) {
    const auto entry = [](std::string_view type, std::string_view subtype, std::string_view text) {
        return Json{{"type", type}, {std::string(type), subtype}, {"text", text}};
    };
    // As the extensions write them: the task opens the list as a "text", the extension asks for
    // approval and shows command output with "ask", the user answers with "user_feedback".
    const auto messages = uiMessages(Json::array(
        {entry("say", "text", "Fix the build"), entry("say", "reasoning", "Looking"),
         entry("say", "text", "I will run make"), entry("ask", "command", "make"),
         entry("ask", "command_output", "error: x"), entry("say", "tool", "{\"tool\":\"readFile\"}"),
         entry("ask", "followup", "Which target?"), entry("say", "user_feedback", "all of them"),
         entry("say", "task", "Older versions open with this"), entry("ask", "completion_result", "Done")}));
    using R = ConversationRole;
    EXPECT_EQ(rolesOf(messages), (std::vector<R>{R::user, R::assistant, R::assistant, R::tool, R::tool,
                                                 R::tool, R::assistant, R::user, R::user, R::assistant}));
}

// The UI list as the extensions write it: the dialogue between their own records of every API
// request, the reasoning, progress checklists and checkpoints.
TEST_F(EditorTaskHistorySupportTest, BookkeepingEntriesAreInternalActivity) {
    const auto entry = [](std::string_view type, std::string_view subtype, std::string_view text) {
        Json value{{"ts", 1769053680628}, {"type", type}, {std::string(type), subtype}};
        if (!text.empty()) value["text"] = text;
        return value;
    };
    const auto messages = uiMessages(Json::array({
        entry("say", "text", "Secure the multiplayer code"),
        entry("say", "checkpoint_created", ""),
        entry("say", "api_req_started",
              R"({"request":"<task>Secure the multiplayer code</task>","tokensIn":12})"),
        entry("say", "reasoning", "The task has two parts."),
        entry("say", "text", "I'll start by reading the code."),
        entry("say", "task_progress", "- [x] Read the code\n- [ ] Fix it"),
        entry("say", "tool", R"({"tool":"readFile","path":"a.cs"})"),
        entry("say", "api_req_finished", R"({"cost":0.01})"),
        entry("say", "checkpoint_saved", "abc123"),
        entry("ask", "api_req_failed", "Rate limited"),
        entry("say", "completion_result", "Done: the code is secured."),
    }));
    std::vector<std::string> dialogue;
    std::map<std::string, std::string> activity;
    for (const MessageRecord& message : messages) {
        if (!message.metadataJSON) {
            dialogue.push_back(message.text);
            continue;
        }
        activity[message.text.substr(0, 16)] =
            Json::parse(*message.metadataJSON)["tolva_internal_activity_kind"].get<std::string>();
    }
    EXPECT_EQ(dialogue, (std::vector<std::string>{
                            "Secure the multiplayer code", "I'll start by reading the code.",
                            R"({"tool":"readFile","path":"a.cs"})", "Done: the code is secured."}))
        << "the dialogue (and the tool entry, which its role marks) is unchanged";
    EXPECT_EQ(activity, (std::map<std::string, std::string>{{R"({"request":"<tas)", "internal_activity"},
                                                            {"The task has two", "reasoning"},
                                                            {"- [x] Read the c", "agent_planning"},
                                                            {R"({"cost":0.01})", "internal_activity"},
                                                            {"abc123", "internal_activity"},
                                                            {"Rate limited", "internal_activity"}}));
    using R = ConversationRole;
    EXPECT_EQ(rolesOf(messages),
              (std::vector<R>{R::user, R::assistant, R::assistant, R::assistant, R::assistant, R::tool,
                              R::assistant, R::assistant, R::assistant, R::assistant}))
        << "roles stay as they were";
}

TEST_F(EditorTaskHistorySupportTest, MessageDatesOrdinalsAndElements) {
    const double instant = 1735689600.25;  // 2025-01-01T00:00:00.250Z
    const auto messages = uiMessages(Json::array({
        {{"ts", 1735689600250}, {"text", "milliseconds"}},
        {{"ts", 1735689600}, {"text", "seconds"}},
        {{"ts", "1735689600250"}, {"text", "numeric text"}},
        {{"timestamp", "2025-01-01T00:00:00.250Z"}, {"ts", 1}, {"text", "iso wins"}},
        {{"timestamp", "2024-12-31 23:00:00"}, {"text", "zoneless iso"}},
        {{"createdAt", "yesterday"},
         {"updatedAt", "2025-01-01T00:00:00Z"},
         {"ts", 1735689600},
         {"text", "bad iso"}},
        {{"ts", "soon"}, {"text", "fallback"}},
        "plain text is passed over",
        42,
        Json::array({"nested"}),
        Json(R"({"say":"text","text":"an object in a text","id":"m-1"})"),
        {{"text", "   "}},
        {{"content", nullptr}, {"text", "a null content counts as present"}},
        {{"displayContent", ""}, {"content", "the first content key decides"}},
        {{"content", 7}, {"uuid", "u-1"}, {"id", 3}},
        {{"message", {{"content", "inside"}}}, {"id", ""}},
    }));
    EXPECT_EQ(textsOf(messages),
              (std::vector<std::string>{"milliseconds", "seconds", "numeric text", "iso wins", "zoneless iso",
                                        "bad iso", "fallback", "an object in a text", "7", "inside"}));
    std::vector<Date> dates;
    std::vector<std::int64_t> ordinals;
    for (const auto& message : messages) {
        dates.push_back(message.createdAt);
        ordinals.push_back(message.ordinal);
    }
    EXPECT_EQ(dates, (std::vector<Date>{instant, 1735689600, instant, instant, 1735686000, 1735689600,
                                        instant, instant, instant, instant}))
        << "only the first ISO text is tried before \"ts\"; an entry without a time follows the latest "
           "before it";
    const auto undatedFirst =
        uiMessages(Json::array({{{"text", "undated"}}, {{"ts", 1735689600}, {"text", "dated"}}}));
    ASSERT_EQ(undatedFirst.size(), 2u);
    EXPECT_EQ(undatedFirst[0].createdAt, 5) << "before any time, the files' time";
    EXPECT_EQ(ordinals, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}))
        << "skipped entries use none";
    EXPECT_EQ(messages[7].sourceMessageID, "m-1");
    EXPECT_EQ(messages[7].role, ConversationRole::assistant);
    EXPECT_EQ(messages[7].rawJSON, R"({"id":"m-1","say":"text","text":"an object in a text"})");
    EXPECT_EQ(messages[8].sourceMessageID, "u-1") << "a number under \"id\" is no id";
    EXPECT_EQ(messages[9].sourceMessageID, std::nullopt);
}

TEST_F(EditorTaskHistorySupportTest, MetadataKeyLists) {
    struct Case {
        Json metadata;
        std::string title, sourceID;
        bool hidden;
    };
    const std::string longTask(300, 't');
    const Case cases[] = {
        {{{"id", 12}, {"taskId", "task-7"}, {"task", "  Fix it  "}}, "Fix it", "task-7", false},
        {{{"id", 12}, {"title", "T"}}, "T", "meta", false},
        {{{"uuid", "u"}, {"task", longTask}}, std::string(100, 't'), "u", false},
        {{{"task", "   "}, {"title", "never read"}}, "from the user", "meta", false},
        {{{"name", "N"}, {"isSubtask", false}, {"isHidden", true}}, "N", "meta", false},
        {{{"prompt", "P"}, {"hidden", "yes"}, {"archived", 1}}, "P", "meta", true},
        {{{"isArchived", 0}, {"archived", true}}, "from the user", "meta", false},
        {{{"isHidden", true}}, "from the user", "meta", true},
    };
    const Json ui = Json::array(
        {{{"type", "say"}, {"text", "not the user"}}, {{"type", "ask"}, {"text", "from the user"}}});
    write("meta", "ui_messages.json", ui.dump());
    for (const Case& c : cases) {
        write("meta", "task_metadata.json", c.metadata.dump());
        const ConversationRecord conversation = import("meta").conversation;
        EXPECT_EQ(conversation.title, c.title) << c.metadata;
        EXPECT_EQ(conversation.sourceConversationID, c.sourceID) << c.metadata;
        EXPECT_EQ(conversation.stableID, "cline:" + c.sourceID);
        EXPECT_EQ(conversation.isHidden, c.hidden) << c.metadata;
        EXPECT_EQ(conversation.rawMetadataJSON, c.metadata.dump());
    }

    write("meta", "task_metadata.json",
          Json{{"cwd", ""},
               {"projectPath", 3},
               {"workspacePath", "/work/app"},
               {"basePath", "/other"},
               {"mode", "architect"},
               {"model", "m"},
               {"createdAt", "2025-02-01T10:00:00Z"},
               {"updated_at", "2025-02-02T10:00:00.5Z"},
               {"created_at", "2020-01-01T00:00:00Z"}}
              .dump());
    ConversationRecord conversation = import("meta").conversation;
    EXPECT_EQ(conversation.projectPath, "/work/app");
    EXPECT_EQ(conversation.subtitle, "architect");
    EXPECT_EQ(conversation.createdAt, 1738404000.0);
    EXPECT_EQ(conversation.updatedAt, 1738490400.5);

    // Numbers and unreadable texts under the date keys fall back to the files' dates.
    write("meta", "task_metadata.json", Json{{"createdAt", 1738404000}, {"updatedAt", "soon"}}.dump());
    conversation = import("meta").conversation;
    EXPECT_EQ(conversation.updatedAt, kTaskSupportFileTime);
    EXPECT_NE(conversation.createdAt, 1738404000.0);
}

TEST_F(EditorTaskHistorySupportTest, FindsTaskFoldersSixLevelsDown) {
    directory.write("tasks/task_metadata.json", "{}");  // the task root itself is never a task
    directory.write("tasks/a/ui_messages.json", "[]");
    directory.write("tasks/a/sub/taskHistory.json", "[]");  // nested in another task
    directory.write("tasks/1/2/3/4/5/six/api_conversation_history.json", "[]");
    directory.write("tasks/1/2/3/4/5/6/seven/api_conversation_history.json", "[]");
    directory.write("tasks/.hidden/ui_messages.json", "[]");
    directory.write("tasks/plain/notes.md", "");
    fs::create_directories(root / "folder-named-like-a-file/ui_messages.json/x");
    fs::create_directory_symlink(root, root / "a" / "loop");  // links are not followed

    std::vector<std::string> found;
    for (const auto& path : ETH::taskDirectories(root))
        found.push_back(path.string().substr(root.string().size()));
    EXPECT_EQ(found,
              (std::vector<std::string>{"/1/2/3/4/5/six", "/a", "/a/sub", "/folder-named-like-a-file"}));
    EXPECT_TRUE(ETH::taskDirectories(directory.path() / "missing").empty());
}

// Other tools' files are untrusted: each of these is passed over, and the folder still imports.
TEST_F(EditorTaskHistorySupportTest, UnreadableTaskFilesArePassedOver) {
    const Json api = Json::array({{{"role", "user"}, {"content", "still here"}}});
    write("utf8", "ui_messages.json", "[{\"type\":\"say\",\"text\":\"bad \xff byte\"}]");
    write("utf8", "api_conversation_history.json", api.dump());
    ImportedConversation task = import("utf8");
    EXPECT_EQ(textsOf(task.messages), std::vector<std::string>{"still here"});
    ASSERT_EQ(task.rawBlobs.size(), 1u) << "a file that is not UTF-8 has no blob";

    // The list is read an element at a time: one that fails after some elements gives none of them.
    write("late", "ui_messages.json", R"([{"type":"say","text":"first"},{"type":"say","text":)");
    write("late", "api_conversation_history.json", api.dump());
    ETH::UnreadableTaskFile unreadable;
    task = ETH::importTaskDirectory(folder("late"), SourceKind::cline, "cline:/root", &unreadable);
    EXPECT_EQ(textsOf(task.messages), std::vector<std::string>{"still here"});
    EXPECT_EQ(unreadable.file, folder("late") / "ui_messages.json");
    EXPECT_EQ(unreadable.reason, "it is not whole JSON");

    // Nested deeper than the parser's cap: not JSON, and nothing recurses into it.
    const std::size_t depth = 100000;
    write("deep", "ui_messages.json", std::string(depth, '[') + std::string(depth, ']'));
    write("deep", "api_conversation_history.json", api.dump());
    write("deep", "task_metadata.json", "{\"id\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
    task = import("deep");
    EXPECT_EQ(textsOf(task.messages), std::vector<std::string>{"still here"});
    EXPECT_EQ(task.conversation.sourceConversationID, "deep");
    EXPECT_EQ(task.rawBlobs.size(), 3u) << "still text, so still kept";

    // Within the cap, deep content is read.
    std::string content = "\"bottom\"";
    for (int i = 0; i < 500; ++i) content = "[" + content + "]";
    write("nested", "ui_messages.json", "[{\"say\":\"text\",\"text\":" + content + "}]");
    EXPECT_EQ(textsOf(import("nested").messages), std::vector<std::string>{"bottom"});

    // A FIFO named like a task file never blocks the import; a file beyond the size cap is not read.
    fs::create_directories(folder("odd"));
    ASSERT_EQ(::mkfifo((folder("odd") / "ui_messages.json").c_str(), 0600), 0);
    const fs::path huge = write("odd", "api_conversation_history.json", "");
    fs::resize_file(huge, (std::size_t{600} << 20));  // sparse: nothing is written
    write("odd", "taskHistory.json", api.dump());
    task = import("odd");
    EXPECT_EQ(textsOf(task.messages), std::vector<std::string>{"still here"})
        << "the unreadable lists count as empty";
    ASSERT_EQ(task.rawBlobs.size(), 1u);
    EXPECT_EQ(task.rawBlobs[0].blobType, "taskHistory.json");

    // A folder whose files are all unreadable still gives its conversation.
    fs::create_directories(folder("empty/ui_messages.json"));
    task = import("empty");
    EXPECT_EQ(task.conversation.title, "empty");
    EXPECT_EQ(task.conversation.confidence, 0.35);
    EXPECT_EQ(task.conversation.rawMetadataJSON, "{}");
    EXPECT_TRUE(task.rawBlobs.empty());
}

TEST_F(EditorTaskHistorySupportTest, FingerprintFollowsTheTaskFiles) {
    const fs::path ui = write("t", "ui_messages.json", "[]");
    const std::string first = ETH::taskDirectoryFingerprint(folder("t"));
    write("t", "notes.md", "other files do not count");
    EXPECT_EQ(ETH::taskDirectoryFingerprint(folder("t")), first);
    write("t", "ui_messages.json", "[ ]");
    const std::string grown = ETH::taskDirectoryFingerprint(folder("t"));
    EXPECT_NE(grown, first);
    testing::setModificationTime(ui, kTaskSupportFileTime + 1);
    EXPECT_NE(ETH::taskDirectoryFingerprint(folder("t")), grown);
    const std::string touched = ETH::taskDirectoryFingerprint(folder("t"));
    write("t", "task_metadata.json", "{}");
    EXPECT_NE(ETH::taskDirectoryFingerprint(folder("t")), touched);
}

}  // namespace
}  // namespace tolva
