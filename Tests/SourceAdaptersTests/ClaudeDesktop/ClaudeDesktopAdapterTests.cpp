// The Claude Desktop adapter over LevelDB-like store files written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/CacheTestSupport.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::findConversation;
using testing::messagesOf;
using testing::textsOf;
using testing::utf16;

// The store folder relative to the test home; the installation root is the Claude folder that
// holds it.
constexpr std::string_view kStore =
    "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb/";
constexpr double kJune10 = 1718000000;  // 2024-06-10 06:13:20 UTC

// A LevelDB record around a draft value: binary framing, the key and the JSON value.
std::string draftEntry(std::string_view id, std::string_view text, std::string_view updatedAt) {
    // The fixed framing bytes surround the key "store:chat-draft:<id>" and its value. text and
    // updatedAt are spliced in raw, so text must already be escaped as a JSON string and updatedAt
    // written as a JSON number.
    return std::string("\x01\x8f\x02\x00\x17", 5) + "store:chat-draft:" + std::string(id) +
           std::string("\x00\x05", 2) + R"({"value":{"text":")" + std::string(text) + R"(","updatedAt":)" +
           std::string(updatedAt) + "}}" + std::string("\xff\x00", 2);
}

// A fixture over AdapterTest for ClaudeDesktopAdapter whose only addition is storeFile.
class ClaudeDesktopAdapterTest : public testing::AdapterTest<ClaudeDesktopAdapter> {
protected:
    // Writes a file into the store folder with the given modification time; the cursor test
    // changes that time to make the store look changed.
    std::filesystem::path storeFile(std::string_view name, std::string_view bytes,
                                    double modified = kJune10) const {
        return home.write(std::string(kStore) + std::string(name), bytes, modified);
    }
};

