#include <gtest/gtest.h>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/FactExtraction.h"
#include "SourceAdapters/Cursor/CursorTranscript.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace CursorTranscript;

constexpr const char* kInstallation = "cursor:/root";

Json cursorUserLine(Json content) {
    return Json{{"role", "user"}, {"message", {{"content", std::move(content)}}}};
}

class CursorTranscriptTest : public ::testing::Test {
protected:
    // A transcript file of the given lines in the project folder "Users-me-app", modified at 5000.
    fs::path write(const std::string& id, const std::string& text) const {
        return home.write(".cursor/projects/Users-me-app/agent-transcripts/" + id + "/" + id + ".jsonl", text,
                          5000);
    }
    std::optional<Transcript> convert(const std::string& id, const std::vector<Json>& lines) const {
        return projectTranscript(write(id, testing::jsonLines(lines)), kInstallation, maps);
    }
    std::optional<std::string> kindOf(const MessageRecord& message) const {
        if (!message.metadataJSON) return std::nullopt;
        return jsonString(*parseJsonDocument(*message.metadataJSON), "tolva_internal_activity_kind");
    }

    testing::AdapterHome home;
    Maps maps;
};

TEST_F(CursorTranscriptTest, ItemsBecomeMessagesWithRolesKindsAndSourceIDs) {
    const Json toolUse{{"type", "tool_use"},
                       {"name", "grep"},
                       {"input", {{"pattern", "needle"}, {"limit", 20}, {"other", "x"}, {"description", 7}}}};
    const auto transcript = convert(
        "t1",
        {cursorUserLine("<user_query>\nFix the build\n</user_query>"),
         Json{{"id", "m1"},
              {"message",
               {{"role", "assistant"},
                {"content", Json::array({{{"type", "text"}, {"text", "Let me look"}}, toolUse})}}}},
         Json{{"id", "m2"}, {"role", "assistant"}, {"content", "Plain answer"}},
         Json{{"role", "user"},
              {"message", {{"content", Json::array({{{"type", "tool_result"}, {"content", "3 matches"}}})}}}},
         Json{{"role", "assistant"},
              {"message",
               {{"content", Json::array({{{"type", "thinking"}, {"thinking", ""}},
                                         {{"type", "thinking"}, {"thinking", "Hmm"}}})}}}},
         Json{{"role", "human"}, {"text", "Thanks"}}});
    ASSERT_TRUE(transcript);
    const auto& messages = transcript->messages;
    ASSERT_EQ(messages.size(), 7u);
    // Message texts are not cleaned; ordinals run on across lines without gaps.
    EXPECT_EQ(messages[0].text, "<user_query>\nFix the build\n</user_query>");
    EXPECT_EQ(messages[0].role, ConversationRole::user);
    EXPECT_EQ(messages[1].text, "Let me look");
    EXPECT_EQ(messages[1].role, ConversationRole::assistant);
    EXPECT_EQ(messages[1].sourceMessageID, "m1:0");
    EXPECT_EQ(kindOf(messages[1]), "agent_planning");
    EXPECT_EQ(messages[2].text, "grep\nPattern: needle\nLimit: 20");
    EXPECT_EQ(messages[2].role, ConversationRole::tool);
    EXPECT_EQ(messages[2].sourceMessageID, "m1:1");
    EXPECT_EQ(kindOf(messages[2]), "tool_call");
    EXPECT_EQ(messages[3].sourceMessageID, "m2");
    EXPECT_EQ(messages[3].metadataJSON, std::nullopt);
    EXPECT_EQ(messages[4].role, ConversationRole::tool);
    EXPECT_EQ(messages[4].text, "3 matches");
    EXPECT_EQ(kindOf(messages[4]), "tool_result");
    EXPECT_EQ(messages[5].text, "Hmm");
    EXPECT_EQ(kindOf(messages[5]), "reasoning");
    EXPECT_EQ(messages[6].role, ConversationRole::user);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].ordinal, static_cast<std::int64_t>(i));
        EXPECT_EQ(messages[i].stableID, "cursor:cursor:t1:message:" + std::to_string(i));
    }
    // The raw JSON of a message keeps only its own item.
    const auto raw = parseJsonDocument(*messages[2].rawJSON);
    EXPECT_EQ((*raw)["message"]["content"], Json::array({toolUse}));

    const ConversationRecord& conversation = transcript->conversation;
    EXPECT_EQ(conversation.title, "Fix the build");
    EXPECT_EQ(conversation.stableID, "cursor:t1");
    EXPECT_EQ(conversation.subtitle, "Recovered from Cursor local transcript");
    EXPECT_EQ(conversation.messageCount, 7);
    EXPECT_EQ(conversation.lastMessagePreview, "Thanks");
    EXPECT_DOUBLE_EQ(conversation.confidence, 0.98);
    EXPECT_EQ(transcript->blob.id, "cursor:t1:cursor-transcript");
    EXPECT_EQ(transcript->blob.blobType, "cursor-jsonl");
}

