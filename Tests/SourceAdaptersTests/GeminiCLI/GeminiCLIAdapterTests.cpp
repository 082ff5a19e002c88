#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SourceAdapters/GeminiCLI/GeminiCLIAdapter.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DrawnFacts.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::findConversation;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

constexpr double kGeminiFileTime = 1750000000;

class GeminiCLIAdapterTest : public testing::AdapterTest<GeminiCLIAdapter> {
protected:
    // A session file in a "chats" folder of one project below "tmp".
    fs::path session(std::string_view name, const Json& content) const {
        return home.write(".gemini/tmp/p1/chats/" + std::string(name), content.dump(), kGeminiFileTime);
    }
};

TEST_F(GeminiCLIAdapterTest, DiscoversTheDataFolderOrItsOverride) {
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty());
    fs::create_directories(home.path(".gemini"));
    const SourceInstallation found = installation();
    EXPECT_EQ(found.id, "gemini:" + home.path(".gemini").string());
    EXPECT_EQ(found.displayName, "Gemini CLI");
    EXPECT_EQ(found.accessMode, SourceAccessMode::writable);
    EXPECT_EQ(found.healthStatus, SourceHealthStatus::healthy);
    EXPECT_FALSE(found.isBeta);
    EXPECT_EQ(found.metadataJSON, std::nullopt);

    home.settings.customRoots["gemini"] = "~/missing";
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty())
        << "an override naming nothing does not fall back to ~/.gemini";
}

TEST_F(GeminiCLIAdapterTest, ImportsAWholeFileSession) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "gemini", home.path(".gemini"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    const std::string id = "gemini:5b959dae-2c41-4d8e-9f3a-7d0e1c2b4a56";
    ASSERT_EQ(conversationIDs(batch),
              std::vector<std::string>({"gemini:7d41c2e9-5a0b-4c3e-8f21-6b9e0d4a1c37", id}));
    const ConversationRecord& conversation = batch.conversations[1];
    EXPECT_EQ(conversation.title, "List the files in src and explain what app.ts does.");
    EXPECT_EQ(conversation.subtitle, "main");
    EXPECT_EQ(conversation.projectPath, "/home/dev/webapp");
    EXPECT_EQ(conversation.createdAt, 1764625502.118);
    EXPECT_EQ(conversation.updatedAt, 1764625650.905);
    EXPECT_EQ(conversation.confidence, 0.95);
    EXPECT_FALSE(conversation.isHidden);
    EXPECT_EQ(conversation.messageCount, 5);
    EXPECT_EQ(conversation.lastMessagePreview, "Thanks!") << "a present displayContent wins over content";
    EXPECT_EQ(conversation.rawMetadataJSON,
              R"({"directories":["\/home\/dev\/webapp","\/home\/dev\/shared"],"kind":"main",)"
              R"("projectHash":"3f2a9c0b5d7e4f1a","summary":null})");

    const auto messages = messagesOf(batch, id);
    ASSERT_EQ(messages.size(), 5u);
    std::vector<std::int64_t> ordinals;
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) {
        ordinals.push_back(message.ordinal);
        roles.push_back(message.role);
    }
    EXPECT_EQ(ordinals, std::vector<std::int64_t>({0, 1, 2, 3, 4}));
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::user, ConversationRole::assistant,
                                                    ConversationRole::assistant, ConversationRole::system,
                                                    ConversationRole::user}));
    EXPECT_EQ(messages[2].stableID, "gemini:" + id + ":message:2");
    EXPECT_EQ(messages[2].sourceMessageID, "m-3");
    EXPECT_EQ(messages[2].createdAt, 1764625520.77);
    EXPECT_EQ(Json::parse(*messages[2].rawJSON)["model"], "gemini-2.5-pro");

    ASSERT_EQ(batch.rawBlobs.size(), 2u);
    EXPECT_EQ(batch.rawBlobs[0].id, id + ":chat-json") << "blobs follow the path order of the files";
    EXPECT_EQ(batch.rawBlobs[0].blobType, "chat-json");
    EXPECT_EQ(batch.rawBlobs[0].createdAt, conversation.updatedAt);
    EXPECT_EQ(batch.rawBlobs[0].content.size(), fs::file_size(*conversation.sourceFilePath));
    EXPECT_EQ(batch.cursor->cursorKey, "gemini-chat-files-v3");
    const Json payload = Json::parse(batch.cursor->payloadJSON);
    EXPECT_EQ(payload["files"][*conversation.sourceFilePath]["fingerprint"],
              FileFingerprint::fileFingerprintMap({*conversation.sourceFilePath}, true).begin()->second)
        << "fingerprints carry sizes";
    EXPECT_TRUE(batch.diagnostics.empty());
}

