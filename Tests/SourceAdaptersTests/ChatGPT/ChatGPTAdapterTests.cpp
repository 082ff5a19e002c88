// The ChatGPT adapter over caches and desktop conversation folders written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Platform/Error.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/ChatGPT/ChatGPTAdapter.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DrawnFacts.h"

namespace tolva {
namespace {

using testing::activityKind;
using testing::conversationIDs;
using testing::findConversation;
using testing::jsonLines;
using testing::messagesOf;
using testing::textsOf;

constexpr std::string_view kOrigin =
    "Library/Application Support/com.openai.chat/IndexedDB/https_chatgpt.com_0.indexeddb.leveldb/";
constexpr double kFolderTime = 1750000000;

Json message(std::string_view role, std::string_view text, std::optional<double> time = std::nullopt) {
    Json m{{"author", {{"role", role}}},
           {"content", {{"content_type", "text"}, {"parts", Json::array({text})}}}};
    if (time) m["create_time"] = *time;
    return m;
}

Json listConversation(std::string_view id, std::string_view title, Json messages) {
    return Json{{"id", id}, {"title", title}, {"messages", std::move(messages)}};
}

using testing::rolesOf;

class ChatGPTAdapterTest : public testing::AdapterTest<ChatGPTAdapter> {
protected:
    std::filesystem::path cacheFile(std::string_view name, std::string_view bytes,
                                    double modified = kFolderTime) const {
        return home.write(std::string(kOrigin) + std::string(name), bytes, modified);
    }
    std::filesystem::path desktopFile(std::string_view path, std::string_view bytes, double modified) const {
        return home.write(std::string(kOrigin) + std::string(path), bytes, modified);
    }
    SourceImportBatch importAtFolderTime(std::optional<ImportCursor> cursor = std::nullopt) const {
        testing::setModificationTime(home.path(kOrigin), kFolderTime);
        return import(std::move(cursor));
    }
};

TEST_F(ChatGPTAdapterTest, OneInstallationPerOriginFolderUnderEitherHostName) {
    EXPECT_TRUE(discover().empty());
    cacheFile("000003.log", "");
    home.write(
        "Library/Application Support/Google/Chrome/Profile 1/IndexedDB/"
        "https_chat.openai.com_0.indexeddb.leveldb/000001.log",
        "");
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    const std::string root = home.path(kOrigin).string();
    EXPECT_EQ(found[1].id, "chatgpt:" + root.substr(0, root.size() - 1));
    EXPECT_EQ(found[1].displayName, "ChatGPT");
    EXPECT_EQ(found[1].accessMode, SourceAccessMode::readOnly);
    EXPECT_TRUE(found[1].isBeta);
    EXPECT_EQ(found[1].healthStatus, SourceHealthStatus::degraded);
}

TEST_F(ChatGPTAdapterTest, AnExportedArrayGivesItsConversationsNewestFirst) {
    const Json older = listConversation(
        "abc", "  Hi  ",
        Json::array({message("user", "Hello", 1700000000), message("assistant", "Hi there", 1700000100)}));
    const Json newer = listConversation("def", "Second", Json::array({message("user", "Later", 1700009000)}));
    cacheFile("conversations.json", Json::array({older, newer}).dump());
    const auto batch = importAtFolderTime();
    ASSERT_EQ(conversationIDs(batch), (std::vector<std::string>{"chatgpt:def", "chatgpt:abc"}));
    const ConversationRecord* hi = findConversation(batch, "chatgpt:abc");
    EXPECT_EQ(hi->title, "Hi");
    EXPECT_EQ(hi->subtitle, "Recovered from ChatGPT cache");
    EXPECT_EQ(hi->createdAt, 1700000000);
    EXPECT_EQ(hi->updatedAt, 1700000100);
    EXPECT_EQ(hi->confidence, 0.92);
    EXPECT_EQ(hi->lastMessagePreview, "Hi there");
    EXPECT_EQ(hi->rawMetadataJSON, R"({"currentNode":"","source":"chatgpt-cache"})");
    const auto messages = messagesOf(batch, "chatgpt:abc");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].stableID, "chatgpt:chatgpt:abc:message:1");
    EXPECT_EQ(rolesOf(messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant}));
    EXPECT_EQ(messages[0].text, "Hello");
    EXPECT_TRUE(messages[0].rawJSON.has_value());
    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].id, batch.installation.id + ":chatgpt-recovered");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "json");
    EXPECT_EQ(batch.rawBlobs[0].content, AdapterSupport::jsonString(older));
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "chatgpt-beta-" + batch.installation.id);
}

