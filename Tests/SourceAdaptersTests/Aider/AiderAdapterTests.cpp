/*
 * Tests the Aider adapter, which finds chat history markdown files under default workspace folders
 * or an override root. It splits each file into sessions at its "# aider chat started at" headers,
 * makes one conversation with messages per session, and on later imports uses a cursor to skip
 * files whose fingerprint is unchanged. AiderAdapterTest extends the shared AdapterTest with an
 * import of a chosen installation and a helper that writes a history file with a fixed
 * modification time. The static helpers aiderSections, parsedSectionDate and parseMessages are
 * also tested on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SourceAdapters/Aider/AiderAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::messagesOf;
using testing::textsOf;
namespace fs = std::filesystem;

// Every history written through `history` gets this modification time, so a session without a
// readable header date can be checked to take the file's time.
constexpr double kAiderFileTime = 1740000000;
constexpr std::string_view kHistory = ".aider.chat.history.md";

class AiderAdapterTest : public testing::AdapterTest<AiderAdapter> {
protected:
    // Unlike the base import, which needs exactly one installation, this overload imports
    // whichever installation a test picked from discover().
    SourceImportBatch import(const SourceInstallation& installation,
                             std::optional<ImportCursor> cursor = std::nullopt) const {
        return adapter.importBatch(installation, home.context(std::move(cursor)));
    }
    fs::path history(std::string_view folder, std::string_view text) const {
        return home.write(std::string(folder) + "/" + std::string(kHistory), text, kAiderFileTime);
    }
};

TEST_F(AiderAdapterTest, EachDefaultFolderHoldingAHistoryIsAnInstallation) {
    history("Projects/app", "#### hi\n");
    // A history six folders below "src" is found while one seven below "Code" is not, so the
    // walk's depth limit lies between the two. An empty "Developer" gives no installation.
    history("src/a/b/c/d/e", "#### deep enough\n");
    history("Code/a/b/c/d/e/f", "#### too deep\n");
    fs::create_directories(home.path("Developer"));

    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "aider:" + home.path("Projects").string());
    EXPECT_EQ(found[0].displayName, "Aider (Projects)");
    EXPECT_EQ(found[0].accessMode, SourceAccessMode::readOnly);
    EXPECT_TRUE(found[0].isBeta);
    EXPECT_EQ(found[0].healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(
        found[0].healthMessage,
        "Aider history is imported from markdown chat logs. Set a root override to scan a specific workspace "
        "tree.");
    EXPECT_EQ(found[1].displayName, "Aider (src)");
}

// Linux homes name their workspace folders in lower case; a folder reached under two names (a link,
// or a file system that ignores case) is searched once.
TEST_F(AiderAdapterTest, LowerCaseWorkspaceFoldersAreSearchedToo) {
    history("projects/tool", "#### in projects\n");
    history("Code/app", "#### in Code\n");
    // "code" is a link to "Code", so Code's history must appear only once, and "projects" is
    // listed before "Code".
    fs::create_directory_symlink(home.path("Code"), home.path("code"));

    std::vector<std::string> names;
    for (const SourceInstallation& found : discover()) names.push_back(found.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"Aider (projects)", "Aider (Code)"}));

    fs::remove(home.path("code"));
    // Once "code" is a real folder with its own history, it counts as a third installation.
    history("code/site", "#### in code\n");
    EXPECT_EQ(discover().size(), 3u);
}

TEST_F(AiderAdapterTest, OverridesAreUsedUnlessBlank) {
    const auto file = history("Projects/app", "#### hi\n");
    home.settings.customRoots["aider"] = "   ";
    // A whitespace-only override is ignored and the defaults are searched.
    EXPECT_EQ(discover().size(), 1u) << "a blank override is ignored";

    home.settings.customRoots["aider"] = "~/nowhere";
    EXPECT_TRUE(discover().empty()) << "an override naming nothing finds nothing, defaults untried";

    // An override may name the history file itself; the root is then that file, and the display
    // name comes from its folder.
    home.settings.customRoots["aider"] = file.string();
    const auto found = discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rootPath, file.string());
    EXPECT_EQ(found[0].displayName, "Aider (app)");
    EXPECT_EQ(import(found[0]).conversations.size(), 1u);
}

TEST_F(AiderAdapterTest, ImportsARealChatHistory) {
    fs::copy(fs::path(TOLVA_FIXTURES_DIR) / "aider", home.path(""), fs::copy_options::recursive);
    const auto found = discover();
    ASSERT_EQ(found.size(), 1u);
    const SourceImportBatch batch = import(found[0]);
    const std::string file = home.path("Projects/webapp/.aider.chat.history.md").string();
    // One file holds two sessions, each known as the file path plus "#" and its index, and the
    // newer session comes first.
    ASSERT_EQ(conversationIDs(batch),
              std::vector<std::string>({"aider:" + file + "#1", "aider:" + file + "#0"}))
        << "newest first";

    const ConversationRecord& first = batch.conversations[1];
    EXPECT_EQ(first.title, "add a --verbose flag to cli.py");
    EXPECT_EQ(first.sourceConversationID, file + "#0");
    // The project path is the history file's folder with a trailing slash.
    EXPECT_EQ(first.projectPath, home.path("Projects/webapp").string() + "/");
    EXPECT_EQ(first.subtitle, first.projectPath);
    EXPECT_EQ(first.createdAt, 1764788531.0) << "2025-12-03 14:02:11 in New York";
    EXPECT_EQ(first.confidence, 0.82);
    EXPECT_FALSE(first.isWritable);
    EXPECT_EQ(first.rawMetadataJSON,
              writeJsonCompact(Json{{"header", "# aider chat started at 2025-12-03 14:02:11"},
                                    {"historyFile", file},
                                    {"sessionIndex", 0}}));
    const auto messages = messagesOf(batch, first.stableID);
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) roles.push_back(message.role);
    // Lines quoted with "> " become tool messages, "####" lines become user messages, and plain
    // text becomes assistant messages.
    EXPECT_EQ(roles, std::vector<ConversationRole>({ConversationRole::tool, ConversationRole::user,
                                                    ConversationRole::assistant, ConversationRole::tool,
                                                    ConversationRole::user}));
    EXPECT_EQ(messages[0].text,
              "/usr/local/bin/aider --model sonnet\nAider v0.86.1\nGit repo: .git with 12 files");
    EXPECT_TRUE(
        messages[2].text.starts_with("I'll add the flag to the argument parser.\n\ncli.py\n```python"));
    // The message ID adds another "aider:" prefix to the conversation's stable ID, which already
    // starts with "aider:".
    EXPECT_EQ(messages[4].stableID, "aider:aider:" + file + "#0:message:4");
    EXPECT_EQ(batch.conversations[0].createdAt, 1764857740.0);
    EXPECT_EQ(batch.conversations[0].lastMessagePreview,
              "The fixture path is relative; run pytest from the repository root.");

    ASSERT_EQ(batch.rawBlobs.size(), 2u);
    // Each session keeps its own markdown as a raw blob, beginning at its header.
    EXPECT_EQ(batch.rawBlobs[0].id, first.stableID + ":markdown");
    EXPECT_TRUE(
        batch.rawBlobs[0].content.starts_with("# aider chat started at 2025-12-03 14:02:11\n\n> /usr"));
    EXPECT_EQ(batch.cursor->cursorKey, "aider-history-markdown-v2");
}

TEST_F(AiderAdapterTest, SectionsAndTheirDates) {
    const auto sections = AiderAdapter::aiderSections(
        "\n  \nhello\n# aider chat started at 2024-05-01 10:00:00\n# aider chat started at 2024-05-01 "
        "10:00:00 \n");
    ASSERT_EQ(sections.size(), 3u);
    // Text before the first header becomes a session with an "unknown" header, and leading blank
    // lines are dropped from its body.
    EXPECT_EQ(sections[0], (AiderAdapter::Section{"# aider chat started at unknown", "hello",
                                                  "# aider chat started at unknown\nhello"}));
    EXPECT_EQ(sections[1].body, "");
    EXPECT_EQ(sections[1].raw, "# aider chat started at 2024-05-01 10:00:00");
    EXPECT_EQ(AiderAdapter::parsedSectionDate(sections[1].header), 1714572000.0);
    // A trailing space after the time stops the date from parsing, as does an impossible date such
    // as February 30.
    EXPECT_EQ(AiderAdapter::parsedSectionDate(sections[2].header), std::nullopt) << "a trailing blank";
    EXPECT_EQ(AiderAdapter::parsedSectionDate("# aider chat started at 2024-02-30 10:00:00"), std::nullopt);
    EXPECT_EQ(AiderAdapter::parsedSectionDate("# aider chat started at unknown"), std::nullopt);
}

TEST_F(AiderAdapterTest, MessagesOfASessionBody) {
    const auto messages = AiderAdapter::parseMessages(
        "#### fix the parser\n#### and add tests\n\nSure.\n> Applied edit to a.py\n> Commit abc\n\nDone.\n"
        "####\n   > note\r\n> after a carriage return",
        "aider:x", 5);
    // Each "####" line is its own user message, and consecutive "> " lines join into one tool
    // message. A bare "####" with no space stays in the assistant text, and indentation before ">"
    // and a carriage return before "\n" are both dropped.
    EXPECT_EQ(textsOf(messages), std::vector<std::string>({"fix the parser", "and add tests", "Sure.",
                                                           "Applied edit to a.py\nCommit abc", "Done.\n####",
                                                           "note", "after a carriage return"}));
    EXPECT_EQ(messages[4].role, ConversationRole::assistant);
    EXPECT_EQ(messages[5].role, ConversationRole::tool);
    EXPECT_EQ(messages[6].ordinal, 6);
    // Each message's ordinal is its index, and its createdAt is the time passed as the third
    // argument.
    EXPECT_EQ(messages[6].createdAt, 5);
}

TEST_F(AiderAdapterTest, EmptySessionsAndUnreadableFiles) {
    history("Projects/a",
            "# aider chat started at 2024-05-01 10:00:00\n# aider chat started at 2024-05-02 10:00:00\n"
            "# aider chat started at x\n#### third\n");
    // This file is not valid UTF-8, so it yields no conversation, yet it is still recorded in the
    // cursor.
    home.write("Projects/b/" + std::string(kHistory), "#### \xff\n");
    const auto found = discover();
    ASSERT_EQ(found.size(), 1u);
    const SourceImportBatch batch = import(found[0]);
    ASSERT_EQ(batch.conversations.size(), 3u);
    // Newest first puts session #2, dated by the file time, ahead of the two header-dated
    // sessions. That leaves session #0 last: it has no messages, so its confidence is lower and
    // its title falls back to the folder name.
    const ConversationRecord& empty = batch.conversations[2];
    EXPECT_TRUE(empty.sourceConversationID.ends_with("#0"));
    EXPECT_EQ(empty.confidence, 0.4);
    EXPECT_EQ(empty.messageCount, 0);
    EXPECT_EQ(empty.title, "a");
    EXPECT_EQ(empty.lastMessagePreview, std::nullopt);
    EXPECT_TRUE(batch.conversations[0].sourceConversationID.ends_with("#2")) << "indices count every session";
    EXPECT_EQ(batch.conversations[0].createdAt, kAiderFileTime)
        << "an unreadable header date gives the file's time";
    EXPECT_EQ(Json::parse(batch.cursor->payloadJSON)["files"].size(), 2u)
        << "the non-UTF-8 file stays in the cursor";

    fs::remove_all(home.path("Projects/a"));
    // With no readable history left under the root, the import returns a single diagnostic whose
    // ID carries the installation ID.
    const SourceImportBatch none = import(found[0]);
    ASSERT_EQ(none.diagnostics.size(), 1u);
    EXPECT_EQ(none.diagnostics[0].id, "aider-empty-" + found[0].id);
    EXPECT_EQ(none.diagnostics[0].message,
              "No Aider chat history files were found under " + found[0].rootPath + ".");
}

TEST_F(AiderAdapterTest, ALinkedHistoryFileIsKnownByItsResolvedPath) {
    const auto real = history("elsewhere/app", "#### hi\n");
    fs::create_directories(home.path("Projects/link"));
    fs::create_symlink(real, home.path("Projects/link") / kHistory);
    fs::create_directory_symlink(home.path("elsewhere/app"), home.path("Projects/dirlink"));
    const auto found = discover();
    // The default walk skips both a linked history file and a linked folder, so nothing is
    // discovered.
    ASSERT_EQ(found.size(), 0u) << "the walk takes neither linked files nor linked folders";

    home.settings.customRoots["aider"] = (home.path("Projects/link") / kHistory).string();
    const SourceImportBatch batch = import(discover().at(0));
    ASSERT_EQ(batch.conversations.size(), 1u);
    // Conversations record the resolved file and its real folder, while the cursor keys the file
    // by the linked path as given.
    EXPECT_EQ(batch.conversations[0].sourceFilePath, real.string());
    EXPECT_EQ(batch.conversations[0].projectPath, home.path("elsewhere/app").string() + "/");
    EXPECT_EQ(batch.conversations[0].title, "hi");
    EXPECT_TRUE(Json::parse(batch.cursor->payloadJSON)["files"].contains(
        (home.path("Projects/link") / kHistory).string()));
}

// A history file whose fingerprint the cursor holds is not read again; its sessions are retained.
TEST_F(AiderAdapterTest, ImportsIncrementally) {
    const fs::path kept = history("Projects/kept", "#### one\n# aider chat started at x\n#### two\n");
    const fs::path changed = history("Projects/changed", "#### three\n");
    const fs::path gone = history("Projects/gone", "#### four\n");
    const SourceInstallation found = discover().at(0);
    SourceImportBatch batch = import(found);
    ASSERT_EQ(batch.conversations.size(), 4u);

    // Each file is rewritten without its fingerprint changing, so the next import reads none of
    // them and retains every session ID, both of kept's included.
    for (const fs::path& file : {kept, changed, gone}) testing::overwriteKeepingFingerprint(file);
    batch = import(found, batch.cursor);
    EXPECT_TRUE(batch.conversations.empty()) << "not one file was read";
    EXPECT_EQ(batch.retainedConversationIDs,
              std::set<std::string>({"aider:" + kept.string() + "#0", "aider:" + kept.string() + "#1",
                                     "aider:" + changed.string() + "#0", "aider:" + gone.string() + "#0"}));
    EXPECT_TRUE(batch.diagnostics.empty());

    // A new body and a later time change this file's fingerprint, so it alone is read again. The
    // deleted file's session drops out of the retained set, and kept's sessions stay retained.
    home.write("Projects/changed/" + std::string(kHistory), "#### three\n#### and more\n",
               kAiderFileTime + 1);
    fs::remove(gone);
    batch = import(found, batch.cursor);
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>({"aider:" + changed.string() + "#0"}));
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>({"three", "and more"}));
    EXPECT_EQ(batch.retainedConversationIDs,
              std::set<std::string>({"aider:" + kept.string() + "#0", "aider:" + kept.string() + "#1"}));
}

}  // namespace
}  // namespace tolva