// Each item's raw JSON is its line with the content reduced to that item, written with sorted keys
// wherever the content lies (in the message body, added to a body that had none, or on the line).
TEST_F(CursorTranscriptTest, TheRawJSONOfEachItemIsItsLineWithThatItemAlone) {
    const Json items = Json::array({{{"type", "text"}, {"text", "a/b \u00e9"}},
                                    {{"type", "tool_use"}, {"name", "grep"}, {"input", {{"pattern", "x"}}}}});
    const std::vector<Json> lines = {
        {{"id", "m"}, {"message", {{"role", "assistant"}, {"content", items}, {"zz", 1}}}, {"aa", 2.5}},
        {{"role", "user"}, {"message", {{"role", "user"}, {"zz", nullptr}}}, {"content", items}},
        {{"role", "user"}, {"message", {{"a", 1}}}, {"text", items}, {"z", Json::array()}},
        {{"role", "user"}, {"content", items}, {"\u00e9", "after"}, {"A", "before"}},
        {{"role", "user"}, {"text", "plain"}, {"zzz", {{"nested", {{"content", 1}}}}}},
    };
    for (const Json& line : lines) {
        SCOPED_TRACE(line.dump());
        const Json* body = line.contains("message") ? &line["message"] : nullptr;
        const auto messages = importedMessages(line, "cursor:t", 0, 1);
        const Json* content = body && body->contains("content") ? &(*body)["content"]
                              : line.contains("content")        ? &line["content"]
                                                                : &line["text"];
        const Json list =
            content->is_array() ? *content : Json::array({{{"type", "text"}, {"text", *content}}});
        ASSERT_EQ(messages.size(), list.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            Json expected = line;
            if (body) {
                expected["message"]["content"] = Json::array({list[i]});
            } else {
                expected["content"] = Json::array({list[i]});
            }
            EXPECT_EQ(messages[i].rawJSON, AdapterSupport::jsonString(expected));
        }
    }
}

// Items are let go of as their messages are made; one that makes no message still belongs to the
// line that the others' raw JSON repeats, where the items stand under "text".
TEST_F(CursorTranscriptTest, AnItemWithoutTextStaysInTheRawJSONOfTheOthers) {
    const Json items =
        Json::array({{{"type", "text"}, {"text", "  "}}, {{"type", "text"}, {"text", "kept"}}});
    for (const Json& line : {Json{{"role", "user"}, {"text", items}},
                             Json{{"role", "user"}, {"message", {{"role", "user"}}}, {"text", items}}}) {
        SCOPED_TRACE(line.dump());
        const auto messages = importedMessages(line, "cursor:t", 0, 1);
        ASSERT_EQ(messages.size(), 1u);
        Json expected = line;
        (line.contains("message") ? expected["message"]["content"] : expected["content"]) =
            Json::array({items[1]});
        EXPECT_EQ(messages[0].rawJSON, AdapterSupport::jsonString(expected));
    }
}

