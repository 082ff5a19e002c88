// The session-log adapters run by the sync service into a real library in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FullSyncSnapshot.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "TestSupport/LibrarySnapshot.h"

namespace tolva {
namespace {

using testing::AdapterHome;
using testing::jsonLines;
namespace fs = std::filesystem;

constexpr std::string_view kDemoSession = "5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01";
constexpr double kSessionLogSyncFileTime = 1800000000;

Json line(std::string_view type, std::string_view session, std::string_view uuid, std::string_view text,
          std::string_view timestamp) {
    return Json{{"type", type},
                {"sessionId", session},
                {"uuid", uuid},
                {"timestamp", timestamp},
                {"message", {{"role", type}, {"content", text}}}};
}

class SessionLogSyncTest : public ::testing::Test {
protected:
    // The members are built in declaration order, so home exists before the database reads
    // home.environment, and the service gets that same shared database the tests read back
    // through.
    SessionLogSyncTest()
        : database(std::make_shared<TolvaDatabase>(home.environment)),
          service(database, SourceAdapterRegistry()) {}

    // Each call runs every adapter of a default registry over the home with its settings, so
    // calling it again after editing files tests the incremental path.
    LibrarySyncResult sync() { return service.syncAll(home.settings, home.environment); }

    // Hidden conversations are included so sub-agent side chains count; the Claude fixture gives 4
    // here but 2 with includeHidden false.
    std::vector<ConversationRecord> conversations() {
        return database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); });
    }

    // Returns an empty list when the conversation is missing, so a comparison with an expected
    // list fails instead of dereferencing an empty detail.
    std::vector<ConversationRole> roles(const std::string& conversationID) {
        std::vector<ConversationRole> found;
        const auto detail =
            database->read([&](LibraryReader& r) { return r.conversationDetail(conversationID); });
        if (!detail) return found;
        for (const auto& message : detail->messages) found.push_back(message.role);
        return found;
    }

    std::vector<std::string> texts(const std::string& conversationID) {
        std::vector<std::string> found;
        const auto detail =
            database->read([&](LibraryReader& r) { return r.conversationDetail(conversationID); });
        if (!detail) return found;
        for (const auto& message : detail->messages) found.push_back(message.text);
        return found;
    }

    // Copies a fixture folder into the home, every file dated kSessionLogSyncFileTime.
    void copyFixture(std::string_view fixture, std::string_view into) const {
        fs::copy(fs::path(TOLVA_FIXTURES_DIR) / fixture, home.path(into), fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(home.path(into))) {
            if (entry.is_regular_file()) testing::setModificationTime(entry.path(), kSessionLogSyncFileTime);
        }
    }

    // The temporary stream is flushed and closed at the end of its statement, before the time is
    // set; otherwise the write would leave the file dated now. A later time, such as
    // kSessionLogSyncFileTime + 60, is what marks the file as changed to the next sync.
    fs::path appendLine(const fs::path& file, const Json& value, double modified) const {
        std::ofstream(file, std::ios::app) << value.dump() << "\n";
        testing::setModificationTime(file, modified);
        return file;
    }

    // The same search words go to this snapshot and to the full-sync one, so the two strings are
    // comparable.
    std::string snapshot() { return testing::librarySnapshot(*database, kSearchWords); }

    std::string snapshotOfAFullSync() const {
        return testing::snapshotOfAFullSync(home.settings, home.environment, kSearchWords);
    }

    // Each word occurs in a message these tests write, such as "fix the parser" or "twin
    // question".
    static inline const std::vector<std::string> kSearchWords = {"parser", "ledger", "twin", "flag"};

    AdapterHome home;
    std::shared_ptr<TolvaDatabase> database;
    LibrarySyncService service;
};