TEST_F(ChatGPTAdapterTest, ObjectsThatGiveNoConversationAndRepeatedIDs) {
    const Json objects = Json::array({
        listConversation("blank", "   ", Json::array({message("user", "ignored")})),
        Json{{"id", 5}, {"title", "Numeric id"}, {"messages", Json::array()}},
        listConversation("twice", "First copy", Json::array({message("user", "one", 1700000000)})),
        listConversation("twice", "Second copy", Json::array({message("user", "two", 1700000000)})),
        Json{{"conversation_id", "gaps"},
             {"title", "Gaps"},
             {"messages", Json::array({message("user", "a", 1), Json{{"role", "user"}, {"content", " \n"}},
                                       message("user", "c", 3)})}},
        Json{{"id", "bare"}, {"title", "Bare"}, {"messages", Json::array()}, {"is_archived", true}},
    });
    cacheFile("conversations.json", objects.dump());
    const auto batch = importAtFolderTime();
    EXPECT_EQ(findConversation(batch, "chatgpt:blank"), nullptr);
    EXPECT_EQ(batch.conversations.size(), 3u);
    EXPECT_EQ(findConversation(batch, "chatgpt:twice")->title, "First copy");
    EXPECT_EQ(textsOf(messagesOf(batch, "chatgpt:twice")), std::vector<std::string>{"one"});
    std::vector<std::int64_t> ordinals;
    for (const auto& m : messagesOf(batch, "chatgpt:gaps")) ordinals.push_back(m.ordinal);
    EXPECT_EQ(ordinals, (std::vector<std::int64_t>{0, 2}));
    const ConversationRecord* bare = findConversation(batch, "chatgpt:bare");
    EXPECT_EQ(bare->updatedAt, kFolderTime);
    EXPECT_EQ(bare->createdAt, kFolderTime);
    EXPECT_EQ(bare->confidence, 0.45);
    EXPECT_TRUE(bare->isHidden);
    EXPECT_EQ(bare->lastMessagePreview, std::nullopt);
}

// One conversation in two exports (or cache files): the copy updated last is the one imported,
// whichever file sorts first; copies updated at the same time leave the first found.
TEST_F(ChatGPTAdapterTest, TheCopyUpdatedLastWins) {
    const auto copy = [](std::string_view title, double lastTime) {
        return listConversation(
            "c", title,
            Json::array({message("user", "Start", 1700000000), message("assistant", "Reply", lastTime)}));
    };
    const auto mappingCopy = [](std::string_view title, double time) {
        return Json{{"id", "m"},
                    {"title", title},
                    {"mapping", {{"n1", {{"message", message("user", "Mapped", time)}}}}}};
    };
    cacheFile("export-2024.json",
              Json::array({copy("Older", 1700000100), mappingCopy("Mapped newer", 1700000900)}).dump());
    cacheFile("export-2025.json",
              Json::array({copy("Newer", 1700000500), mappingCopy("Mapped older", 1700000800)}).dump());
    cacheFile("export-2026.json", Json::array({copy("Same time, later", 1700000500)}).dump());
    const auto batch = importAtFolderTime();
    EXPECT_EQ(batch.conversations.size(), 2u);
    EXPECT_EQ(findConversation(batch, "chatgpt:c")->title, "Newer");
    EXPECT_EQ(findConversation(batch, "chatgpt:c")->updatedAt, 1700000500);
    EXPECT_EQ(findConversation(batch, "chatgpt:m")->title, "Mapped newer");
    EXPECT_EQ(messagesOf(batch, "chatgpt:c").size(), 2u);
}