TEST_F(CursorTranscriptTest, TitlesComeFromTheProjectNameOrTheFirstCleanedPrompt) {
    EXPECT_EQ(
        cleanedTranscriptTitleCandidate("<image_files>\n/tmp/a.png\n</image_files>\n[Image] Describe this"),
        "Describe this");
    EXPECT_EQ(cleanedTranscriptTitleCandidate("<user_query>  </user_query> rest"),
              "<user_query>  </user_query> rest");
    // Every marker the text holds is taken out, and only those: none is made of what is left.
    std::string markers;
    for (int i = 0; i < 1000; ++i) markers += "[Image]";
    EXPECT_EQ(cleanedTranscriptTitleCandidate(markers + " Compare [Ima[Image]ge] " + markers),
              "Compare [Image]");
    const std::string longPrompt(150, 'a');
    EXPECT_EQ(convert("long", {cursorUserLine(longPrompt)})->conversation.title, std::string(100, 'a'));
    EXPECT_EQ(convert("tool", {Json{{"role", "assistant"},
                                    {"content", Json::array({{{"type", "tool_use"}, {"name", "ls"}}})}}})
                  ->conversation.title,
              "ls");

    // A project record with a blank name leaves the title to the prompt; a named one gives it.
    maps.localProjectMembership = {{"named", "p1"}, {"blank", "p2"}};
    maps.localProjectsByID = {{"p1", Json{{"id", "p1"}, {"name", "  Release work "}}},
                              {"p2", Json{{"id", "p2"}, {"name", " "}, {"archived", true}}}};
    EXPECT_EQ(convert("named", {cursorUserLine("Ship it")})->conversation.title, "Release work");
    const auto blank = convert("blank", {cursorUserLine("Ship it")});
    EXPECT_EQ(blank->conversation.title, "Ship it");
    EXPECT_TRUE(blank->conversation.isHidden);
    EXPECT_EQ(blank->conversation.subtitle, "Recovered from Cursor transcript");
}

TEST_F(CursorTranscriptTest, DatesFollowTheLinesThatMakeMessages) {
    const auto transcript = convert(
        "dated", {Json{{"role", "user"}, {"content", "a"}, {"timestamp", "soon"}, {"createdAt", 1000}},
                  Json{{"role", "user"}, {"content", "b"}, {"createdAt", 1700000000000.0}},
                  Json{{"role", "user"}, {"content", "c"}, {"timestamp", 1600000000}},
                  Json{{"role", "user"}, {"content", " "}, {"timestamp", 1500000000}}});
    ASSERT_TRUE(transcript);
    // The first present key decides, even when it cannot be read.
    EXPECT_DOUBLE_EQ(transcript->messages[0].createdAt, 5000);
    EXPECT_DOUBLE_EQ(transcript->messages[1].createdAt, 1700000000);
    EXPECT_DOUBLE_EQ(transcript->conversation.updatedAt, 1700000000);
    // A line without messages moves no date.
    EXPECT_DOUBLE_EQ(transcript->conversation.createdAt, 1600000000);
}

TEST_F(CursorTranscriptTest, MembershipWithoutALiveProjectKeepsTheProjectIDAndThePathOfTheFolder) {
    maps.localProjectMembership = {{"t9", "gone"}};
    maps.workspacePathsByTranscriptDirectory = {{transcriptDirectoryName("/Users/me/app"), "/Users/me/app"}};
    const auto transcript = convert("t9", {cursorUserLine("Hello")});
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->conversation.stableID, "cursor:gone");
    EXPECT_EQ(transcript->conversation.sourceConversationID, "gone");
    EXPECT_EQ(transcript->conversation.subtitle, "Recovered from Cursor local transcript");
    EXPECT_FALSE(transcript->conversation.isHidden);
    EXPECT_EQ(transcript->conversation.projectPath, "/Users/me/app");
    EXPECT_EQ(parseJsonDocument(*transcript->conversation.rawMetadataJSON),
              (Json{{"mappedProjectID", "gone"},
                    {"transcriptConversationID", "t9"},
                    {"transcriptProjectDirectory", "Users-me-app"}}));
    EXPECT_EQ(transcriptDirectoryName("/Users/me/src/app/"), "Users-me-src-app");
}