// Newer Gemini CLI versions write the session as JSON lines: a header, message lines that are
// rewritten whole as a reply gains tool calls and tokens, and "$set" updates of the header.
TEST_F(GeminiCLIAdapterTest, ImportsAChatLog) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "gemini", home.path(".gemini"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    const std::string id = "gemini:7d41c2e9-5a0b-4c3e-8f21-6b9e0d4a1c37";
    const ConversationRecord* conversation = findConversation(batch, id);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->title, "Write GEMINI.md for the ledger project") << "a summary set by an update";
    EXPECT_EQ(conversation->subtitle, "main");
    EXPECT_EQ(conversation->projectPath, std::nullopt);
    EXPECT_EQ(conversation->createdAt, 1776948772.759);
    EXPECT_EQ(conversation->updatedAt, 1776948940.21) << "the last lastUpdated set";
    EXPECT_EQ(conversation->confidence, 0.95);
    EXPECT_EQ(conversation->rawMetadataJSON,
              R"({"directories":null,"kind":"main","projectHash":"8e4b7a21c0d9f3e6",)"
              R"("summary":"Write GEMINI.md for the ledger project"})");

    const auto messages = messagesOf(batch, id);
    EXPECT_EQ(textsOf(messages), std::vector<std::string>(
                                     {"Empty GEMINI.md created. Now analyzing the project.", "/init",
                                      "read_file\nPath: pyproject.toml",
                                      "I wrote GEMINI.md: it lists `uv run pytest` and `uv run ruff check`.",
                                      "Make every command go through uv run.", "Request cancelled."}));
    std::vector<std::int64_t> ordinals;
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) {
        ordinals.push_back(message.ordinal);
        roles.push_back(message.role);
    }
    EXPECT_EQ(ordinals, std::vector<std::int64_t>({0, 1, 2, 3, 4, 5}))
        << "a rewritten message keeps its place";
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::system, ConversationRole::user,
                                                    ConversationRole::assistant, ConversationRole::assistant,
                                                    ConversationRole::user, ConversationRole::system}));
    EXPECT_EQ(messages[3].sourceMessageID, "g-4");
    EXPECT_EQ(messages[3].createdAt, 1776948815.15);
    EXPECT_TRUE(Json::parse(*messages[3].rawJSON).contains("toolCalls")) << "the last line of an id wins";
    EXPECT_EQ(conversation->messageCount, 6);
    EXPECT_EQ(conversation->lastMessagePreview, "Request cancelled.");

    const RawSourceBlob& blob = batch.rawBlobs[1];
    EXPECT_EQ(blob.id, id + ":chat-jsonl");
    EXPECT_EQ(blob.blobType, "chat-jsonl");
    EXPECT_EQ(blob.content.size(), fs::file_size(*conversation->sourceFilePath));
}

