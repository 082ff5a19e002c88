/*
 * Checks the index, history and desktop session loaders through the header at
 * SourceAdapters/ClaudeCodeSessionMetadata.h, with whole loads only, using the same inputs and
 * expectations as the matching tests under ClaudeCode. Index entries are keyed by session id with
 * later files winning, history keeps each session's last line, and desktop entries stay in file
 * order.
 */
#include <gtest/gtest.h>

#include "SourceAdapters/ClaudeCodeSessionMetadata.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::ClaudeCodeSessionMetadata {
namespace {

using testing::TemporaryDirectory;

TEST(ClaudeSessionIndex, LaterFilesAndLaterEntriesWinAndBadFilesGiveNothing) {
    TemporaryDirectory dir;
    // "archived" sets isArchived only when "isArchived" is absent, a modified given as a string
    // leaves kDistantPast, and an entry without a sessionId is dropped.
    const auto first = dir.write("a/sessions-index.json", R"({"entries":[
        {"sessionId":"s1","summary":"old","modified":1700000000000},
        {"sessionId":"s2","summary":"two","archived":true},
        {"sessionId":"s3","isArchived":false,"archived":true,"modified":"2025-01-01T00:00:00Z"},
        {"summary":"no session id"}]})");
    const auto second = dir.write("b/sessions-index.json",
                                  R"({"entries":[{"sessionId":"s1","summary":"new","isSidechain":true}]})");
    const auto mixed = dir.write("c/sessions-index.json", R"({"entries":[{"sessionId":"s4"}, 3]})");
    const auto broken = dir.write("d/sessions-index.json", R"({"entries":[)");

    // The broken file and the missing path contribute nothing, while the second file's s1 replaces
    // the first's, leaving three sessions.
    const auto entries = loadIndexEntries({first, second, mixed, broken, dir.path() / "missing.json"});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("s1").summary, "new");
    EXPECT_TRUE(entries.at("s1").isSidechain);
    EXPECT_TRUE(entries.at("s2").isArchived);
    EXPECT_FALSE(entries.at("s3").isArchived);
    EXPECT_EQ(entries.at("s3").modified, kDistantPast);
    EXPECT_EQ(entries.count("s4"), 0u) << "a non-object element spoils its whole file";

    EXPECT_EQ(writeJsonCompact(entries.at("s3").dictionary()),
              R"({"firstPrompt":"","isArchived":false,"isSidechain":false,"modified":-62135769600,)"
              R"("projectPath":"","sessionId":"s3","summary":""})");
}

TEST(ClaudeSessionIndex, MillisecondModifiedDates) {
    TemporaryDirectory dir;
    const auto file =
        dir.write("sessions-index.json", R"({"entries":[{"sessionId":"s","modified":1700000000500}]})");
    // 1700000000500 milliseconds divided by 1000 give 1700000000.5 seconds.
    EXPECT_DOUBLE_EQ(loadIndexEntries({file}).at("s").modified, 1700000000.5);
}

TEST(ClaudeHistory, TheLastPromptOfASessionWins) {
    // The line that is not JSON is skipped, and the last line of s replaces the whole entry, so
    // its non-string project leaves nullopt.
    const auto entries = loadHistoryEntries(
        "{\"display\":\"one\",\"project\":\"/p\",\"sessionId\":\"s\"}\n"
        "not json\n"
        "{\"display\":\"two\",\"sessionId\":\"s\"}\n"
        "{\"display\":\"other\",\"sessionId\":\"t\"}\r\n"
        "{\"display\":\"three\",\"project\":7,\"sessionId\":\"s\"}");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("s").display, "three");
    EXPECT_EQ(entries.at("s").project, std::nullopt);
    EXPECT_EQ(writeJsonCompact(entries.at("s").dictionary()),
              R"({"display":"three","project":"","sessionId":"s"})");
}

TEST(ClaudeDesktopSessions, EntriesInFileOrderWithTheirWorkingFolder) {
    TemporaryDirectory dir;
    const auto a =
        dir.write("a.json", R"({"sessionId":"d1","cliSessionId":"c1","originCwd":"/origin","title":"A"})");
    const auto b = dir.write("b.json", R"({"sessionId":"d2","cwd":5,"originCwd":"/fallback"})");
    const auto c = dir.write("c.json", R"({"cliSessionId":"c3"})");
    const auto d = dir.write("d.json", R"({"sessionId":"d1","cwd":"/second"})");

    // cwd falls back to originCwd when it is absent or not a string. The file without a sessionId
    // is skipped, and the repeated d1 stays as its own entry.
    const auto entries = loadDesktopSessionEntries({a, b, c, d});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].cwd, "/origin");
    EXPECT_EQ(entries[0].cliSessionID, "c1");
    EXPECT_EQ(entries[1].cwd, "/fallback");
    EXPECT_EQ(entries[2].cwd, "/second");
    EXPECT_EQ(writeJsonCompact(entries[1].dictionary()),
              R"({"cliSessionId":"","cwd":"\/fallback","sessionId":"d2","title":""})");
}

}  // namespace
}  // namespace tolva::ClaudeCodeSessionMetadata