TEST_F(SessionLogSyncTest, ClaudeCodeStoreFollowsItsTranscripts) {
    copyFixture("claude", ".claude");
    const LibrarySyncResult first = sync();
    EXPECT_TRUE(first.refreshFailures.empty());
    const std::string demoID = "claude:" + std::string(kDemoSession);
    // Two main sessions and two sub-agent transcripts.
    ASSERT_EQ(conversations().size(), 4u);
    EXPECT_EQ(
        database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/false); }).size(),
        2u)
        << "the two sub-agents are hidden";
    const auto demo = database->read([&](LibraryReader& r) { return r.conversationDetail(demoID); });
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->conversation.title, "Why does the build fail on CI?");
    EXPECT_EQ(demo->messages.size(), 7u);
    // 1768035600 is 300 seconds before the 09:05 value checked below, so the first message's text
    // time of 09:00:00Z is parsed to seconds.
    EXPECT_EQ(demo->messages.front().createdAt, 1768035600.0) << "Claude Code's date-time text is read";
    EXPECT_EQ(texts("claude:agent-a1b2c3d"), std::vector<std::string>({"Find where foo.h is included.",
                                                                       "foo.h is included by src/main.c."}));

    // A new line in one transcript: that session is reread, the others are kept as stored.
    const fs::path transcript =
        home.path(".claude/projects/-work-demo/" + std::string(kDemoSession) + ".jsonl");
    // The file is dated 300 seconds after the fixture files, so only this transcript reads as
    // changed.
    appendLine(transcript, line("user", kDemoSession, "u-9", "Thanks, fixed.", "2026-01-10T09:05:00.000Z"),
               kSessionLogSyncFileTime + 300);
    sync();
    EXPECT_EQ(texts(demoID).back(), "Thanks, fixed.");
    // updatedAt follows the new line's own timestamp, 1768035900, not the file's modification
    // time.
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.conversationDetail(demoID); })
                  ->conversation.updatedAt,
              1768035900.0)
        << "the new line's date, 2026-01-10T09:05:00Z";
    // The untouched sub-agent still has its two messages, so keeping a stored session does not
    // drop or duplicate them.
    EXPECT_EQ(texts("claude:agent-a1b2c3d").size(), 2u);
    EXPECT_EQ(conversations().size(), 4u);

    // Deleting one sub-agent transcript must remove its conversation on the next sync: 4 becomes
    // 3.
    fs::remove(home.path(".claude/projects/-work-notes/agent-9f8e7d6c.jsonl"));
    sync();
    EXPECT_EQ(conversations().size(), 3u);
    EXPECT_FALSE(
        database->read([&](LibraryReader& r) { return r.conversationDetail("claude:agent-9f8e7d6c"); }));
}

// Sub-agent transcripts name their parent's session and number their messages from 0: stored under
// their own names, the parent keeps every message of its own.
TEST_F(SessionLogSyncTest, SideChainsDoNotOverwriteTheirParent) {
    const std::string folder = ".claude/projects/p/";
    // The side chain carries the parent's sessionId "S" and is marked isSidechain; it must still
    // land under the file's name, agent-x.
    Json side = line("user", "S", "x1", "agent prompt", "2026-01-01T00:00:10Z");
    side["isSidechain"] = true;
    home.write(folder + "S.jsonl",
               jsonLines({line("user", "S", "1", "parent prompt", "2026-01-01T00:00:00Z"),
                          line("assistant", "S", "2", "parent reply", "2026-01-01T00:00:05Z")}));
    home.write(folder + "S/subagents/agent-x.jsonl", jsonLines({side}));
    sync();
    EXPECT_EQ(texts("claude:S"), std::vector<std::string>({"parent prompt", "parent reply"}));
    EXPECT_FALSE(database->read([&](LibraryReader& r) { return r.conversationDetail("claude:S"); })
                     ->conversation.isHidden);
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.conversationDetail("claude:agent-x"); })
                    ->conversation.isHidden);
}

// Two main transcripts of one session: when only one changes, the other's messages stay.
TEST_F(SessionLogSyncTest, ASessionSplitOverTwoTranscriptsKeepsBoth) {
    const std::string folder = ".claude/projects/p/";
    // Both files name session S and share one modification time; only b is dated later below.
    home.write(folder + "a.jsonl", jsonLines({line("user", "S", "1", "in a", "2026-01-01T00:00:00Z")}),
               kSessionLogSyncFileTime);
    const fs::path b =
        home.write(folder + "b.jsonl", jsonLines({line("user", "S", "2", "in b", "2026-01-01T00:01:00Z")}),
                   kSessionLogSyncFileTime);
    sync();
    EXPECT_EQ(texts("claude:S"), std::vector<std::string>({"in a", "in b"}));
    // Only b changes, so a sync that rereads just b must not drop "in a" from the merged session.
    appendLine(b, line("assistant", "S", "3", "b grows", "2026-01-01T00:02:00Z"),
               kSessionLogSyncFileTime + 60);
    sync();
    EXPECT_EQ(texts("claude:S"), std::vector<std::string>({"in a", "in b", "b grows"}));
}