TEST_F(ClaudeDesktopAdapterTest, OneInstallationForTheDataFolderWhenSwitchedOn) {
    // With nothing on disk there is no installation; an empty log file in the store is enough for
    // one.
    EXPECT_TRUE(discover().empty());
    storeFile("000003.log", "");
    const SourceInstallation found = installation();
    const std::string root = home.path("Library/Application Support/Claude").string();
    EXPECT_EQ(found.id, "claude-desktop:" + root);
    EXPECT_EQ(found.rootPath, root);
    EXPECT_EQ(found.displayName, "Claude Desktop");
    EXPECT_EQ(found.accessMode, SourceAccessMode::readOnly);
    EXPECT_TRUE(found.isBeta);
    EXPECT_EQ(found.healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(found.healthMessage, "LevelDB extraction is best-effort and currently focused on drafts.");

    // Switching the beta setting off hides the installation.
    home.settings.enableClaudeDesktopBeta = false;
    EXPECT_TRUE(discover().empty());
    home.settings.enableClaudeDesktopBeta = true;
    // A custom root under "~" that names a missing folder gives no installation.
    home.settings.customRoots["claudeDesktop"] = "~/nowhere";
    EXPECT_TRUE(discover().empty()) << "an override naming nothing is not replaced by the default";
}

// The Linux data folder comes after the Mac-shaped one; a folder holding only the skills folder of
// Tolva's built-in skill is no sign of the app.
TEST_F(ClaudeDesktopAdapterTest, TheLinuxDataFolderCountsWhenTheAppMadeIt) {
    // Folders that hold only Tolva's skill file are not counted, in either place.
    home.write(".config/Claude/skills/tolva/SKILL.md", "the built-in skill");
    home.write("Library/Application Support/Claude/skills/tolva/SKILL.md", "the built-in skill");
    EXPECT_TRUE(discover().empty());
    // A config.json in .config/Claude is enough for the Linux folder to count.
    home.write(".config/Claude/config.json", "{}");
    EXPECT_EQ(installation().rootPath, home.path(".config/Claude").string());
    // Once the Mac-shaped store exists, that folder is chosen over the Linux one.
    storeFile("000003.log", "");
    EXPECT_EQ(installation().rootPath, home.path("Library/Application Support/Claude").string());

    home.settings.customRoots["claudeDesktop"] = "~/.config/Claude/skills";
    EXPECT_EQ(installation().rootPath, home.path(".config/Claude/skills").string())
        << "an override is taken as it stands";
}

TEST_F(ClaudeDesktopAdapterTest, ADraftBecomesAConversationOfItsLines) {
    // The double escape stores a backslash and n in the text, which still splits the draft into
    // the lines "first" and "second", each trimmed. The second record is encoded by utf16, so
    // UTF-16 text in a file is found too.
    storeFile("000003.log", draftEntry("abc_1", R"(first\\n  second  )", "1718000000000") +
                                utf16(draftEntry("utf16_draft", "typed in UTF-16", "1718000000")));
    const auto batch = import();
    ASSERT_EQ(batch.conversations.size(), 2u);
    const ConversationRecord* draft = findConversation(batch, "claudeDesktop:abc_1");
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->title, "first");
    EXPECT_EQ(draft->subtitle, "Recovered from desktop IndexedDB draft cache");
    // updatedAt 1718000000000 has thirteen digits and is read as milliseconds, giving kJune10
    // seconds, which is used for both createdAt and updatedAt.
    EXPECT_EQ(draft->createdAt, kJune10);
    EXPECT_EQ(draft->updatedAt, kJune10);
    // Each line of the draft is one user message whose ordinal is the line's index.
    EXPECT_EQ(draft->messageCount, 2);
    EXPECT_EQ(draft->lastMessagePreview, "second");
    // The metadata keeps updatedAt as stored, in milliseconds.
    EXPECT_EQ(draft->rawMetadataJSON, R"({"updatedAt":1718000000000})");
    EXPECT_EQ(draft->confidence, 0.45);
    EXPECT_FALSE(draft->isWritable);
    EXPECT_EQ(draft->sourceFilePath, home.path(std::string(kStore) + "000003.log").string());
    const auto messages = messagesOf(batch, "claudeDesktop:abc_1");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].stableID, "claudeDesktop:claudeDesktop:abc_1:message:1");
    EXPECT_EQ(messages[1].sourceMessageID, "abc_1:1");
    EXPECT_EQ(messages[1].role, ConversationRole::user);
    EXPECT_EQ(messages[1].createdAt, kJune10);
    EXPECT_EQ(textsOf(messages), (std::vector<std::string>{"first", "second"}));

    const ConversationRecord* utf16Draft = findConversation(batch, "claudeDesktop:utf16_draft");
    ASSERT_NE(utf16Draft, nullptr);
    EXPECT_EQ(utf16Draft->title, "typed in UTF-16");
    EXPECT_EQ(utf16Draft->updatedAt, kJune10) << "ten digits are seconds";

    // Each import carries one beta warning whose id is built from the installation id.
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "claude-desktop-beta-" + batch.installation.id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
}