TEST_F(ChatGPTAdapterTest, AMappingIsOrderedByTimeThenID) {
    const Json mapping{
        {"n3", {{"message", {{"id", "b"}, {"content", "second at 10"}, {"create_time", 1700000010}}}}},
        {"n1", {{"message", {{"id", "a"}, {"content", "first at 10"}, {"create_time", 1700000010}}}}},
        {"n2",
         {{"create_time", 1700000005}, {"message", {{"content", "node time 5"}, {"role", "assistant"}}}}},
        {"n4",
         {{"message", {{"content", "no time"}, {"author", {{"role", "critic"}}}, {"role", "assistant"}}}}},
        {"n5",
         {{"message",
           {{"content", "capital"}, {"author", {{"role", "User"}}}, {"create_time", 1700000020}}}}},
        {"n6", {{"parent", "n1"}}},
    };
    const Json undated{{"n1", {{"message", {{"content", "undated"}}}}}};
    cacheFile(
        "c.json",
        Json::array({Json{{"id", "tree"}, {"title", "Tree"}, {"mapping", mapping}, {"current_node", "n5"}},
                     Json{{"id", "undated"}, {"title", "Undated"}, {"mapping", undated}}})
            .dump());
    const auto batch = importAtFolderTime();
    const auto messages = messagesOf(batch, "chatgpt:tree");
    EXPECT_EQ(textsOf(messages),
              (std::vector<std::string>{"node time 5", "no time", "first at 10", "second at 10", "capital"}));
    EXPECT_EQ(messages[0].sourceMessageID, "n2");
    EXPECT_EQ(messages[1].createdAt, 1700000005) << "without a time of its own, the conversation's start";
    EXPECT_EQ(rolesOf(messages),
              (std::vector<ConversationRole>{ConversationRole::assistant, ConversationRole::assistant,
                                             ConversationRole::unknown, ConversationRole::unknown,
                                             ConversationRole::unknown}));
    EXPECT_EQ(messages[0].rawJSON, std::nullopt);
    EXPECT_EQ(findConversation(batch, "chatgpt:tree")->rawMetadataJSON,
              R"({"currentNode":"n5","source":"chatgpt-cache"})");
    EXPECT_EQ(messagesOf(batch, "chatgpt:undated").at(0).createdAt, kFolderTime);
}