TEST_F(SessionLogSyncTest, AiderGeminiAndCopilotStoresImport) {
    copyFixture("aider/Projects", "Projects");
    copyFixture("gemini", ".gemini");
    copyFixture("copilot", ".copilot");
    const LibrarySyncResult result = sync();
    EXPECT_TRUE(result.refreshFailures.empty());
    std::map<SourceKind, int> perSource;
    for (const auto& conversation : conversations()) ++perSource[conversation.sourceKind];
    // Each fixture store yields exactly two conversations.
    EXPECT_EQ(perSource, (std::map<SourceKind, int>{
                             {SourceKind::gemini, 2}, {SourceKind::copilot, 2}, {SourceKind::aider, 2}}));
    EXPECT_EQ(texts("copilot:7c1e4b2a").size(), 4u);
    EXPECT_EQ(texts("gemini:5b959dae-2c41-4d8e-9f3a-7d0e1c2b4a56").front(),
              "List the files in src and explain what app.ts does.");

    // The whole session folder goes, as a deleted Copilot session would.
    fs::remove_all(home.path(".copilot/session-state/7c1e4b2a"));
    sync();
    EXPECT_FALSE(database->read([&](LibraryReader& r) { return r.conversationDetail("copilot:7c1e4b2a"); }))
        << "a vanished log takes its conversation along";
}

// Syncs that read only what changed leave the library as a first sync of the same files would.
TEST_F(SessionLogSyncTest, IncrementalSyncsLeaveTheLibraryAsAFullSyncWould) {
    copyFixture("aider/Projects", "Projects");
    copyFixture("gemini", ".gemini");
    copyFixture("copilot", ".copilot");
    // One Copilot session kept in two folders of the same name, which the library merges.
    const auto event = [](std::string_view role, std::string_view text, std::string_view time) {
        return Json{{"role", role}, {"content", text}, {"timestamp", time}};
    };
    // Folders a and b both end in "twin"; b holds one more event than a, and a is the one that
    // grows later.
    const fs::path twin = home.write(".copilot/session-state/a/twin/events.jsonl",
                                     jsonLines({event("user", "twin question", "2026-02-01T10:00:00Z")}));
    home.write(".copilot/session-state/b/twin/events.jsonl",
               jsonLines({event("user", "twin question", "2026-02-01T10:00:00Z"),
                          event("assistant", "twin answer", "2026-02-01T10:00:05Z")}));
    // A chat file written at sync time with no message timestamp; it is removed again below.
    home.write(".gemini/tmp/p/chats/extra.json",
               Json{{"sessionId", "extra"},
                    {"messages", Json::array({{{"type", "user"}, {"content", "fix the parser"}}})}}
                   .dump());
    sync();
    const std::string first = snapshot();
    // The first sync must already equal a full sync before any incremental one is compared.
    EXPECT_EQ(first, snapshotOfAFullSync());

    sync();
    EXPECT_EQ(snapshot(), first) << "nothing changed";

    // One log grows, one file is deleted, one only has its date moved without any content change,
    // and one Aider history gains a heading: each kind of change must still end as a full sync
    // would.
    appendLine(twin, event("assistant", "twin follow-up", "2026-02-01T10:01:00Z"),
               kSessionLogSyncFileTime + 60);
    fs::remove(home.path(".gemini/tmp/p/chats/extra.json"));
    testing::setModificationTime(
        home.path(".gemini/tmp/8e4b7a21/chats/session-2026-04-23T12-52-7d41c2e9.jsonl"),
        kSessionLogSyncFileTime + 60);
    const fs::path history = home.path("Projects/webapp/.aider.chat.history.md");
    std::ofstream(history, std::ios::app) << "\n#### add a flag for the parser\n";
    testing::setModificationTime(history, kSessionLogSyncFileTime + 60);
    sync();
    const std::string incremental = snapshot();
    // Makes sure the edits are visible at all, so the equality below is not met just by an
    // unchanged library.
    EXPECT_NE(incremental, first);
    EXPECT_EQ(incremental, snapshotOfAFullSync());
}

// Claude Code's unchanged transcripts are known from the cursor without being opened; syncs that
// change, add and remove transcripts (one session kept in two files, a side chain among them) still
// leave the library as a first sync would.
// The snapshot without the time of the sync itself, which the prompt history's blob takes.
std::string withoutSyncTimes(const std::string& snapshot) {
    // Blobs without a conversationID get createdAt 0, so two snapshots taken at different moments
    // compare equal.
    Json json = Json::parse(snapshot);
    for (auto& [id, conversation] : json["conversations"].items()) {
        for (Json& blob : conversation["blobs"]) {
            if (!blob.contains("conversationID")) blob["createdAt"] = 0;
        }
    }
    // Re-serialised with an indent of one, so both compared strings have the same layout.
    return json.dump(1);
}