// The draft's text is a JSON string as the store writes it: read whole, its escapes decoded.
TEST_F(ClaudeDesktopAdapterTest, DraftTextsAsTheStoreEscapesThem) {
    struct Row {
        std::string id;
        std::string stored;  // the text field's JSON string as it stands in the file
        std::vector<std::string> lines;
    };
    // Each row pairs the stored text with the expected lines. Escapes decode as in JSON, and a
    // lone high surrogate becomes U+FFFD. An unknown escape keeps its backslash, and a draft that
    // is blank after trimming and line splitting gives no conversation.
    const std::vector<Row> rows = {
        {"quoted", R"(Please say \"hello\" to the team)", {R"(Please say "hello" to the team)"}},
        {"escapedBreak", R"(first\nsecond)", {"first", "second"}},
        {"breakEscapedTwice", R"(first\\n  second  )", {"first", "second"}},
        {"backslash", R"(C:\\temp and a \\ alone)", {R"(C:\temp and a \ alone)"}},
        {"unicode", R"(caf\u00e9 \ud83d\ude00 \ud83d lone)", {"caf\u00e9 \U0001F600 \uFFFD lone"}},
        {"tabAndSlash", R"(a\tb\/c)", {"a\tb/c"}},
        {"unknownEscape", R"(keeps \x as written)", {R"(keeps \x as written)"}},
        {"blank", R"(  \\n \n  )", {}},
    };
    std::string bytes;
    // All rows go into one log file, each as its own record.
    for (const Row& row : rows) bytes += draftEntry(row.id, row.stored, "1718000000");
    storeFile("000003.log", bytes);
    const auto batch = import();
    for (const Row& row : rows) {
        const std::string id = "claudeDesktop:" + row.id;
        EXPECT_EQ(textsOf(messagesOf(batch, id)), row.lines) << row.id;
        EXPECT_EQ(findConversation(batch, id) != nullptr, !row.lines.empty()) << row.id;
    }
}

TEST_F(ClaudeDesktopAdapterTest, TitlesAndTimesOfDrafts) {
    storeFile("000003.log", draftEntry("long", std::string(120, 'x') + R"(\\nend)", "0000000000"));
    const auto batch = import();
    const ConversationRecord* longDraft = findConversation(batch, "claudeDesktop:long");
    ASSERT_NE(longDraft, nullptr);
    // The title keeps the first 80 of the 120 characters.
    EXPECT_EQ(longDraft->title, std::string(80, 'x'));
    EXPECT_EQ(longDraft->lastMessagePreview, "end");
    EXPECT_EQ(longDraft->updatedAt, kDistantPast) << "a time of zeros";
}

// The library merges messages of one id; were the older version's lines given as well, a longer
// stale line would win over the newer one and a stale third line would stay.
TEST_F(ClaudeDesktopAdapterTest, OnlyTheNewestVersionOfADraftGivesMessages) {
    // Three records of d: the oldest in the log, then two ldb files carrying the same later time.
    storeFile("000003.log",
              draftEntry("d", R"(an older and longer first line\\nold second\\nold third)", "1718000000"));
    storeFile("000007.ldb", draftEntry("d", R"(new first\\nnew second)", "1718000100"));
    storeFile("000009.ldb", draftEntry("d", R"(same time, found later)", "1718000100"));
    const auto batch = import();
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>{"claudeDesktop:d"});
    // The newest updatedAt wins, and on a tie the file met first keeps the draft, here 000007.ldb
    // over 000009.ldb.
    EXPECT_EQ(batch.conversations[0].sourceFilePath, home.path(std::string(kStore) + "000007.ldb").string());
    EXPECT_EQ(batch.conversations[0].updatedAt, 1718000100);
    EXPECT_EQ(textsOf(batch.messages), (std::vector<std::string>{"new first", "new second"}));
}

TEST_F(ClaudeDesktopAdapterTest, EachFileWithReadableTextKeepsABoundedBlob) {
    const std::string run(100, 'r');
    // The readable runs here are 100 r, then 79 s between control bytes, then 100 r, \r\n and 100
    // r, where \r\n does not break the run.
    storeFile("000003.log", run + '\x01' + std::string(79, 's') + '\x02' + run + "\r\n" + run);
    // Both runs are under 80 characters, so this file gives no blob.
    storeFile("000004.log", std::string(79, 'a') + '\x00' + std::string(50, 'b'));
    // A 300000-character run followed by a 100-character one.
    storeFile("000005.ldb", std::string(300000, 'p') + '\x00' + run);
    // CURRENT holds a 100-character run, yet it gives no blob.
    storeFile("CURRENT", run);
    const auto batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    ASSERT_EQ(batch.rawBlobs.size(), 2u);
    const RawSourceBlob& blob = batch.rawBlobs[0];
    EXPECT_EQ(blob.id, batch.installation.id + ":000003.log");
    EXPECT_EQ(blob.blobType, "leveldb-segments");
    EXPECT_EQ(blob.sourcePath, home.path(std::string(kStore) + "000003.log").string());
    EXPECT_EQ(blob.conversationID, std::nullopt);
    // Kept runs are joined by a blank line, the 79-character run is left out, and \r\n stays
    // inside its run.
    EXPECT_EQ(blob.content, run + "\n\n" + run + "\r\n" + run)
        << "runs shorter than 80 characters are left out";
    EXPECT_EQ(batch.rawBlobs[1].id, batch.installation.id + ":000005.ldb");
    // The content is cut at 120000 graphemes, though the file holds 300100 readable characters.
    EXPECT_EQ(text::graphemeCount(batch.rawBlobs[1].content), 120000u)
        << "a readable run has no end of its own";
}