// A conversation as the web application keeps it: a tree whose root has no message, whose first
// node is the hidden empty system message, and whose contents name their type beside their parts.
TEST_F(ChatGPTAdapterTest, ContentIsReadAsTheWebApplicationWritesIt) {
    struct Node {
        std::string id;
        std::string role;
        Json content;
        std::optional<double> time;
        std::optional<std::string> text;  // the message's text; none when the node gives no message
    };
    const Json hidden{{"is_visually_hidden_from_conversation", true}};
    const std::vector<Node> nodes = {
        {"system", "system", {{"content_type", "text"}, {"parts", {""}}}, std::nullopt, std::nullopt},
        {"context",
         "user",
         {{"content_type", "user_editable_context"},
          {"user_profile", "I write C++."},
          {"user_instructions", ""}},
         std::nullopt,
         "I write C++."},
        {"ask",
         "user",
         {{"content_type", "text"}, {"parts", {"Please review this."}}},
         1700000000,
         "Please review this."},
        {"picture",
         "user",
         {{"content_type", "multimodal_text"},
          {"parts",
           {{{"content_type", "image_asset_pointer"},
             {"asset_pointer", "file-service://file-1"},
             {"size_bytes", 1024},
             {"width", 512},
             {"height", 512}},
            "What is in this image?"}}},
         1700000050,
         "What is in this image?"},
        {"spoken",
         "user",
         {{"content_type", "multimodal_text"},
          {"parts",
           {{{"content_type", "audio_transcription"}, {"text", "Spoken words."}, {"direction", "in"}}}}},
         1700000060,
         "Spoken words."},
        {"code",
         "assistant",
         {{"content_type", "code"}, {"language", "python"}, {"text", "print(1)"}},
         1700000100,
         "print(1)"},
        {"answer",
         "assistant",
         {{"content_type", "text"}, {"parts", {"It is a cat.", "A small one."}}},
         1700000200,
         "It is a cat.\n\nA small one."},
    };
    Json mapping{{"root", {{"id", "root"}, {"message", nullptr}, {"parent", nullptr}}}};
    for (const Node& node : nodes) {
        Json message{{"id", node.id},
                     {"author", {{"role", node.role}}},
                     {"content", node.content},
                     {"create_time", node.time ? Json(*node.time) : Json()},
                     {"metadata", node.time ? Json::object() : hidden}};
        mapping[node.id] = {{"id", node.id}, {"message", message}};
    }
    cacheFile("c.json", Json{{"id", "real"},
                             {"title", "A real one"},
                             {"create_time", 1699999990},
                             {"update_time", 1700000200},
                             {"mapping", mapping}}
                            .dump());
    const auto batch = importAtFolderTime();

    const auto messages = messagesOf(batch, "chatgpt:real");
    for (const Node& node : nodes) {
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const MessageRecord& m) { return m.sourceMessageID == node.id; });
        if (!node.text) {
            EXPECT_EQ(found, messages.end()) << node.id << " gives no message";
            continue;
        }
        ASSERT_NE(found, messages.end()) << node.id;
        EXPECT_EQ(found->text, *node.text) << node.id;
    }
    for (const MessageRecord& message : messages)
        EXPECT_FALSE(message.text.starts_with("text\n")) << message.sourceMessageID.value_or("");
    const ConversationRecord* conversation = findConversation(batch, "chatgpt:real");
    EXPECT_EQ(conversation->lastMessagePreview, "It is a cat.\n\nA small one.");
    EXPECT_EQ(conversation->updatedAt, 1700000200) << "not the cache folder's date";
    EXPECT_EQ(conversation->createdAt, 1699999990) << "a message without a time has the conversation's";
    EXPECT_EQ(messages.front().sourceMessageID, "context");
}

// A conversation that searched the web, with the person's custom instructions before it, as an
// export holds it; as the web application may cache it, its start written as ISO text (no date
// value, so its hidden context has no date to go by); and as a flat list of its messages.
TEST_F(ChatGPTAdapterTest, AnExportedConversationShowsOnlyItsDialogueAsWords) {
    const Json exported = Json::parse(AdapterSupport::loadDataFile(std::filesystem::path(TOLVA_FIXTURES_DIR) /
                                                                   "chatgpt" / "conversations.json")
                                          .value_or(""))
                              .at(0);
    Json cached = exported;
    cached["id"] = "cached";
    cached["create_time"] = "2024-05-29T16:26:40.250000Z";
    Json listed = exported;
    listed["id"] = "listed";
    listed.erase("mapping");
    listed["messages"] = Json::array();
    for (const char* node : {"sys-1", "ctx-2", "ask-3", "call-4", "result-5", "reply-6"})
        listed["messages"].push_back(exported["mapping"][node]["message"]);
    cacheFile("conversations.json", Json::array({exported, cached, listed}).dump());
    const auto batch = importAtFolderTime();

    struct Expected {
        std::string id;
        ConversationRole role;
        std::optional<std::string> kind;
        std::string text;  // the whole text, or for the hidden context a part of it
    };
    const std::string reply = "Tomorrow will be sunny in Lisbon, around 24 \u00b0C.\n\nTake sunglasses.";
    const std::vector<Expected> expected = {
        {"ctx-2", ConversationRole::system, "setup", "The user provided the following information"},
        {"ask-3", ConversationRole::user, std::nullopt, "What's the weather in Lisbon tomorrow?"},
        {"call-4", ConversationRole::assistant, "tool_call", "search(\"weather in Lisbon tomorrow\")"},
        {"result-5", ConversationRole::tool, "tool_result", "Lisbon forecast: sunny, 24 \u00b0C."},
        {"reply-6", ConversationRole::assistant, std::nullopt, reply},
    };
    for (const std::string& id : {"chatgpt:" + exported["id"].get<std::string>(),
                                  std::string("chatgpt:cached"), std::string("chatgpt:listed")}) {
        SCOPED_TRACE(id);
        const auto messages = messagesOf(batch, id);
        ASSERT_EQ(messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].id);
            EXPECT_EQ(messages[i].sourceMessageID, expected[i].id);
            EXPECT_EQ(messages[i].role, expected[i].role);
            EXPECT_EQ(activityKind(messages[i]), expected[i].kind);
            if (expected[i].kind == "setup") {
                EXPECT_NE(messages[i].text.find(expected[i].text), std::string::npos) << messages[i].text;
            } else {
                EXPECT_EQ(messages[i].text, expected[i].text);
            }
        }
        EXPECT_EQ(findConversation(batch, id)->lastMessagePreview, reply);
        EXPECT_EQ(testing::drawnFacts(batch, id).models, std::vector<std::string>{"gpt-4o"});
    }
}