TEST_F(SessionLogSyncTest, ClaudeCodeIncrementalSyncsLeaveTheLibraryAsAFullSyncWould) {
    copyFixture("claude", ".claude");
    // A second transcript of the demo session, so one session spans two files.
    const fs::path continued = home.write(
        ".claude/projects/-work-demo/continued.jsonl",
        jsonLines({line("user", kDemoSession, "u9", "continue the parser work", "2026-01-10T10:00:00Z")}),
        kSessionLogSyncFileTime);
    // A separate session that is deleted before the next sync.
    const fs::path extra = home.write(
        ".claude/projects/-work-notes/extra.jsonl",
        jsonLines({line("user", "extra-session", "x1", "a ledger question", "2026-01-10T11:00:00Z")}),
        kSessionLogSyncFileTime);
    sync();
    const std::string first = withoutSyncTimes(snapshot());
    EXPECT_EQ(first, withoutSyncTimes(snapshotOfAFullSync()));

    sync();
    EXPECT_EQ(withoutSyncTimes(snapshot()), first) << "nothing changed";

    // The second transcript grows, one file goes, and a new session is added, all dated 60 seconds
    // after the rest.
    appendLine(continued,
               line("assistant", kDemoSession, "u10", "the parser is done", "2026-01-10T10:01:00Z"),
               kSessionLogSyncFileTime + 60);
    fs::remove(extra);
    home.write(".claude/projects/-work-notes/new.jsonl",
               jsonLines({line("user", "new-session", "n1", "flag the twin", "2026-01-10T12:00:00Z")}),
               kSessionLogSyncFileTime + 60);
    sync();
    const std::string incremental = withoutSyncTimes(snapshot());
    EXPECT_NE(incremental, first);
    EXPECT_EQ(incremental, withoutSyncTimes(snapshotOfAFullSync()));
    // A further sync with no changes must leave the library as the incremental one left it.
    sync();
    EXPECT_EQ(withoutSyncTimes(snapshot()), incremental) << "nothing changed since";
}

// Gemini CLI's JSON-lines chat log arrives as one titled, dated conversation.
TEST_F(SessionLogSyncTest, GeminiChatLogImports) {
    copyFixture("gemini", ".gemini");
    EXPECT_TRUE(sync().refreshFailures.empty());
    const auto detail = database->read([&](LibraryReader& r) {
        return r.conversationDetail("gemini:7d41c2e9-5a0b-4c3e-8f21-6b9e0d4a1c37");
    });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.title, "Write GEMINI.md for the ledger project");
    // Fractional seconds in the log's timestamps are kept.
    EXPECT_EQ(detail->conversation.createdAt, 1776948772.759);
    EXPECT_EQ(detail->conversation.updatedAt, 1776948940.21);
    // Two assistant entries follow one another because a reply that only called a tool is kept as
    // its own message.
    EXPECT_EQ(roles(detail->conversation.stableID),
              std::vector<ConversationRole>({ConversationRole::system, ConversationRole::user,
                                             ConversationRole::assistant, ConversationRole::assistant,
                                             ConversationRole::user, ConversationRole::system}))
        << "the reply that only called a tool stays";
}

// Copilot CLI 1.0's event log, whose events keep their text in "data", arrives with its dialogue.
TEST_F(SessionLogSyncTest, CopilotDataEventsImport) {
    copyFixture("copilot", ".copilot");
    EXPECT_TRUE(sync().refreshFailures.empty());
    const auto detail =
        database->read([&](LibraryReader& r) { return r.conversationDetail("copilot:b2d4f6a8"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.title, "Why does the ledger total drift by a cent?");
    EXPECT_EQ(detail->conversation.projectPath, "/home/dev/ledger");
    EXPECT_EQ(detail->conversation.createdAt, 1776964117.798);
    EXPECT_EQ(detail->conversation.updatedAt, 1776964298.2);
    // The two tool entries sit between the user's question and the assistant's answer, in log
    // order.
    EXPECT_EQ(roles("copilot:b2d4f6a8"),
              std::vector<ConversationRole>({ConversationRole::system, ConversationRole::system,
                                             ConversationRole::user, ConversationRole::tool,
                                             ConversationRole::tool, ConversationRole::assistant}));
}

}  // namespace
}  // namespace tolva