TEST_F(ClaudeDesktopAdapterTest, AnUnchangedStoreIsNotReadAgain) {
    // The 90 q characters extend the record's readable text, so this file also keeps a blob.
    storeFile("000003.log", draftEntry("a", "one", "1718000000") + std::string(90, 'q'));
    const auto first = import();
    ASSERT_TRUE(first.cursor);
    // Importing with the first cursor finds the store unchanged.
    const auto again = import(first.cursor);
    EXPECT_TRUE(again.conversations.empty());
    EXPECT_TRUE(again.messages.empty());
    // Nothing is imported again, but the draft's conversation is listed as retained so it is kept.
    EXPECT_EQ(again.retainedConversationIDs, std::set<std::string>{"claudeDesktop:a"});
    ASSERT_EQ(again.rawBlobs.size(), 1u);
    EXPECT_EQ(again.rawBlobs[0].content, first.rawBlobs[0].content) << "made again from its own bytes";
    EXPECT_EQ(again.diagnostics.size(), 1u);

    // New bytes and a modification time 5 seconds later make the store count as changed.
    storeFile("000003.log", draftEntry("a", "one more", "1718000001"), kJune10 + 5);
    const auto changed = import(again.cursor);
    // The changed draft is imported again instead of being retained.
    EXPECT_TRUE(changed.retainedConversationIDs.empty());
    EXPECT_EQ(textsOf(changed.messages), std::vector<std::string>{"one more"});
}

TEST_F(ClaudeDesktopAdapterTest, AMissingStoreGivesOnlyTheWarning) {
    // config.json alone gives an installation that has no store folder.
    home.write("Library/Application Support/Claude/config.json", "{}");
    const auto batch = import();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.rawBlobs.empty());
    EXPECT_EQ(batch.diagnostics.size(), 1u);
    // A cursor is still returned, carrying the store's cursor key.
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "claude-desktop-leveldb");
}

// Draft keys without a later text field made the pattern search quadratic: a few hundred kilobytes
// of them took tens of seconds.
TEST_F(ClaudeDesktopAdapterTest, HostileFilesNeitherStopNorHangTheImport) {
    storeFile("000001.ldb", draftEntry("first", "found", "1718000000"));
    // A FIFO among the store files: opening one for reading blocks until a writer appears, yet the
    // import must go on.
    ASSERT_EQ(::mkfifo(home.path(std::string(kStore) + "000002.log").c_str(), 0600), 0);
    std::string keys;
    while (keys.size() < (4u << 20)) keys += "store:chat-draft:abc_def {\"value\":{\"other\":1}}";
    // Over 4 MiB (4u << 20 = 4194304 bytes) of draft keys whose values have no text field.
    storeFile("000003.ldb", keys);
    // The first 1 MiB of the same keys, encoded by utf16.
    storeFile("000004.ldb", utf16(keys.substr(0, 1 << 20)));
    const auto batch = import();
    // Only the well-formed draft in the first file is found.
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>{"claudeDesktop:first"});
}

}  // namespace
}  // namespace tolva