// ChatGPT's private-use markers: a reference (U+E200 … U+E201) goes whole, with the space before it
// when its sentence has ended; any other marker character goes alone, the words around it staying.
TEST_F(ChatGPTAdapterTest, ReferenceMarkersAreTakenOutOfTheText) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;  // none: the message has no text left
    };
    const std::vector<Case> cases = {
        {"Sunny. \ue200cite\ue202turn0search1\ue201 Warm.", "Sunny. Warm."},
        {"Sunny \ue200cite\ue202turn0search1\ue202turn0news2\ue201.", "Sunny."},
        {"One\ue200cite\ue202turn0search0\ue201\ue200filecite\ue202turn0file1\ue201 two", "One two"},
        {"\ue203A supported passage\ue204 stays.", "A supported passage stays."},
        {"Stray\ue202 separator\ue201 and close", "Stray separator and close"},
        {"Unclosed \ue200cite\nnext line", "Unclosed cite\nnext line"},
        {"Reopened \ue200a \ue200cite\ue202turn1search2\ue201 end", "Reopened a end"},
        {"\ue200cite\ue202turn0search0\ue201", std::nullopt},
        {"Other private use \ue0a0 \ue1ff \ue207 kept", "Other private use \ue0a0 \ue1ff \ue207 kept"},
    };
    Json messages = Json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Json m = message("assistant", cases[i].text, 1700000000 + static_cast<double>(i));
        m["id"] = "case-" + std::to_string(i);
        messages.push_back(std::move(m));
    }
    cacheFile("c.json", listConversation("marked", "Marked", messages).dump());
    const auto batch = importAtFolderTime();
    const auto read = messagesOf(batch, "chatgpt:marked");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto found = std::find_if(read.begin(), read.end(), [&](const MessageRecord& m) {
            return m.sourceMessageID == "case-" + std::to_string(i);
        });
        const std::optional<std::string> text =
            found == read.end() ? std::nullopt : std::optional<std::string>(found->text);
        EXPECT_EQ(text, cases[i].expected) << cases[i].text;
    }
}

TEST_F(ChatGPTAdapterTest, ObjectsInJSONLinesAndInsideLevelDBFiles) {
    cacheFile(
        "lines.jsonl",
        jsonLines({listConversation("l1", "Line one", Json::array({message("user", "x", 1700000005)})),
                   Json{{"not", "a conversation"}}, listConversation("l2", "Line two", Json::array())}) +
            "broken {\n");
    const Json embedded =
        listConversation("ldb", "From LevelDB", Json::array({message("user", "y", 1700000007)}));
    cacheFile("000005.ldb",
              std::string("\x00\x01\xfe", 3) + "value" + embedded.dump() + std::string("\x02\x00", 2));
    const Json inBlob =
        listConversation("blob", "From a blob file", Json::array({message("user", "z", 1700000009)}));
    home.write(
        "Library/Application Support/com.openai.chat/IndexedDB/https_chatgpt.com_0.indexeddb.blob/1/00/4",
        inBlob.dump());
    const auto batch = importAtFolderTime();
    EXPECT_EQ(conversationIDs(batch),
              (std::vector<std::string>{"chatgpt:l2", "chatgpt:blob", "chatgpt:ldb", "chatgpt:l1"}))
        << "without messages or times, l2 is dated by its folder";
    EXPECT_EQ(batch.rawBlobs.at(0).content, AdapterSupport::jsonString(inBlob))
        << "the blob folder sorts first";
}

