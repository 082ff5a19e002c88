/*
 * Checks CopilotAdapter from SourceAdapters/CopilotCLIAdapter.h, which imports the events.jsonl
 * logs under .copilot/session-state into conversations, messages, raw blobs and a cursor keyed
 * copilot-session-state. The fixture supplies a temporary home, and log() writes one log per
 * session folder at a fixed file time. The cursor payload is a flat JSON object with one entry per
 * log file, "{}" when there are none. Of the fixture logs only 7c1e4b2a becomes a conversation.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AdapterTestSupport.h"
#include "SourceAdapters/CopilotCLIAdapter.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::findConversation;
using testing::jsonLines;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

// File time of every written log; a log without event times takes its conversation times from it.
constexpr double kFileTime = 1760000000;

class CopilotAdapterTest : public testing::AdapterTest<CopilotAdapter> {
protected:
    // Slashes in folder nest the log; only the last folder name reaches the conversation ID.
    fs::path log(std::string_view folder, const std::vector<Json>& events) const {
        return home.write(".copilot/session-state/" + std::string(folder) + "/events.jsonl",
                          jsonLines(events), kFileTime);
    }
};

TEST_F(CopilotAdapterTest, DiscoversTheDataFolder) {
    EXPECT_TRUE(adapter.discoverInstallations(home.settings, home.environment).empty());
    fs::create_directories(home.path(".copilot"));
    const SourceInstallation found = installation();
    EXPECT_EQ(found.id, "copilot:" + home.path(".copilot").string());
    EXPECT_EQ(found.displayName, "GitHub Copilot CLI");
    EXPECT_EQ(found.accessMode, SourceAccessMode::writable);
    EXPECT_EQ(found.healthStatus, SourceHealthStatus::healthy);
    EXPECT_TRUE(found.isEnabled);
}

TEST_F(CopilotAdapterTest, ImportsAnEventLog) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "copilot", home.path(".copilot"), fs::copy_options::recursive);
    const SourceImportBatch batch = import();
    // Only the 7c1e4b2a log yields a conversation, so a single raw blob is produced further down.
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>({"copilot:7c1e4b2a"}));
    const ConversationRecord& conversation = batch.conversations[0];
    EXPECT_EQ(conversation.title, "add a test for the parser");
    EXPECT_EQ(conversation.subtitle, "/home/dev/tracker");
    EXPECT_EQ(conversation.projectPath, "/home/dev/tracker");
    EXPECT_EQ(conversation.createdAt, 1776964120.12);
    EXPECT_EQ(conversation.updatedAt, 1776964160.0) << "a millisecond created_at when there is no timestamp";
    EXPECT_EQ(conversation.confidence, 0.7);
    EXPECT_TRUE(conversation.isBeta);
    EXPECT_TRUE(conversation.isWritable);
    EXPECT_EQ(conversation.lastMessagePreview, "Added parser_handles_empty_input; all tests pass.");
    const std::string folder = home.path(".copilot/session-state/7c1e4b2a").string();
    // sessionDirectory is the session folder with a trailing slash.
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
    // Stable IDs put the conversation ID after "copilot:" and end with the message index; source
    // IDs use the folder name and the same index.
    EXPECT_EQ(messages[1].stableID, "copilot:copilot:7c1e4b2a:message:1");
    EXPECT_EQ(messages[1].sourceMessageID, "7c1e4b2a:1");
    EXPECT_EQ(Json::parse(*messages[0].rawJSON)["type"], "user.message");

    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].id, "copilot:7c1e4b2a:events");
    EXPECT_EQ(batch.rawBlobs[0].blobType, "events-jsonl");
    EXPECT_EQ(batch.rawBlobs[0].createdAt, conversation.updatedAt);
    EXPECT_EQ(batch.cursor->cursorKey, "copilot-session-state");
}

// inferredRole is static and takes one parsed event. A top-level role beats message.role, and
// message.role beats message.author. "event" naming a tool call gives tool where "type" with that
// value gives assistant. Unknown roles fall back to assistant, and content starting with "$ " or
// "> " gives tool while "$ls" or a "response" field does not.
TEST_F(CopilotAdapterTest, InfersRolesStepByStep) {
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
         }) {
        EXPECT_EQ(CopilotAdapter::inferredRole(Json::parse(c.event)), c.role) << c.event;
    }
}

// quiet has no message, so title, times and project fall back to folder name, file time and
// workspace.path, with confidence 0.3. Same-named folders give two copilot:x conversations, the
// log five folders deep is skipped, and the non-UTF-8 log gives no conversation.
TEST_F(CopilotAdapterTest, LogsWithoutMessagesDepthAndDuplicateNames) {
    log("quiet", {Json{{"type", "session.start"}, {"workspace", {{"path", "/ws"}}}}, Json{{"text", "  "}}});
    log("a/x", {Json{{"type", "user"}, {"content", "one"}}});
    log("b/x", {Json{{"type", "user"}, {"content", "two"}}});
    log("1/2/3", {Json{{"content", "depth four"}}});
    log("1/2/3/4", {Json{{"content", "depth five"}}});
    home.write(".copilot/session-state/bad/events.jsonl", "{\"content\":\"\xff\"}\n", kFileTime);

    const SourceImportBatch batch = import();
    EXPECT_EQ(conversationIDs(batch),
              std::vector<std::string>({"copilot:3", "copilot:x", "copilot:x", "copilot:quiet"}));
    const ConversationRecord& quiet = *findConversation(batch, "copilot:quiet");
    EXPECT_EQ(quiet.confidence, 0.3);
    EXPECT_EQ(quiet.messageCount, 0);
    EXPECT_EQ(quiet.title, "quiet");
    EXPECT_EQ(quiet.createdAt, kFileTime);
    EXPECT_EQ(quiet.updatedAt, kFileTime);
    EXPECT_EQ(quiet.projectPath, "/ws");
    EXPECT_EQ(quiet.lastMessagePreview, std::nullopt);
    // The payload is keyed by file directly, so its size counts logs: quiet, a/x, b/x, 1/2/3 and
    // bad.
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON).size(), 5u) << "the non-UTF-8 log stays in the cursor";
}

// Without logs the import still succeeds, with one diagnostic naming session-state and an empty
// cursor payload.
TEST_F(CopilotAdapterTest, AStoreWithoutLogsImportsWithAnInfo) {
    fs::create_directories(home.path(".copilot"));
    const SourceImportBatch batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "copilot-empty-" + installation().id);
    EXPECT_EQ(batch.diagnostics[0].message, "No GitHub Copilot CLI session logs were found under " +
                                                home.path(".copilot/session-state").string() + ".");
    EXPECT_EQ(batch.cursor->payloadJSON, "{}");
}

}  // namespace
}  // namespace tolva