// What Gemini CLI records on its replies, in either form of session file: the model and token
// usage reach the usage figures (thoughts count as output, as the recorded total has it), and a
// reply that only called tools stays, as activity showing its calls.
TEST_F(GeminiCLIAdapterTest, RepliesGiveTheirUsageAndToolOnlyRepliesAreActivity) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "gemini", home.path(".gemini"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    const std::string wholeFile = "gemini:5b959dae-2c41-4d8e-9f3a-7d0e1c2b4a56";
    const std::string chatLog = "gemini:7d41c2e9-5a0b-4c3e-8f21-6b9e0d4a1c37";
    struct Reply {
        std::string conversation, sourceID, text, kind;
        double input, output, total;
    };
    const Reply replies[] = {
        {wholeFile, "m-2", "list_directory\nPath: src", "tool_call", 5120, 60, 5180},
        {wholeFile, "m-3",
         "src holds app.ts and server.ts. app.ts builds the Express app and registers the routes.", "", 5300,
         61, 5361},
        {chatLog, "g-3", "read_file\nPath: pyproject.toml", "tool_call", 1390, 48, 1438},
        {chatLog, "g-4", "I wrote GEMINI.md: it lists `uv run pytest` and `uv run ruff check`.", "", 2210, 76,
         2286},
    };
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.sourceID);
        const auto messages = messagesOf(batch, reply.conversation);
        const auto found = std::find_if(messages.begin(), messages.end(), [&](const MessageRecord& m) {
            return m.sourceMessageID == reply.sourceID;
        });
        ASSERT_NE(found, messages.end());
        EXPECT_EQ(found->text, reply.text);
        EXPECT_EQ(found->role, ConversationRole::assistant);
        ASSERT_TRUE(found->metadataJSON);
        const Json metadata = Json::parse(*found->metadataJSON);
        EXPECT_EQ(metadata.value("tolva_internal_activity_kind", ""), reply.kind);
        EXPECT_EQ(metadata["input_tokens"], reply.input);
        EXPECT_EQ(metadata["output_tokens"], reply.output);
        EXPECT_EQ(metadata["total_tokens"], reply.total);
    }

    struct Usage {
        std::string conversation, model;
        double input, output, total;
    };
    for (const Usage& usage : {Usage{wholeFile, "gemini-2.5-pro", 5300, 61, 5361},
                               Usage{chatLog, "gemini-3-flash-preview", 2210, 76, 2286}}) {
        SCOPED_TRACE(usage.conversation);
        const testing::DrawnFacts drawn = testing::drawnFacts(batch, usage.conversation);
        EXPECT_EQ(drawn.models, std::vector<std::string>({usage.model}));
        EXPECT_EQ(drawn.number(AnalyticsFactType::inputTokens), usage.input);
        EXPECT_EQ(drawn.number(AnalyticsFactType::outputTokens), usage.output);
        EXPECT_EQ(drawn.number(AnalyticsFactType::totalTokens), usage.total);
    }
}

// A "user" turn that only hands a tool's answer back (Gemini CLI shows it as "System: Please
// continue.") is the tool's, not the person's: neither dialogue nor the title.
TEST_F(GeminiCLIAdapterTest, ATurnThatHandsBackAToolsAnswerIsToolActivity) {
    const Json answer = Json::array({{{"functionResponse",
                                       {{"id", "jyi4d5mc"},
                                        {"name", "update_topic"},
                                        {"response", {{"output", "Strategic Intent: done"}}}}}}});
    session("answer.json",
            Json{{"sessionId", "answer"},
                 {"messages", Json::array({
                                  {{"type", "user"}, {"content", "/init"}},
                                  {{"type", "user"},
                                   {"content", Json::array({{{"text", "System: Please continue."}}})},
                                   {"displayContent", answer}},
                                  {{"type", "user"}, {"content", "run it with uv"}},
                              })}});
    const SourceImportBatch batch = import();
    EXPECT_EQ(findConversation(batch, "gemini:answer")->title, "run it with uv");
    const auto messages = messagesOf(batch, "gemini:answer");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].text, "update_topic\nStrategic Intent: done");
    EXPECT_EQ(messages[1].role, ConversationRole::tool);
    ASSERT_TRUE(messages[1].metadataJSON);
    EXPECT_EQ(Json::parse(*messages[1].metadataJSON)["tolva_internal_activity_kind"], "tool_result");
}