// The facts of a conversation from its records, or from the blob lines observed while it was read.
std::vector<AnalyticsFact> factsOf(const ConversationRecord& conversation,
                                   const std::vector<MessageRecord>& messages, const RawSourceBlob* blob,
                                   FactObservations* blobLines) {
    const auto addresses = FactExtraction::recordAddresses(messages);
    if (!blobLines) return AnalyticsFactExtractor::extractFacts(conversation, addresses, {blob});
    FactObservations observed;
    AnalyticsFactExtractor::observeMessages(addresses, 0, observed);
    blobLines->absorb(std::move(observed));
    return AnalyticsFactExtractor::extractFacts(conversation, std::vector<const RawSourceBlob*>{},
                                                std::move(*blobLines));
}

// Read in pieces, every line taken item by item where it can be, a transcript gives the messages,
// conversation and facts of its whole reading, whatever the shape of its lines (the last one
// without a line end): items that must be
// read whole (kept in each message's JSON, given twice, a prompt or an invocation around them) are.
TEST_F(CursorTranscriptTest, ReadingInPiecesGivesWhatAWholeReadingGives) {
    const Json toolUse{{"type", "tool_use"}, {"name", "grep"}, {"input", {{"pattern", "needle"}}}};
    const Json mixed = Json::array({"plain /review text", Json{{"type", "text"}, {"text", "a"}}, toolUse,
                                    Json{{"type", "tool_result"}, {"content", "3 matches"}},
                                    Json{{"type", "thinking"}, {"thinking", "hm"}}, 7, nullptr,
                                    Json{{"type", "text"}, {"text", "  "}}});
    const Json texts =
        Json::array({Json{{"type", "text"}, {"text", "x"}}, Json{{"type", "text"}, {"text", "y"}}});
    const std::vector<std::pair<std::string, std::string>> shapes = {
        {"text content", R"({"role":"user","content":"  <user_query>Hello</user_query> "})"},
        {"object content", R"({"role":"assistant","content":{"type":"text","text":"Obj"}})"},
        {"items in the message", Json{{"id", "m1"},
                                      {"timestamp", "2025-01-02T03:04:05Z"},
                                      {"message",
                                       {{"role", "assistant"},
                                        {"model", "claude-sonnet-4"},
                                        {"usage", {{"input_tokens", 12}}},
                                        {"content", mixed}}}}
                                     .dump()},
        {"items in the line", Json{{"id", "m2"}, {"role", "assistant"}, {"content", texts}}.dump()},
        {"items under text", Json{{"role", "user"}, {"text", texts}}.dump()},
        {"line items beside a message", Json{{"message", {{"role", "user"}}}, {"content", texts}}.dump()},
        {"items in both places", Json{{"message", {{"content", texts}}}, {"content", mixed}}.dump()},
        {"a message given twice",
         R"({"message":{"content":[{"type":"text","text":"first"}]},"message":{"content":["second","third"]}})"},
        {"content given twice", R"({"id":"d","content":["one","two"],"content":["three","four"]})"},
        {"a prompt beside", Json{{"system", "You are terse"}, {"message", {{"content", texts}}}}.dump()},
        {"an invocation around",
         Json{{"name", "run"}, {"input", {{"command", "/deploy now"}}}, {"message", {{"content", mixed}}}}
             .dump()},
        {"no items", R"({"id":"e","message":{"content":[]}})"},
        {"numbers that read back otherwise",
         R"({"model":"gpt-5","usage":{"input_tokens":40.0,"output_tokens":2.5},"content":"Sized"})"},
        {"a tool in an object content",
         R"({"role":"assistant","model":"o3","content":{"type":"tool_use","name":"mcp__fs__read","input":{"path":"/a"}}})"},
        {"not an object", R"([{"role":"user","content":"array line"}])"},
    };
    for (const auto& [name, shape] : shapes) {
        SCOPED_TRACE(name);
        const std::string text =
            shape + "\n" + R"({"id":"last","role":"user","content":["closing","words"]})";
        const fs::path file = write("t", text);
        const auto whole = projectTranscript(file, text, kInstallation, maps);
        ASSERT_TRUE(whole);

        std::vector<MessageRecord> pieces;
        FactObservations blobLines;
        const PieceReading reading{[&](std::vector<MessageRecord> piece) {
                                       EXPECT_FALSE(piece.empty());
                                       pieces.insert(pieces.end(), piece.begin(), piece.end());
                                   },
                                   false, &blobLines, 0};
        const auto read = projectTranscript(file, text, kInstallation, maps, reading);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->messages.empty());
        EXPECT_EQ(pieces, whole->messages);
        EXPECT_FALSE(read->conversation.lastMessagePreview);
        ConversationRecord expected = whole->conversation;
        expected.lastMessagePreview.reset();
        EXPECT_EQ(read->conversation, expected);
        EXPECT_EQ(read->blob, whole->blob);
        EXPECT_EQ(factsOf(whole->conversation, pieces, nullptr, &blobLines),
                  factsOf(whole->conversation, whole->messages, &whole->blob, nullptr));

        // The contents taken ahead (or the messages only counted) are let go of once the last line
        // is read: the same messages, conversation and facts, the blob without its content.
        for (const bool counted : {false, true}) {
            std::vector<MessageRecord> released;
            FactObservations releasedLines;
            std::string shown;
            PieceReading releasing;
            releasing.messages = [&](std::vector<MessageRecord> piece) {
                released.insert(released.end(), piece.begin(), piece.end());
            };
            releasing.blobObservations = &releasedLines;
            releasing.onlyCounted = counted;
            if (!counted) {
                releasing.contentsAhead = [&](const std::string& blobID, std::string_view contents) {
                    EXPECT_EQ(blobID, whole->blob.id);
                    shown = contents;
                    return true;
                };
            }
            const auto releasedRead = projectTranscript(file, text, kInstallation, maps, releasing);
            ASSERT_TRUE(releasedRead);
            EXPECT_EQ(shown, counted ? "" : text);
            EXPECT_EQ(releasedRead->conversation, expected);
            RawSourceBlob emptied = whole->blob;
            emptied.content.clear();
            EXPECT_EQ(releasedRead->blob, emptied);
            std::vector<MessageRecord> expectedMessages = whole->messages;
            for (MessageRecord& message : expectedMessages) {
                if (counted) message.rawJSON.reset();
            }
            EXPECT_EQ(released, expectedMessages);
            if (!counted) {
                EXPECT_EQ(factsOf(whole->conversation, released, nullptr, &releasedLines),
                          factsOf(whole->conversation, whole->messages, &whole->blob, nullptr));
            }
        }

        // The messages' JSON observed by the reader, from the lines it parsed where they stand for
        // it, whether the lines are read whole or item by item.
        for (const std::size_t itemByItemFrom : {std::size_t{0}, std::size_t{1} << 20}) {
            std::vector<MessageRecord> observedPieces;
            FactObservations lines, messagesObserved;
            PieceReading observing{nullptr, false, &lines, itemByItemFrom};
            observing.observedMessages = [&](std::vector<MessageRecord> piece, std::size_t firstIndex,
                                             FactObservations observed) {
                EXPECT_EQ(firstIndex, observedPieces.size());
                observedPieces.insert(observedPieces.end(), piece.begin(), piece.end());
                messagesObserved.absorb(std::move(observed));
            };
            ASSERT_TRUE(projectTranscript(file, text, kInstallation, maps, observing));
            EXPECT_EQ(observedPieces, whole->messages);
            messagesObserved.addMessages(FactExtraction::recordAddresses(observedPieces));
            lines.absorb(std::move(messagesObserved));
            EXPECT_EQ(AnalyticsFactExtractor::extractFacts(
                          whole->conversation, std::vector<const RawSourceBlob*>{}, std::move(lines)),
                      factsOf(whole->conversation, whole->messages, &whole->blob, nullptr));
        }
    }
}

