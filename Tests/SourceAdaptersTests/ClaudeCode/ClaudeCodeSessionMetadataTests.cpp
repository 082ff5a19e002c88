/*
 * Checks the loaders that gather Claude Code session metadata from sessions-index.json files, from
 * history lines and from desktop session files, each test writing its inputs as text or into a
 * TemporaryDirectory. Index entries come back as a map keyed by session id, where a later file or
 * entry replaces an earlier one. History entries come back as a map where a session's last line
 * wins, and desktop entries as a vector in file order. Several tests load only some sessions, from
 * text or from a file, and compare the result with the matching part of a whole load, so both
 * paths must stay in step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SourceAdapters/Internal/ClaudeCode/ClaudeCodeSessionMetadata.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::ClaudeCodeSessionMetadata {
namespace {

using testing::TemporaryDirectory;

TEST(ClaudeSessionIndex, LaterFilesAndLaterEntriesWinAndBadFilesGiveNothing) {
    TemporaryDirectory dir;
    // The first file covers the key spellings. "archived" sets isArchived, but s3 shows that an
    // explicit "isArchived":false beats "archived":true. A modified given as a string rather than
    // a number leaves kDistantPast, and the entry without a sessionId is dropped.
    const auto first = dir.write("a/sessions-index.json", R"({"entries":[
        {"sessionId":"s1","summary":"old","modified":1700000000000},
        {"sessionId":"s2","summary":"two","archived":true},
        {"sessionId":"s3","isArchived":false,"archived":true,"modified":"2025-01-01T00:00:00Z"},
        {"summary":"no session id"}]})");
    // Coming after the first file, this entry replaces s1 as a whole, so its summary becomes "new"
    // and isSidechain turns true.
    const auto second = dir.write("b/sessions-index.json",
                                  R"({"entries":[{"sessionId":"s1","summary":"new","isSidechain":true}]})");
    const auto mixed = dir.write("c/sessions-index.json", R"({"entries":[{"sessionId":"s4"}, 3]})");
    const auto broken = dir.write("d/sessions-index.json", R"({"entries":[)");

    // The broken file and the path that does not exist add nothing, but they do not stop the files
    // around them, which leaves exactly s1, s2 and s3.
    const auto entries = loadIndexEntries({first, second, mixed, broken, dir.path() / "missing.json"});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.at("s1").summary, "new");
    EXPECT_TRUE(entries.at("s1").isSidechain);
    EXPECT_TRUE(entries.at("s2").isArchived);
    EXPECT_FALSE(entries.at("s3").isArchived);
    EXPECT_EQ(entries.at("s3").modified, kDistantPast);
    EXPECT_EQ(entries.count("s4"), 0u) << "a non-object element spoils its whole file";

    // The dictionary fills every absent field: strings as "", booleans as false, and modified as a
    // number of seconds, here kDistantPast written as -62135769600. The compact writer puts the
    // keys in alphabetical order.
    EXPECT_EQ(writeJsonCompact(entries.at("s3").dictionary()),
              R"({"firstPrompt":"","isArchived":false,"isSidechain":false,"modified":-62135769600,)"
              R"("projectPath":"","sessionId":"s3","summary":""})");
}

TEST(ClaudeSessionIndex, MillisecondModifiedDates) {
    TemporaryDirectory dir;
    const auto file =
        dir.write("sessions-index.json", R"({"entries":[{"sessionId":"s","modified":1700000000500}]})");
    // The index stores modified in milliseconds, so 1700000000500 divided by 1000 gives
    // 1700000000.5 seconds, keeping the fraction.
    EXPECT_DOUBLE_EQ(loadIndexEntries({file}).at("s").modified, 1700000000.5);
}

TEST(ClaudeHistory, TheLastPromptOfASessionWins) {
    // Lines that are not JSON are skipped, and a line may end in \r\n or have no end at all. A
    // later line of s replaces the earlier one whole, so project "/p" from the first line is not
    // carried over. The last line's project of 7 is not a string, so project stays nullopt.
    const auto entries = loadHistoryEntries(
        "{\"display\":\"one\",\"project\":\"/p\",\"sessionId\":\"s\"}\n"
        "not json\n"
        "{\"display\":\"two\",\"sessionId\":\"s\"}\n"
        "{\"display\":\"other\",\"sessionId\":\"t\"}\r\n"
        "{\"display\":\"three\",\"project\":7,\"sessionId\":\"s\"}");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("s").display, "three");
    EXPECT_EQ(entries.at("s").project, std::nullopt);
    // A project that is nullopt is written as "" in the dictionary.
    EXPECT_EQ(writeJsonCompact(entries.at("s").dictionary()),
              R"({"display":"three","project":"","sessionId":"s"})");
}

// The title passes over slash commands; the entry's display stays the last line's. In a history of
// megabytes, parsed in slices side by side, the typed line may lie slices before the last one.
TEST(ClaudeHistory, TheTypedLinePassesOverSlashCommands) {
    const std::string lines =
        "{\"display\":\"fix the parser\",\"sessionId\":\"s\"}\n"
        "{\"display\":\"/model\",\"sessionId\":\"s\"}\n"
        "{\"display\":\" /exit \",\"sessionId\":\"s\"}\n"
        "{\"display\":\"/clear\",\"sessionId\":\"t\"}\n";
    // The second history appends 3 MiB (3u << 20 = 3145728) of empty lines and a final "/cost"
    // line for s, so the typed line lies far before the last one.
    for (const std::string& history :
         {lines, lines + std::string(3u << 20, '\n') + "{\"display\":\"/cost\",\"sessionId\":\"s\"}\n"}) {
        SCOPED_TRACE(history.size());
        const auto entries = loadHistoryEntries(history);
        EXPECT_EQ(entries.at("s").typedDisplay, "fix the parser");
        // t has only a slash command, so it has no typed line at all.
        EXPECT_EQ(entries.at("t").typedDisplay, std::nullopt);
        // The same typed line must come back when only s is asked for.
        EXPECT_EQ(loadHistoryEntries(history, {"s"}).at("s").typedDisplay, "fix the parser");
    }
    // " /exit " counts as a slash command once trimmed, yet display keeps it as written, spaces
    // included.
    EXPECT_EQ(loadHistoryEntries(lines).at("s").display, " /exit ");
}

// A history of megabytes is parsed in slices side by side: a session's last line wins across them,
// whichever slice each of its lines falls in and whatever ends the lines.
TEST(ClaudeHistory, TheLastPromptOfASessionWinsAcrossALongHistory) {
    std::string history;
    constexpr int kLines = 30000;
    for (int line = 0; line < kLines; ++line) {
        history += "{\"display\":\"" + std::to_string(line) + "\",\"sessionId\":\"s" +
                   std::to_string(line % 97) + "\",\"project\":\"/padding/" + std::string(line % 50, 'p') +
                   "\"}";
        // Line ends rotate with line % 3: 0 gives \r\n, 1 gives \n and 2 gives \n followed by an
        // empty line, so the slices meet every kind of line end.
        history += line % 3 == 0 ? "\r\n" : line % 3 == 1 ? "\n" : "\n\n";
    }
    // The last line has no line end and belongs to s5, so s5's expected display is "unended"
    // instead of a number.
    history += "{\"display\":\"unended\",\"sessionId\":\"s5\"}";
    // Guards that the built text stays over 2 MiB (2u << 20 = 2097152 bytes), so it remains a
    // history of megabytes even if the line format changes.
    ASSERT_GT(history.size(), 2u << 20);
    const auto entries = loadHistoryEntries(history);
    ASSERT_EQ(entries.size(), 97u);
    for (int session = 0; session < 97; ++session) {
        // last is the highest of the 30000 line indexes whose remainder modulo 97 equals session.
        // For session 0, 29999 % 97 is 26, so last is 29999 - 26 = 29973, and 29973 = 97 × 309.
        const int last = kLines - 1 - (kLines - 1 - session) % 97;
        SCOPED_TRACE(session);
        EXPECT_EQ(entries.at("s" + std::to_string(session)).display,
                  session == 5 ? "unended" : std::to_string(last));
    }
}

// Loaded for some sessions, from its text or line by line from its file, the history gives what
// the whole load gives for them: their last line wins also when it spells the id with escapes or
// lies across the file reader's chunks, and a line that only mentions an id elsewhere or belongs to
// another session changes nothing.
TEST(ClaudeHistory, TheEntriesOfSomeSessionsAreThoseOfTheWholeHistory) {
    const std::string history =
        "{\"display\":\"one\",\"project\":\"/p\",\"sessionId\":\"s1\"}\n"
        "{\"display\":\"about s1\",\"sessionId\":\"t\"}\n"
        "{\"display\":\"two\",\"sessionId\":\"\\u0073\\u0031\"}\r\n"
        "{\"display\":\"slash\",\"sessionId\":\"a\\/b\"}\n"
        "{\"display\":\"quote\",\"sessionId\":\"q\\\"\"}\n"
        "{\"display\":\"" +
        std::string(3 << 20, 'x') +
        "\",\"sessionId\":\"long\"}\n"
        "{\"display\":\"last t\",\"sessionId\":\"t\"}";
    const auto whole = loadHistoryEntries(history);
    ASSERT_EQ(whole.size(), 5u);
    TemporaryDirectory dir;
    const auto file = dir.write("history.jsonl", history);
    // Each selection is checked, including one that names a missing id and the empty one, which
    // must give an empty map.
    const std::vector<std::vector<std::string_view>> selections = {
        {"s1"}, {"t"}, {"a/b"}, {"q\""}, {"long"}, {"s1", "t", "missing"}, {}};
    for (const auto& sessions : selections) {
        // The expected entries are the whole load filtered down to the asked ids, so only the
        // selection logic is under test.
        std::map<std::string, ClaudeHistoryEntry> expected;
        for (const auto& [id, entry] : whole) {
            if (std::find(sessions.begin(), sessions.end(), id) != sessions.end())
                expected.emplace(id, entry);
        }
        // The text loader and the file loader must each give the same entries for every selection.
        for (const auto& some :
             {loadHistoryEntries(history, sessions), loadHistoryFileEntries(file, sessions)}) {
            ASSERT_EQ(some.size(), expected.size());
            for (const auto& [id, entry] : expected) {
                SCOPED_TRACE(id);
                ASSERT_TRUE(some.contains(id));
                EXPECT_EQ(some.at(id).dictionary(), entry.dictionary());
            }
        }
    }
    // The escaped spelling of s1 comes later, so it wins with display "two".
    EXPECT_EQ(loadHistoryEntries(history, {"s1"}).at("s1").display, "two");
    EXPECT_EQ(loadHistoryFileEntries(file, {"s1"}).at("s1").display, "two");
    // A file that does not exist gives an empty map.
    EXPECT_TRUE(loadHistoryFileEntries(dir.path() / "missing.jsonl", {"s1"}).empty());
}

TEST(ClaudeDesktopSessions, EntriesInFileOrderWithTheirWorkingFolder) {
    TemporaryDirectory dir;
    // originCwd fills cwd when cwd is absent.
    const auto a =
        dir.write("a.json", R"({"sessionId":"d1","cliSessionId":"c1","originCwd":"/origin","title":"A"})");
    // A cwd that is not a string also falls back to originCwd.
    const auto b = dir.write("b.json", R"({"sessionId":"d2","cwd":5,"originCwd":"/fallback"})");
    // Without a sessionId the file gives no entry, even though cliSessionId is set.
    const auto c = dir.write("c.json", R"({"cliSessionId":"c3"})");
    // A repeated sessionId is not merged: d1 appears again as a third entry, in file order, with
    // its own cwd.
    const auto d = dir.write("d.json", R"({"sessionId":"d1","cwd":"/second"})");

    const auto entries = loadDesktopSessionEntries({a, b, c, d});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].cwd, "/origin");
    EXPECT_EQ(entries[0].cliSessionID, "c1");
    EXPECT_EQ(entries[1].cwd, "/fallback");
    EXPECT_EQ(entries[2].cwd, "/second");
    // An absent cliSessionId and title are written as "", and the writer escapes the slash in cwd
    // as \/.
    EXPECT_EQ(writeJsonCompact(entries[1].dictionary()),
              R"({"cliSessionId":"","cwd":"\/fallback","sessionId":"d2","title":""})");
}

// Loaded for some sessions, the index and desktop files give what the whole load gives for them:
// a later file still wins, an id spelt with escapes is found, and a file naming none of them (or
// naming one only inside another session's text) adds nothing.
TEST(ClaudeSessionMetadata, TheIndexAndDesktopEntriesOfSomeSessionsAreThoseOfTheWholeLoad) {
    TemporaryDirectory dir;
    // The index files repeat the whole-load rules: c's escaped s1 comes later than a's s1, t's
    // summary only mentions s1, and d holds the escaped slash and quote ids.
    const std::vector<std::filesystem::path> index = {
        dir.write(
            "a/sessions-index.json",
            R"({"entries":[{"sessionId":"s1","summary":"old"},{"sessionId":"t","summary":"about s1"}]})"),
        dir.write("b/sessions-index.json", R"({"entries":[{"sessionId":"u","summary":"other"}]})"),
        dir.write("c/sessions-index.json", R"({"entries":[{"sessionId":"\u0073\u0031","summary":"new"}]})"),
        dir.write("d/sessions-index.json", R"({"entries":[{"sessionId":"a\/b"},{"sessionId":"q\""}]})")};
    // A desktop entry matches through either sessionId or cliSessionId. For s1, d1 is found by its
    // cliSessionId and d3 by its escaped sessionId; for a/b, d4 is found by its cliSessionId. d2's
    // title only mentions s1.
    const std::vector<std::filesystem::path> desktop = {
        dir.write("d1.json", R"({"sessionId":"d1","cliSessionId":"s1","cwd":"/one"})"),
        dir.write("d2.json", R"({"sessionId":"t","title":"about s1"})"),
        dir.write("d3.json", R"({"sessionId":"\u0073\u0031","cwd":"/escaped"})"),
        dir.write("d4.json", R"({"sessionId":"u","cliSessionId":"a\/b"})")};
    const auto wholeIndex = loadIndexEntries(index);
    const auto wholeDesktop = loadDesktopSessionEntries(desktop);
    const std::vector<std::vector<std::string_view>> selections = {
        {"s1"}, {"t"}, {"u"}, {"a/b"}, {"q\""}, {"s1", "u", "missing"}, {}};
    for (const auto& sessions : selections) {
        const auto asked = [&](const std::string& id) {
            return std::find(sessions.begin(), sessions.end(), id) != sessions.end();
        };
        // Results are compared as vectors of dictionaries, so the partial loads must also keep the
        // whole load's order.
        std::vector<Json> expectedIndex, someIndex, expectedDesktop, someDesktop;
        for (const auto& [id, entry] : wholeIndex) {
            if (asked(id)) expectedIndex.push_back(entry.dictionary());
        }
        for (const auto& [id, entry] : loadIndexEntries(index, sessions))
            someIndex.push_back(entry.dictionary());
        for (const auto& entry : wholeDesktop) {
            // A desktop entry is selected when its sessionID or, if present, its cliSessionID is
            // asked for.
            if (asked(entry.sessionID) || (entry.cliSessionID && asked(*entry.cliSessionID)))
                expectedDesktop.push_back(entry.dictionary());
        }
        for (const auto& entry : loadDesktopSessionEntries(desktop, sessions))
            someDesktop.push_back(entry.dictionary());
        SCOPED_TRACE(sessions.empty() ? "none" : std::string(sessions.front()));
        EXPECT_EQ(someIndex, expectedIndex);
        EXPECT_EQ(someDesktop, expectedDesktop);
    }
    EXPECT_EQ(loadIndexEntries(index, {"s1"}).at("s1").summary, "new");
    // s1 is asked for through d1's cliSessionId and d3's escaped sessionId, giving two entries.
    EXPECT_EQ(loadDesktopSessionEntries(desktop, {"s1"}).size(), 2u);
}

}  // namespace
}  // namespace tolva::ClaudeCodeSessionMetadata