// A picture pasted into the prompt is kept inline as base64 with its media type; neither is what
// the person wrote.
TEST_F(GeminiCLIAdapterTest, AnInlinePictureIsAnImageMarker) {
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk";
    session("picture.json",
            Json{{"sessionId", "picture"},
                 {"messages",
                  Json::array(
                      {{{"type", "user"},
                        {"content",
                         Json::array({{{"text", "what is on this screen?"}},
                                      {{"inlineData", {{"mimeType", "image/png"}, {"data", png}}}}})}}})}});
    const auto messages = messagesOf(import(), "gemini:picture");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "what is on this screen?\n\n[Image]");
}

TEST_F(GeminiCLIAdapterTest, ChatLogRewindsUpdatesAndLeftovers) {
    auto chatLog = [&](std::string_view name, const std::vector<Json>& lines, std::string_view tail = "") {
        return home.write(".gemini/tmp/p1/chats/" + std::string(name),
                          testing::jsonLines(lines) + std::string(tail), kGeminiFileTime);
    };
    const Json context = Json::array({{{"id", "z"}, {"type", "user"}, {"content", "context only"}}});
    chatLog(
        "parent/fold.jsonl",
        {{{"sessionId", "fold"}, {"lastUpdated", "2026-01-01T00:00:00Z"}},
         {{"id", "a"}, {"type", "user"}, {"content", "first"}},
         {{"id", "b"}, {"type", "gemini"}, {"content", "draft"}},
         {{"id", "c"}, {"type", "user"}, {"content", "second"}},
         {{"id", "b"}, {"type", "gemini"}, {"content", "final"}},
         {{"$rewindTo", "c"}},
         {{"id", "d"}, {"type", "gemini"}, {"content", "after the rewind"}},
         {{"$rewindTo", "unknown"}},
         {{"$set", {{"kind", "subagent"}, {"lastUpdated", "2026-01-02T00:00:00Z"}, {"messages", context}}}}},
        "not json\n");
    // Ids a rewind dropped come back as new messages at the end, and can be rewound to again.
    chatLog("again.jsonl", {{{"sessionId", "again"}},
                            {{"id", "a"}, {"type", "user"}, {"content", "a"}},
                            {{"id", "b"}, {"content", "b"}},
                            {{"id", "c"}, {"content", "c"}},
                            {{"$rewindTo", "b"}},
                            {{"id", "c"}, {"content", "c2"}},
                            {{"id", "b"}, {"content", "b2"}},
                            {{"$rewindTo", "c"}},
                            {{"id", "d"}, {"content", "d"}},
                            {{"id", "a"}, {"type", "user"}, {"content", "a2"}}});
    chatLog("only-context.jsonl", {{{"sessionId", "ctx"}}, {{"$set", {{"messages", context}}}}});
    chatLog("garbage.jsonl", {}, "not json\n[1,2]\n");
    home.write(".gemini/tmp/p1/chats/resumed.json",
               Json{{"sessionId", "resumed"}, {"messages", Json::array({{{"id", "1"}, {"content", "old"}}})}}
                   .dump());
    chatLog("resumed.jsonl", {{{"sessionId", "resumed"}},
                              {{"id", "1"}, {"content", "old"}},
                              {{"id", "2"}, {"type", "user"}, {"content", "new"}}});

    const SourceImportBatch batch = import();
    const auto found = conversationIDs(batch);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              std::set<std::string>({"gemini:fold", "gemini:ctx", "gemini:resumed", "gemini:again"}));
    EXPECT_EQ(found.size(), 4u) << "a whole-file session continued by its log is read once, from the log";
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON)["files"].size(), 6u);
    EXPECT_EQ(textsOf(messagesOf(batch, "gemini:again")), std::vector<std::string>({"a2", "d"}));

    const ConversationRecord& fold = *findConversation(batch, "gemini:fold");
    EXPECT_TRUE(fold.isHidden) << "kind set by an update";
    EXPECT_EQ(fold.updatedAt, 1767312000.0);
    EXPECT_EQ(fold.title, "first");
    EXPECT_EQ(textsOf(messagesOf(batch, "gemini:fold")),
              std::vector<std::string>({"first", "final", "after the rewind"}))
        << "a rewind drops its message and all later ones; an update's context list is no dialogue";
    EXPECT_EQ(textsOf(messagesOf(batch, "gemini:ctx")), std::vector<std::string>({"context only"}))
        << "without message lines the updated list is all there is";
    EXPECT_EQ(textsOf(messagesOf(batch, "gemini:resumed")), std::vector<std::string>({"old", "new"}));
}