// A last line long enough to be read by its outline first lets go of the contents too.
TEST_F(CursorTranscriptTest, ALongLastLineLetsGoOfTheContentsTakenAhead) {
    const std::string prompt = std::string(100000, 'x') + " \\u00e9 [Image] done";
    const std::string text = R"({"role":"user","content":")" + prompt + "\"}\n\n";
    const fs::path file = write("t", text);
    const auto whole = projectTranscript(file, text, kInstallation, maps);
    ASSERT_TRUE(whole);
    std::vector<MessageRecord> given;
    PieceReading reading;
    reading.messages = [&](std::vector<MessageRecord> piece) { given = std::move(piece); };
    reading.contentsAhead = [](const std::string&, std::string_view) { return true; };
    const auto read = projectTranscript(file, text, kInstallation, maps, reading);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->blob.content.empty());
    EXPECT_EQ(given, whole->messages);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].text, std::string(100000, 'x') + " \u00e9 [Image] done");
}

// Pieces keep to their bounds, and a transcript read under its own id gives its messages that id.
TEST_F(CursorTranscriptTest, PiecesAreBoundedAndFollowTheIDAsked) {
    Json items = Json::array();
    for (std::size_t i = 0; i < kPieceMessages + 10; ++i) items.push_back("item " + std::to_string(i));
    maps.localProjectMembership["t"] = "p1";
    const std::string text =
        Json{{"id", "m"}, {"message", {{"role", "user"}, {"content", items}}}}.dump() + "\n";
    std::vector<std::size_t> sizes;
    std::vector<MessageRecord> last;
    const PieceReading reading{[&](std::vector<MessageRecord> piece) {
                                   sizes.push_back(piece.size());
                                   last = std::move(piece);
                               },
                               true};
    const auto read = projectTranscript(write("t", text), text, kInstallation, maps, reading);
    ASSERT_TRUE(read);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kPieceMessages, 10}));
    EXPECT_EQ(read->conversation.stableID, "cursor:t");
    EXPECT_EQ(read->conversation.messageCount, static_cast<std::int64_t>(kPieceMessages + 10));
    EXPECT_EQ(last.back().conversationID, "cursor:t");
    EXPECT_EQ(last.back().sourceMessageID, "m:" + std::to_string(kPieceMessages + 9));
    EXPECT_EQ(last.back().stableID,
              AdapterSupport::stableMessageID(SourceKind::cursor, "cursor:t",
                                              static_cast<std::int64_t>(kPieceMessages + 9)));
}

