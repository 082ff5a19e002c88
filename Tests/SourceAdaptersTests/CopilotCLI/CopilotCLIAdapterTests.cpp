/*
 * Checks how CopilotCLIAdapter turns the events.jsonl logs under .copilot/session-state into
 * conversations, messages, raw blobs and a cursor keyed copilot-session-state-v2. The AdapterTest
 * fixture supplies a temporary home with settings, environment and the import() and installation()
 * helpers. log() writes one log per session folder at a fixed modification time. Tests cover
 * discovery, the fixture logs in both the flat form and the form with a "data" object, role
 * inference event by event, nesting depth and duplicate folder names, a store without logs, and
 * incremental import by file fingerprint.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SourceAdapters/CopilotCLI/CopilotCLIAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::findConversation;
using testing::jsonLines;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

// Modification time of every written log; a log whose events carry no time takes its conversation
// times from it, as the quiet log shows.
constexpr double kCopilotFileTime = 1760000000;

class CopilotCLIAdapterTest : public testing::AdapterTest<CopilotCLIAdapter> {
protected:
    // folder may contain slashes to nest the log; the conversation ID uses only the last folder
    // name, so a/x and b/x both become copilot:x.
    fs::path log(std::string_view folder, const std::vector<Json>& events) const {
        return home.write(".copilot/session-state/" + std::string(folder) + "/events.jsonl",
                          jsonLines(events), kCopilotFileTime);
    }
};

// Discovery needs the .copilot folder, and the installation ID is "copilot:" followed by its path.
TEST_F(CopilotCLIAdapterTest, DiscoversTheDataFolder) {
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty());
    fs::create_directories(home.path(".copilot"));
    const SourceInstallation found = installation();
    EXPECT_EQ(found.id, "copilot:" + home.path(".copilot").string());
    EXPECT_EQ(found.displayName, "GitHub Copilot CLI");
    EXPECT_EQ(found.accessMode, SourceAccessMode::writable);
    EXPECT_EQ(found.healthStatus, SourceHealthStatus::healthy);
    EXPECT_TRUE(found.isEnabled);
}

TEST_F(CopilotCLIAdapterTest, ImportsAnEventLog) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "copilot", home.path(".copilot"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    // In this fixture b2d4f6a8, updated at 1776964298.2, is listed before 7c1e4b2a, updated at
    // 1776964160.
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>({"copilot:b2d4f6a8", "copilot:7c1e4b2a"}));
    const ConversationRecord& conversation = *findConversation(batch, "copilot:7c1e4b2a");
    EXPECT_EQ(conversation.title, "add a test for the parser");
    EXPECT_EQ(conversation.subtitle, "/home/dev/tracker");
    EXPECT_EQ(conversation.projectPath, "/home/dev/tracker");
    EXPECT_EQ(conversation.createdAt, 1776964120.12);
    EXPECT_EQ(conversation.updatedAt, 1776964160.0) << "a millisecond created_at when there is no timestamp";
    // 0.7 for these logs, which yield messages; the quiet log without any gets 0.3.
    EXPECT_EQ(conversation.confidence, 0.7);
    EXPECT_TRUE(conversation.isBeta);
    EXPECT_TRUE(conversation.isWritable);
    EXPECT_EQ(conversation.lastMessagePreview, "Added parser_handles_empty_input; all tests pass.");
    const std::string folder = home.path(".copilot/session-state/7c1e4b2a").string();
    // eventCount counts lines parsed as events, and sessionDirectory is the session folder with a
    // trailing slash.
    EXPECT_EQ(conversation.rawMetadataJSON,
              writeJsonCompact(Json{{"eventCount", 6}, {"sessionDirectory", folder + "/"}}))
        << "the truncated last line is no event";

    const auto messages = messagesOf(batch, "copilot:7c1e4b2a");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(textsOf(messages)[2], "$ cargo test parser\n3 passed");
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) roles.push_back(message.role);
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::user, ConversationRole::assistant,
                                                    ConversationRole::tool, ConversationRole::assistant}));
    // Stable IDs are "copilot:" + conversation ID + ":message:" + index; source IDs are folder
    // name + ":" + the same index.
    EXPECT_EQ(messages[1].stableID, "copilot:copilot:7c1e4b2a:message:1");
    EXPECT_EQ(messages[1].sourceMessageID, "7c1e4b2a:1");
    // rawJSON keeps the whole event, so its original type survives beside the mapped role.
    EXPECT_EQ(Json::parse(*messages[0].rawJSON)["type"], "user.message");

    ASSERT_EQ(batch.rawBlobs.size(), 2u);
    // One events-jsonl blob per log, dated at its conversation's updatedAt; path order puts
    // 7c1e4b2a first, the reverse of the conversation order.
    const RawSourceBlob& blob = batch.rawBlobs[0];
    EXPECT_EQ(blob.id, "copilot:7c1e4b2a:events") << "blobs follow the path order of the logs";
    EXPECT_EQ(blob.blobType, "events-jsonl");
    EXPECT_EQ(blob.createdAt, conversation.updatedAt);
    EXPECT_EQ(batch.cursor->cursorKey, "copilot-session-state-v2");
}

// Copilot CLI 1.0 keeps each event's text, role and working folder in its "data" object.
TEST_F(CopilotCLIAdapterTest, ImportsTheDataFormOfTheEventLog) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "copilot", home.path(".copilot"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    const ConversationRecord* conversation = findConversation(batch, "copilot:b2d4f6a8");
    ASSERT_TRUE(conversation);
    // The title equals the text of the log's user message.
    EXPECT_EQ(conversation->title, "Why does the ledger total drift by a cent?");
    EXPECT_EQ(conversation->projectPath, "/home/dev/ledger") << "the start's data.context.cwd";
    EXPECT_EQ(conversation->subtitle, "/home/dev/ledger");
    EXPECT_EQ(conversation->createdAt, 1776964117.798);
    EXPECT_EQ(conversation->updatedAt, 1776964298.2);
    EXPECT_EQ(conversation->confidence, 0.7);
    EXPECT_EQ(Json::parse(*conversation->rawMetadataJSON)["eventCount"], 18);

    const auto messages = messagesOf(batch, "copilot:b2d4f6a8");
    // Only events with dialogue become messages: a model change and the system prompt as system,
    // the question as user, two tool results and the final answer.
    EXPECT_EQ(textsOf(messages),
              std::vector<std::string>({
                  "Model changed to: claude-sonnet-4.6 (high)",
                  "You are the GitHub Copilot CLI, a terminal assistant built by GitHub.",
                  "Why does the ledger total drift by a cent?",
                  "1. pub fn total(items: &[f64]) -> f64 {\n2.     items.iter().sum()\n3. }",
                  "cargo: command not found",
                  "`total` adds f64 values, which cannot hold cents exactly; keep amounts as integer cents.",
              }))
        << "turn marks, tool starts, empty texts, the task summary and the shutdown carry no dialogue";
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) roles.push_back(message.role);
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::system, ConversationRole::system,
                                                    ConversationRole::user, ConversationRole::tool,
                                                    ConversationRole::tool, ConversationRole::assistant}));
    EXPECT_EQ(messages[2].createdAt, 1776964276.25);
    EXPECT_EQ(messages[2].sourceMessageID, "b2d4f6a8:2");
    EXPECT_EQ(Json::parse(*messages[3].rawJSON)["data"]["toolCallId"], "call-1");
    // The preview is the text of the last message in the log.
    EXPECT_EQ(conversation->lastMessagePreview, messages.back().text);
}

// In mixed, top-level content beats data.content, a whitespace-only tool result and a non-object
// data give no message, and session.start's later top-level cwd loses to the resume event's
// data.context.cwd. In flat, data.cwd beats data.context.cwd within one event.
TEST_F(CopilotCLIAdapterTest, DataIsReadOnlyWhereTheEventHasNoTextOfItsOwn) {
    log("mixed",
        {
            Json{{"type", "session.resume"}, {"data", {{"context", {{"cwd", "/from-context"}}}}}},
            Json{{"type", "user.message"}, {"content", "top wins"}, {"data", {{"content", "inner"}}}},
            Json{{"type", "assistant.turn_end"}, {"data", {{"turnId", "0"}}}},
            Json{{"type", "tool.execution_complete"}, {"data", {{"result", {{"content", "  "}}}}}},
            Json{{"type", "assistant.message"}, {"data", "not an object"}},
            Json{{"type", "session.start"}, {"cwd", "/top-level"}},
        });
    log("flat",
        {Json{{"type", "session.start"}, {"data", {{"cwd", "/data"}, {"context", {{"cwd", "/ctx"}}}}}}});
    const SourceImportBatch batch = import();
    EXPECT_EQ(textsOf(messagesOf(batch, "copilot:mixed")), std::vector<std::string>({"top wins"}));
    EXPECT_EQ(findConversation(batch, "copilot:mixed")->projectPath, "/from-context")
        << "the first event that names a folder decides";
    EXPECT_EQ(findConversation(batch, "copilot:flat")->projectPath, "/data");
}

TEST_F(CopilotCLIAdapterTest, InfersRolesStepByStep) {
    struct Case {
        const char* event;
        ConversationRole role;
    };
    for (const Case& c : {
             Case{R"({"role":"user","message":{"role":"assistant","content":"x"}})", ConversationRole::user},
             Case{R"({"author":"Copilot","text":"x"})", ConversationRole::assistant},
             Case{R"({"author":{"role":"tool"},"text":"x"})", ConversationRole::tool},
             Case{R"({"actor":"human","text":"x"})", ConversationRole::user},
             Case{R"({"message":{"author":{"role":"user"},"content":"hi"}})", ConversationRole::user},
             Case{R"({"message":{"role":"narrator","author":"user"},"text":"x"})",
                  ConversationRole::assistant},
             Case{R"({"delta":{"role":"system","content":"x"}})", ConversationRole::system},
             Case{R"({"event":"assistant_tool_call","text":"run"})", ConversationRole::tool},
             Case{R"({"type":"assistant_tool_call","text":"run"})", ConversationRole::assistant},
             Case{R"({"type":"tool.output","text":"run"})", ConversationRole::tool},
             Case{R"({"role":"narrator","content":"x"})", ConversationRole::assistant},
             Case{R"({"content":"$ ls -la"})", ConversationRole::tool},
             Case{R"({"content":"> note"})", ConversationRole::tool},
             Case{R"({"content":"$ls"})", ConversationRole::assistant},
             Case{R"({"response":"$ ls"})", ConversationRole::assistant},
             // Events whose body is their "data".
             Case{R"({"type":"user.message","data":{"content":"x"}})", ConversationRole::user},
             Case{R"({"type":"assistant.message","data":{"content":"x"}})", ConversationRole::assistant},
             Case{R"({"type":"tool.execution_complete","data":{"result":{"content":"x"}}})",
                  ConversationRole::tool},
             Case{R"({"type":"session.error","data":{"message":"x"}})", ConversationRole::system},
             Case{R"({"type":"system.message","data":{"role":"system","content":"x"}})",
                  ConversationRole::system},
             Case{R"({"type":"assistant.message","data":{"role":"user","content":"x"}})",
                  ConversationRole::user},
             Case{R"({"role":"user","data":{"role":"assistant","content":"x"}})", ConversationRole::user},
             Case{R"({"type":"subagent.failed","data":{"error":"x"}})", ConversationRole::assistant},
             Case{R"({"type":"hook.end","data":{"content":"$ make"}})", ConversationRole::tool},
             // An event with text of its own reads as it always did, whatever its "data" holds.
             Case{R"({"type":"session.info","content":"x","data":{"role":"user"}})",
                  ConversationRole::assistant},
         }) {
        // For events with a data object the type decides (session.error gives system), data.role
        // overrides the type and a top-level role overrides data.role; subagent.failed falls back
        // to assistant and "$ " text in data still gives tool. An event with content of its own
        // ignores data.role.
        EXPECT_EQ(CopilotCLIAdapter::inferredRole(Json::parse(c.event)), c.role) << c.event;
    }
}

// quiet has events but no message, so its title, times and project fall back to the folder name,
// the file time and workspace.path. a/x and b/x stay two conversations with one ID. A log four
// folders below session-state is read, one five below is not, and the invalid UTF-8 log yields no
// conversation.
TEST_F(CopilotCLIAdapterTest, LogsWithoutMessagesDepthAndDuplicateNames) {
    log("quiet", {Json{{"type", "session.start"}, {"workspace", {{"path", "/ws"}}}}, Json{{"text", "  "}}});
    log("a/x", {Json{{"type", "user"}, {"content", "one"}}});
    log("b/x", {Json{{"type", "user"}, {"content", "two"}}});
    log("1/2/3", {Json{{"content", "depth four"}}});
    log("1/2/3/4", {Json{{"content", "depth five"}}});
    home.write(".copilot/session-state/bad/events.jsonl", "{\"content\":\"\xff\"}\n", kCopilotFileTime);

    const SourceImportBatch batch = import();
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({"copilot:3", "copilot:x", "copilot:x", "copilot:quiet"}));
    const ConversationRecord& quiet = *findConversation(batch, "copilot:quiet");
    EXPECT_EQ(quiet.confidence, 0.3);
    EXPECT_EQ(quiet.messageCount, 0);
    EXPECT_EQ(quiet.title, "quiet");
    EXPECT_EQ(quiet.createdAt, kCopilotFileTime);
    EXPECT_EQ(quiet.updatedAt, kCopilotFileTime);
    EXPECT_EQ(quiet.projectPath, "/ws");
    EXPECT_EQ(quiet.lastMessagePreview, std::nullopt);
    // Five files: quiet, a/x, b/x, 1/2/3 and bad; the log five folders deep is not listed.
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON)["files"].size(), 5u)
        << "the non-UTF-8 log stays in the cursor";
}

// A .copilot folder without logs still imports, with one diagnostic naming the session-state
// folder and a cursor holding an empty files map.
TEST_F(CopilotCLIAdapterTest, AStoreWithoutLogsImportsWithAnInfo) {
    fs::create_directories(home.path(".copilot"));
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "copilot-empty-" + installation().id);
    EXPECT_EQ(batch.diagnostics[0].message, "No GitHub Copilot CLI session logs were found under " +
                                                home.path(".copilot/session-state").string() + ".");
    EXPECT_EQ(batch.cursor->payloadJSON, R"({"files":{}})");
}

// A log whose fingerprint the cursor holds is not read again; its conversation is retained. Logs in
// folders of the same name give one conversation, so a change in one of them rereads both.
TEST_F(CopilotCLIAdapterTest, ImportsIncrementally) {
    // Two of the three logs sit in folders both named same, so three conversations carry only two
    // distinct IDs.
    const fs::path kept = log("kept", {Json{{"role", "user"}, {"content", "kept"}}});
    const fs::path first = log("a/same", {Json{{"role", "user"}, {"content", "first"}}});
    const fs::path second = log("b/same", {Json{{"role", "user"}, {"content", "second"}}});
    SourceImportBatch batch = import();
    ASSERT_EQ(batch.conversations.size(), 3u);

    // Contents change but fingerprints stay, so an empty result can only come from matching the
    // cursor.
    for (const fs::path& file : {kept, first, second}) testing::overwriteKeepingFingerprint(file);
    batch = import(batch.cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "not one log was read";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"copilot:kept", "copilot:same"}));
    EXPECT_TRUE(batch.diagnostics.empty());

    // A later modification time changes this log's fingerprint; both same logs are read again, and
    // only kept stays retained.
    home.write(".copilot/session-state/a/same/events.jsonl",
               jsonLines({Json{{"role", "user"}, {"content", "first again"}}}), kCopilotFileTime + 1);
    batch = import(batch.cursor);
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"copilot:same", "copilot:same"}))
        << "the unchanged copy is read too, for the library to merge both";
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"copilot:kept"}));

    // A deleted log is neither imported nor retained.
    fs::remove_all(home.path(".copilot/session-state/kept"));
    batch = import(batch.cursor);
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_EQ(batch.retainedConversationIDs, std::set<std::string>({"copilot:same"}));
}

}  // namespace
}  // namespace tolva