TEST_F(GeminiCLIAdapterTest, FindsChatFoldersThreeDeepAndJsonFilesAtAnyDepth) {
    const Json empty = Json{{"messages", Json::array()}};
    home.write(".gemini/tmp/chats/top.json", empty.dump());
    home.write(".gemini/tmp/a/b/chats/three.json", empty.dump());
    home.write(".gemini/tmp/a/b/c/chats/four.json", empty.dump());
    home.write(".gemini/tmp/x/chats/1/2/3/4/5/6/deep.json", empty.dump());
    home.write(".gemini/tmp/x/chats/chats/nested.json", empty.dump());
    home.write(".gemini/tmp/x/chats/upper.JSON", empty.dump());
    home.write(".gemini/tmp/x/chats/.hidden.json", empty.dump());
    home.write(".gemini/tmp/x/chats/array.json", "[]");
    home.write(".gemini/tmp/x/chats/broken.json", "{\"messages\":");

    const SourceImportBatch batch = import();
    const auto found = conversationIDs(batch);
    const std::set<std::string> ids(found.begin(), found.end());
    EXPECT_EQ(ids, std::set<std::string>({"gemini:top", "gemini:three", "gemini:deep", "gemini:nested"}));
    EXPECT_EQ(found.size(), 4u) << "a file below two nested chat folders is read once";
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON)["files"].size(), 6u)
        << "unreadable files stay in the cursor";
}

TEST_F(GeminiCLIAdapterTest, SessionFieldsAndTheirFallbacks) {
    session("session-2025-01-01T10-00-abc.json", Json{{"sessionId", "abc-123"}, {"messages", Json::array()}});
    session("no-id.json",
            Json{{"sessionId", 5},
                 {"lastUpdated", "yesterday"},
                 {"kind", "subagent"},
                 {"directories", Json::array({"/a", 3})},
                 {"summary", "  "},
                 {"messages", Json::array({
                                  {{"type", "user"}, {"content", "  fix the build  "}},
                                  "noise",
                                  {{"type", "User"}, {"content", "b"}, {"timestamp", "bad"}},
                                  {{"type", "model"}, {"content", "c"}},
                                  {{"type", "warning"}, {"content", "d"}},
                                  {{"type", "info"}, {"content", "   "}},
                                  {{"displayContent", ""}, {"content", "hidden by displayContent"}},
                                  {{"displayContent", nullptr}, {"content", "null display"}},
                              })}});
    session("capped.json", Json{{"kind", "Subagent"},
                                {"startTime", "2025-03-01T11:00:00Z"},
                                {"lastUpdated", "2025-03-01T12:00:00.000Z"},
                                {"summary", std::string(120, 'w')}});

    const SourceImportBatch batch = import();
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({"gemini:no-id", "gemini:abc-123", "gemini:capped"}))
        << "newest first; equal dates keep file order";

    const ConversationRecord& plain = *findConversation(batch, "gemini:abc-123");
    EXPECT_EQ(plain.title, "session-2025-01-01T10-00-abc");
    EXPECT_EQ(plain.messageCount, 0);
    EXPECT_EQ(plain.lastMessagePreview, std::nullopt);
    EXPECT_EQ(plain.updatedAt, kGeminiFileTime);

    const ConversationRecord& odd = *findConversation(batch, "gemini:no-id");
    EXPECT_EQ(odd.title, "fix the build");
    EXPECT_TRUE(odd.isHidden);
    EXPECT_EQ(odd.subtitle, "subagent");
    EXPECT_EQ(odd.projectPath, std::nullopt) << "a directory list holding a non-text";
    EXPECT_EQ(odd.updatedAt, kGeminiFileTime) << "an unreadable lastUpdated gives the file's time";
    const auto messages = messagesOf(batch, "gemini:no-id");
    EXPECT_EQ(textsOf(messages), std::vector<std::string>({"fix the build", "b", "c", "d", "null"}));
    EXPECT_EQ(messages[1].role, ConversationRole::assistant) << "types compare exactly";
    EXPECT_EQ(messages[3].role, ConversationRole::system);
    EXPECT_EQ(messages[1].createdAt, kGeminiFileTime)
        << "a message without a date takes the session's update";

    const ConversationRecord& capped = *findConversation(batch, "gemini:capped");
    EXPECT_FALSE(capped.isHidden);
    EXPECT_EQ(capped.title, std::string(100, 'w'));
    EXPECT_EQ(capped.createdAt, 1740826800.0);
    EXPECT_EQ(capped.updatedAt, 1740830400.0);
}