TEST_F(CursorTranscriptTest, FilesWithoutUsableLinesGiveNothing) {
    EXPECT_FALSE(projectTranscript(write("blank", "\n  \n\n"), kInstallation, maps));
    EXPECT_FALSE(projectTranscript(write("arrays", "[1,2]\n[{\"role\":\"user\"}]\n"), kInstallation, maps));
    EXPECT_FALSE(projectTranscript(
        write("empty-items", testing::jsonLines({cursorUserLine(Json::array({1, nullptr}))})), kInstallation,
        maps));
    EXPECT_FALSE(projectTranscript(write("binary", std::string("\xff\xfe\x00\x01", 4)), kInstallation, maps));
    EXPECT_FALSE(projectTranscript(home.path("nowhere.jsonl"), kInstallation, maps));
    // Deep nesting and a prompt of many unclosed tags neither crash nor hang.
    const std::string deep =
        "{\"role\":\"user\",\"content\":" + std::string(100000, '[') + std::string(100000, ']') + "}\n";
    std::string tags;
    for (int i = 0; i < 200000; ++i) tags += "<user_query>";
    const auto hostile = projectTranscript(
        write("hostile", deep + testing::jsonLines({cursorUserLine(tags)})), kInstallation, maps);
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->messages.size(), 1u);
}

}  // namespace
}  // namespace tolva