TEST_F(ChatGPTAdapterTest, TheRecoveredBlobIsCutTo40000Characters) {
    const Json big = listConversation("big", "Big", Json::array({message("user", std::string(50000, 'w'))}));
    cacheFile("c.json", big.dump());
    const auto batch = importAtFolderTime();
    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].content, AdapterSupport::jsonString(big)->substr(0, 40000));
}

TEST_F(ChatGPTAdapterTest, NoReadableFileGivesTheWarning) {
    cacheFile("000003.log", std::string("\x00\x01", 2));
    const auto batch = importAtFolderTime();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.rawBlobs.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "chatgpt-empty-" + batch.installation.id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(batch.diagnostics[0].message,
              "No ChatGPT conversations were recovered from " + batch.installation.rootPath + ".");
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "chatgpt-cache");
}

TEST_F(ChatGPTAdapterTest, DesktopFoldersAreRecoveredFileByFile) {
    desktopFile("conversations-abc/01_question_user.txt", "  What is   a parser?\r\n\r\n", 1700000000);
    desktopFile("conversations-abc/02_answer.md", "A program that reads text.", 1700000100);
    desktopFile("conversations-abc/response_to_user.txt", "Same time as the answer.", 1700000100);
    desktopFile("conversations-abc/.hidden", "never read", 1700000000);
    desktopFile("conversations-abc/blank.txt", " \n\t\n", 1700000000);
    desktopFile("conversations-abc/conversations-def/note.jsonl", "no objects here", 1700000200);
    desktopFile(
        "conversations-json/c.json",
        listConversation("json-id", "From desktop JSON", Json::array({message("user", "j", 3)})).dump(),
        1700000000);
    std::filesystem::create_directories(home.path(std::string(kOrigin) + "conversations-empty"));
    const auto batch = importAtFolderTime();

    const ConversationRecord* abc = findConversation(batch, "chatgpt:abc");
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->sourceConversationID, "abc");
    EXPECT_EQ(abc->title, "What is a parser?");
    EXPECT_EQ(abc->subtitle, "Recovered from ChatGPT desktop files");
    EXPECT_EQ(abc->confidence, 0.38);
    EXPECT_EQ(abc->createdAt, 1700000000);
    EXPECT_EQ(abc->updatedAt, 1700000200);
    EXPECT_EQ(abc->rawMetadataJSON, R"({"fileCount":5,"source":"chatgpt-desktop-fallback"})");
    const auto messages = messagesOf(batch, "chatgpt:abc");
    EXPECT_EQ(textsOf(messages), (std::vector<std::string>{"What is a parser?", "A program that reads text.",
                                                           "Same time as the answer.", "no objects here"}));
    EXPECT_EQ(rolesOf(messages),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant,
                                             ConversationRole::user, ConversationRole::unknown}));
    EXPECT_EQ(messages[0].sourceMessageID, "01_question_user.txt");
    EXPECT_EQ(messages[0].stableID, "chatgpt:chatgpt:abc:message:0");
    EXPECT_EQ(
        messages[0].metadataJSON,
        AdapterSupport::jsonString(Json{
            {"path", home.path(std::string(kOrigin) + "conversations-abc/01_question_user.txt").string()},
            {"source", "chatgpt-desktop-file"}}));
    EXPECT_NE(findConversation(batch, "chatgpt:def"), nullptr) << "a nested folder is recovered on its own";
    EXPECT_NE(findConversation(batch, "chatgpt:json-id"), nullptr);
    EXPECT_EQ(findConversation(batch, "chatgpt:json"), nullptr) << "a folder of JSON alone gives no fallback";

    std::vector<std::string> blobIDs;
    for (const auto& blob : batch.rawBlobs) blobIDs.push_back(blob.id);
    const std::string id = batch.installation.id;
    EXPECT_EQ(blobIDs,
              (std::vector<std::string>{id + ":desktop:conversations-abc", id + ":desktop:conversations-def",
                                        id + ":desktop:conversations-json", id + ":chatgpt-recovered"}));
    EXPECT_EQ(batch.rawBlobs[0].content,
              "01_question_user.txt\n02_answer.md\nblank.txt\nnote.jsonl\nresponse_to_user.txt");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "desktop-files");
}