TEST_F(GeminiCLIAdapterTest, ASessionWithoutItsOwnDatesIsDatedByItsMessages) {
    // The shape Gemini CLI's older chat files take: dated messages, no startTime or lastUpdated.
    session(
        "dated.json",
        Json{{"sessionId", "dated"},
             {"messages",
              Json::array({
                  {{"type", "user"}, {"content", "show tools"}, {"timestamp", "2025-12-17T15:31:27.000Z"}},
                  {{"type", "gemini"}, {"content", "undated"}},
                  {{"type", "gemini"}, {"content", "done"}, {"timestamp", "2025-12-17T15:31:38.000Z"}},
              })}});
    const SourceImportBatch batch = import();
    const ConversationRecord& dated = *findConversation(batch, "gemini:dated");
    EXPECT_EQ(dated.createdAt, 1765985487.0) << "the earliest message, not the file's time";
    EXPECT_EQ(dated.updatedAt, 1765985498.0) << "the latest message, not the file's time";
    EXPECT_EQ(messagesOf(batch, "gemini:dated")[1].createdAt, 1765985498.0);
}

TEST_F(GeminiCLIAdapterTest, AStoreWithoutSessionsImportsWithAnInfo) {
    fs::create_directories(home.path(".gemini"));
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "gemini-empty-" + installation().id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::info);
    EXPECT_EQ(batch.diagnostics[0].message,
              "No Gemini CLI session files were found under " + home.path(".gemini/tmp").string() + ".");
    EXPECT_EQ(batch.cursor->payloadJSON, R"({"files":{}})");
}

// A session file whose fingerprint the cursor holds is not read again; its conversation is retained.
TEST_F(GeminiCLIAdapterTest, ImportsIncrementally) {
    const fs::path kept = session("kept.json", Json{{"sessionId", "kept"}});
    const fs::path changed = session("changed.json", Json{{"sessionId", "changed"}});
    const fs::path gone = session("gone.json", Json{{"sessionId", "gone"}});
    SourceImportBatch batch = import();
    ASSERT_EQ(batch.conversations.size(), 3u);

    testing::overwriteKeepingFingerprint(kept);
    testing::overwriteKeepingFingerprint(changed);
    testing::overwriteKeepingFingerprint(gone);
    batch = import(batch.cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "not one file was read";
    EXPECT_EQ(batch.retainedConversationIDs,
              std::set<std::string>({"gemini:kept", "gemini:changed", "gemini:gone"}));
    EXPECT_TRUE(batch.diagnostics.empty());

    home.write(".gemini/tmp/p1/chats/changed.json",
               Json{{"sessionId", "changed"}, {"messages", Json::array({{{"content", "new"}}})}}.dump(),
               kGeminiFileTime + 1);
    fs::remove(gone);
    batch = import(batch.cursor);
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"gemini:changed"}));
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>({"new"}));
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"gemini:kept"}));

    // A log that continues a whole-file session takes its place, unchanged as the old file is.
    home.write(".gemini/tmp/p1/chats/kept.jsonl",
               testing::jsonLines({{{"sessionId", "kept"}}, {{"id", "1"}, {"content", "resumed"}}}),
               kGeminiFileTime);
    batch = import(batch.cursor);
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"gemini:kept"}));
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>({"resumed"}));
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"gemini:changed"}));
}

}  // namespace
}  // namespace tolva