TEST_F(ChatGPTAdapterTest, JSONFoundAnywhereReplacesTheDesktopFallback) {
    desktopFile("conversations-abc/prompt.txt", "Plain text.", 1700000000);
    cacheFile("000003.ldb",
              listConversation("abc", "Cached", Json::array({message("user", "cached", 4)})).dump());
    const auto batch = importAtFolderTime();
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>{"chatgpt:abc"});
    EXPECT_EQ(batch.conversations[0].title, "Cached");
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>{"cached"});
    EXPECT_EQ(batch.rawBlobs.size(), 2u) << "the folder's listing stays";
}

// The library would merge two fallbacks of one id line by line: the first folder's is kept whole.
TEST_F(ChatGPTAdapterTest, OneFallbackPerConversationID) {
    desktopFile("a/conversations-dup/prompt.txt", "From the first folder.", 1700000000);
    desktopFile("b/conversations-dup/prompt.txt", "From the second folder, longer.", 1700000000);
    desktopFile("b/conversations-dup/answer.txt", "And an answer.", 1700000000);
    const auto batch = importAtFolderTime();
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>{"chatgpt:dup"});
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>{"From the first folder."});
    EXPECT_EQ(batch.rawBlobs.size(), 2u) << "both folders' listings";
}

TEST_F(ChatGPTAdapterTest, AnUnchangedStoreIsNotReadAgain) {
    cacheFile("c.json", listConversation("abc", "Kept", Json::array({message("user", "k", 4)})).dump());
    desktopFile("conversations-x/user.txt", "Plain.", 1700000000);
    const auto first = importAtFolderTime();
    ASSERT_EQ(first.conversations.size(), 2u);
    const auto again = importAtFolderTime(first.cursor);
    EXPECT_TRUE(again.conversations.empty());
    EXPECT_EQ(again.retainedConversationIDs, (std::set<std::string>{"chatgpt:abc", "chatgpt:x"}));
    EXPECT_EQ(again.rawBlobs, first.rawBlobs);
    EXPECT_EQ(again.diagnostics[0].id, first.diagnostics[0].id);

    desktopFile("conversations-x/user.txt", "Edited.", 1700000500);
    const auto changed = importAtFolderTime(again.cursor);
    EXPECT_TRUE(changed.retainedConversationIDs.empty());
    EXPECT_EQ(changed.conversations.size(), 2u);
}

TEST_F(ChatGPTAdapterTest, HostileFilesNeitherStopNorHangTheImport) {
    cacheFile("000001.log", "");
    ASSERT_EQ(::mkfifo(home.path(std::string(kOrigin) + "000002.log").c_str(), 0600), 0);
    cacheFile("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    cacheFile("open.ldb", std::string(1 << 20, '{'));
    cacheFile("deep.ldb", std::string(100000, '{') + std::string(100000, '}'));
    cacheFile("bad.jsonl", "\xff\xfe\n{\"id\":\"latin\",\"title\":\"caf\xe9\",\"messages\":[]}\n" +
                               std::string(1000, '\n'));
    cacheFile("ok.json", listConversation("ok", "Still read", Json::array()).dump());
    // A FIFO among the cache files is never waited on; it stands for a file that cannot be read.
    EXPECT_THROW(importAtFolderTime(), Error);
    std::filesystem::remove(home.path(std::string(kOrigin) + "000002.log"));
    const auto batch = importAtFolderTime();
    EXPECT_EQ(conversationIDs(batch), (std::vector<std::string>{"chatgpt:latin", "chatgpt:ok"}));
    EXPECT_EQ(findConversation(batch, "chatgpt:latin")->title, "caf\u00e9")
        << "text that is not UTF-8 is read as ISO Latin-1";
}

}  // namespace
}  // namespace tolva
