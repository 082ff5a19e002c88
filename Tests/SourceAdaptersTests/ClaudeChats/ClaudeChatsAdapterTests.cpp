// The Claude web chats adapter over IndexedDB caches written by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/Error.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/CacheTestSupport.h"

namespace tolva {
namespace {

using testing::conversationIDs;
using testing::findConversation;
using testing::messagesOf;
using testing::textsOf;

// Relative to the test home; the trailing slash is cut off wherever the tests expect the
// installation root or a source file path.
constexpr std::string_view kClaudeChatsOrigin =
    "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb/";
// Seconds since the epoch; it becomes both the update time of records that have no date and the
// raw blob's creation time.
constexpr double kClaudeChatsFolderTime = 1750000000;
const std::string kChat = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kLeaf = "bbbbbbbb-0000-4000-8000-000000000002";

// A chat as the web application caches it: its uuid, then its current leaf message, name, summary,
// settings and creation date, among LevelDB's binary framing.
std::string chatRecord(std::optional<std::string> uuid, std::string_view leaf, std::string_view name,
                       std::string_view summary, std::optional<std::string_view> date = std::nullopt) {
    // The length argument is needed because the bytes contain NUL, at which a plain C string would
    // end.
    std::string record = std::string("\x00\x12\x9a", 3);
    // Leaving the uuid out tests how a record gets its chat id from the identifiers before it, or
    // falls back to its leaf id.
    if (uuid) record += "\"uuid\"$" + *uuid + "\x01";
    record += "\"current_leaf_message_uuid\"$" + std::string(leaf) + "\x04\"name\"" + std::string(name) +
              "\"\x07summary" + std::string(summary) + "settingso\"{}\x05created_at\"";
    if (date) record += std::string(*date);
    // The 0xff 0x00 closing bytes also need an explicit length because of the NUL.
    return record + std::string("\xff\x00", 2);
}

class ClaudeChatsAdapterTest : public testing::AdapterTest<ClaudeChatsAdapter> {
protected:
    // Each written file takes the fixed time as its modification time.
    std::filesystem::path cacheFile(std::string_view name, std::string_view bytes) const {
        return home.write(std::string(kClaudeChatsOrigin) + std::string(name), bytes, kClaudeChatsFolderTime);
    }
    // The origin folder's own time is the date of records that have none.
    SourceImportBatch importAtFolderTime(std::optional<ImportCursor> cursor = std::nullopt) const {
        // Creating files in a folder updates the folder's modification time, so it is reset before
        // each import to keep dateless records at the fixed time.
        testing::setModificationTime(home.path(kClaudeChatsOrigin), kClaudeChatsFolderTime);
        return import(std::move(cursor));
    }
};

TEST_F(ClaudeChatsAdapterTest, OneInstallationPerOriginFolder) {
    EXPECT_TRUE(discover().empty());
    cacheFile("000003.log", "");
    // A Chrome profile's claude.ai origin also counts, giving two installations; the desktop
    // application's folder is expected first.
    home.write(
        "Library/Application "
        "Support/Google/Chrome/Default/IndexedDB/https_claude.ai_0.indexeddb.leveldb/1.log",
        "");
    const auto found = discover();
    ASSERT_EQ(found.size(), 2u);
    const std::string origin = home.path(kClaudeChatsOrigin).string();
    // The installation id is built from the origin path without its trailing slash.
    const std::string root = origin.substr(0, origin.size() - 1);
    EXPECT_EQ(found[0].id, "claude-chats:" + root);
    EXPECT_EQ(found[0].displayName, "Claude Chats");
    EXPECT_EQ(found[0].healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(
        found[0].healthMessage,
        "IndexedDB extraction is best-effort and currently recovers chat metadata plus recovered summaries.");

    // An override holding loose JSON files and no origin folder is itself the installation, read at any
    // depth.
    home.write("export/a/b/chats.json", chatRecord(kChat, kLeaf, "Exported chat", " From the export. "));
    // A custom root under "claudeChats" with "~" resolved against the home; the file two folders
    // down is still read.
    home.settings.customRoots["claudeChats"] = "~/export";
    const SourceInstallation exported = installation();
    EXPECT_EQ(exported.rootPath, home.path("export").string());
    const auto batch = adapter.importBatch(exported, home.context());
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].title, "Exported chat");
}

TEST_F(ClaudeChatsAdapterTest, AChatRecordBecomesAConversationWithItsSummary) {
    // The name loses its trailing space but keeps its double inner space. The summary becomes
    // "Found the\n\nbug here": its outer whitespace is dropped, the run of spaces shrinks to one,
    // and the CR LF pair with its indentation turns into two line feeds.
    cacheFile("000005.ldb", chatRecord(kChat, kLeaf, "Fix  the parser ", "  Found the\r\n  bug   here ",
                                       "2024-03-01T10:00:00.000Z"));
    const auto batch = importAtFolderTime();
    ASSERT_EQ(conversationIDs(batch), std::vector<std::string>{"claudeChats:" + kChat});
    const ConversationRecord& chat = batch.conversations[0];
    EXPECT_EQ(chat.sourceConversationID, kChat);
    EXPECT_EQ(chat.title, "Fix  the parser");
    EXPECT_EQ(chat.subtitle, "Recovered from Claude chat cache");
    EXPECT_EQ(chat.sourceFilePath,
              home.path(std::string(kClaudeChatsOrigin.substr(0, kClaudeChatsOrigin.size() - 1))).string());
    // 1709287200 is 2024-03-01T10:00:00Z, read from the record's own created_at.
    EXPECT_EQ(chat.createdAt, 1709287200);
    EXPECT_EQ(chat.updatedAt, 1709287200);
    // With a summary the confidence is 0.72; a chat without one gets 0.55, as shown below.
    EXPECT_EQ(chat.confidence, 0.72);
    EXPECT_EQ(chat.messageCount, 1);
    EXPECT_EQ(chat.lastMessagePreview, "Found the\n\nbug here");
    EXPECT_EQ(chat.rawMetadataJSON,
              R"({"currentLeafMessageID":")" + kLeaf + R"(","recoveryMode":"summary"})");
    const auto messages = messagesOf(batch, chat.stableID);
    ASSERT_EQ(messages.size(), 1u);
    // The message id prefixes the conversation's stable id, which already begins "claudeChats:",
    // so the prefix appears twice.
    EXPECT_EQ(messages[0].stableID, "claudeChats:claudeChats:" + kChat + ":message:0");
    EXPECT_EQ(messages[0].sourceMessageID, kLeaf);
    EXPECT_EQ(messages[0].role, ConversationRole::assistant);
    EXPECT_EQ(messages[0].text, "Found the\n\nbug here");
    EXPECT_EQ(messages[0].metadataJSON,
              R"({"currentLeafMessageID":")" + kLeaf + R"(","source":"claude-indexeddb-summary"})");
    // A chat was recovered, so the one diagnostic is the informational beta notice rather than the
    // empty-result one.
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].id, "claude-chats-beta-" + batch.installation.id);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::info);
    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].blobType, "indexeddb-recovered-text");
    EXPECT_EQ(batch.rawBlobs[0].createdAt, kClaudeChatsFolderTime);
}

TEST_F(ClaudeChatsAdapterTest, RecordsWithoutAChatIDSummaryOrDate) {
    const std::string name150(150, 'n');
    const std::string second = "cccccccc-0000-4000-8000-000000000003";
    const std::string third = "dddddddd-0000-4000-8000-000000000004";
    // Three records share one file; the first has no uuid and no identifier before it.
    cacheFile("000003.log", chatRecord(std::nullopt, kLeaf, "No uuid before", "Summary one.") +
                                chatRecord(second, kLeaf, name150, "") +
                                chatRecord(third, kLeaf, " \t  ", "Unnamed."));
    const auto batch = importAtFolderTime();
    // The third record has a blank name, so neither a conversation nor its summary message is
    // produced.
    ASSERT_EQ(batch.conversations.size(), 2u) << "a blank name gives nothing";
    const ConversationRecord* first = findConversation(batch, "claudeChats:" + kLeaf);
    ASSERT_NE(first, nullptr) << "keyed by its own leaf message";
    // Its date search looks only after the record, and no record in this file carries a date, so
    // the folder time is used.
    EXPECT_EQ(first->updatedAt, kClaudeChatsFolderTime) << "no date anywhere after it";
    const ConversationRecord* unsummarised = findConversation(batch, "claudeChats:" + second);
    ASSERT_NE(unsummarised, nullptr);
    // The title is cut to 100 characters, while the preview keeps all 150.
    EXPECT_EQ(unsummarised->title, std::string(100, 'n'));
    EXPECT_EQ(unsummarised->lastMessagePreview, name150);
    EXPECT_EQ(unsummarised->confidence, 0.55);
    // With an empty summary the chat has no message, so only the first record's summary appears
    // among the messages.
    EXPECT_EQ(unsummarised->messageCount, 0);
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>{"Summary one."});
}

// Two copies of one chat: the conversation is the later copy, and so is its one message, though the
// earlier copy's summary is longer (the library would keep the longer text of two messages of one id).
TEST_F(ClaudeChatsAdapterTest, OnlyTheLatestCopyOfAChatGivesItsMessage) {
    // The oldest copy lies in the first file; the second file holds two copies with equal dates,
    // and of these the first one read is kept.
    cacheFile("000003.log",
              chatRecord(kChat, kLeaf, "Old title", "An older and much longer summary of the chat.",
                         "2024-01-01T00:00:00Z"));
    cacheFile("000005.ldb",
              chatRecord(kChat, kLeaf, "New title", "Newer summary.", "2024-03-01T00:00:00Z") +
                  chatRecord(kChat, kLeaf, "Same date, later", "Not kept.", "2024-03-01T00:00:00Z"));
    const auto batch = importAtFolderTime();
    ASSERT_EQ(batch.conversations.size(), 1u);
    EXPECT_EQ(batch.conversations[0].title, "New title");
    // 1709251200 is 2024-03-01T00:00:00Z.
    EXPECT_EQ(batch.conversations[0].updatedAt, 1709251200);
    EXPECT_EQ(textsOf(batch.messages), std::vector<std::string>{"Newer summary."});

    // A newer copy with an empty summary replaces the chat, and the older copies' summaries are
    // not carried over to it.
    cacheFile("000007.ldb", chatRecord(kChat, kLeaf, "Latest, no summary", "", "2024-05-01T00:00:00Z"));
    const auto latest = importAtFolderTime();
    ASSERT_EQ(latest.conversations.size(), 1u);
    EXPECT_EQ(latest.conversations[0].title, "Latest, no summary");
    EXPECT_TRUE(latest.messages.empty()) << "the kept copy has no summary";
}

TEST_F(ClaudeChatsAdapterTest, RecordsRunAcrossFilesAndUTF16Text) {
    // The uuid key ends one file and the record fills the next; a third file holds its text as UTF-16.
    cacheFile("000003.log", std::string("\x00\x01", 2) + "\"uuid\"" + kChat);
    cacheFile("000005.ldb",
              chatRecord(std::nullopt, kLeaf, "Across files", "Joined.", "2024-03-01T00:00:00Z"));
    cacheFile("000007.ldb", testing::utf16(chatRecord(std::string("eeeeeeee-0000-4000-8000-000000000005"),
                                                      kLeaf, "Wide", "Wide text.", "2024-04-01T00:00:00Z")));
    const auto batch = importAtFolderTime();
    // The UTF-16 record is found as well; the expected order puts the wide chat first.
    EXPECT_EQ(conversationIDs(batch),
              (std::vector<std::string>{"claudeChats:eeeeeeee-0000-4000-8000-000000000005",
                                        "claudeChats:" + kChat}));
}

TEST_F(ClaudeChatsAdapterTest, TheBlobHoldsTheFirst120000Characters) {
    // The two control bytes separate the runs of 'a' and 'b'; the blob keeps only the first 120000
    // characters of recovered text.
    cacheFile("000003.log", std::string(150000, 'a') + std::string("\x01\x02", 2));
    cacheFile("000005.ldb", std::string(50000, 'b'));
    const auto batch = importAtFolderTime();
    ASSERT_EQ(batch.rawBlobs.size(), 1u);
    EXPECT_EQ(batch.rawBlobs[0].content, std::string(120000, 'a'));
    EXPECT_EQ(batch.rawBlobs[0].id, batch.installation.id + ":claude-chats-recovered");
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    // No record was matched, so the only diagnostic is the empty-result one, which names the root
    // path.
    EXPECT_EQ(batch.diagnostics[0].id, "claude-chats-empty-" + batch.installation.id);
    EXPECT_EQ(batch.diagnostics[0].message,
              "No Claude chat summaries were recovered from " + batch.installation.rootPath + ".");
}

TEST_F(ClaudeChatsAdapterTest, NoReadableFileGivesTheWarningAlone) {
    // Only control bytes in the log file, and a LOG file that is not counted as a cache artifact:
    // nothing readable is recovered.
    cacheFile("000003.log", std::string("\x00\x01\x02", 3));
    cacheFile("LOG", "readable but not an artifact");
    const auto batch = importAtFolderTime();
    EXPECT_TRUE(batch.conversations.empty());
    EXPECT_TRUE(batch.rawBlobs.empty());
    ASSERT_EQ(batch.diagnostics.size(), 1u);
    EXPECT_EQ(batch.diagnostics[0].severity, DiagnosticSeverity::warning);
    // Even with nothing recovered, a cursor under this key is returned.
    ASSERT_TRUE(batch.cursor);
    EXPECT_EQ(batch.cursor->cursorKey, "claude-chats-indexeddb");
}

TEST_F(ClaudeChatsAdapterTest, AnUnchangedCacheIsNotReadAgain) {
    // The record lies past the blob's 120000-character limit yet is still found, so the scan
    // covers more than the blob holds.
    cacheFile("000003.log", std::string(130000, 'x') + chatRecord(kChat, kLeaf, "Kept", "Summary."));
    const auto first = importAtFolderTime();
    ASSERT_EQ(first.conversations.size(), 1u);
    // With the earlier cursor and unchanged files, conversations are only retained by id, while
    // the blob and the diagnostic are produced again, identical to the first run.
    const auto again = importAtFolderTime(first.cursor);
    EXPECT_TRUE(again.conversations.empty());
    EXPECT_EQ(again.retainedConversationIDs, std::set<std::string>{"claudeChats:" + kChat});
    ASSERT_EQ(again.rawBlobs.size(), 1u);
    EXPECT_EQ(again.rawBlobs[0], first.rawBlobs[0]);
    EXPECT_EQ(again.diagnostics[0].id, first.diagnostics[0].id);

    // Adding a file changes the cache, so everything is read again: nothing is merely retained,
    // and the new record adds a second chat.
    cacheFile("000005.ldb", chatRecord(std::nullopt, kLeaf, "Another", "More."));
    const auto changed = importAtFolderTime(again.cursor);
    EXPECT_TRUE(changed.retainedConversationIDs.empty());
    EXPECT_EQ(changed.conversations.size(), 2u);
}

TEST_F(ClaudeChatsAdapterTest, HostileFilesNeitherStopNorHangTheImport) {
    cacheFile("000001.log", "");
    // A named pipe would block a reader that waited for a writer; here the import must raise an
    // Error instead.
    ASSERT_EQ(::mkfifo(home.path(std::string(kClaudeChatsOrigin) + "000002.log").c_str(), 0600), 0);
    // One mebibyte of seeded random bytes; seed 1 makes every run identical.
    std::string noise(1 << 20, '\0');
    std::mt19937 random(1);
    for (char& c : noise) c = static_cast<char>(random());
    cacheFile("000003.ldb", noise);
    // Records that almost match, over and over: names and summaries with no terminator in reach.
    std::string nearMisses;
    // Repeated leaf keys, names and summaries with no terminator make a scanner that retried far
    // ahead from each one very slow.
    while (nearMisses.size() < (1u << 20)) {
        nearMisses += "current_leaf_message_uuid\"" + kLeaf + " name\"abcdef summary summary \r\n";
    }
    // The trailing 30000 bytes push the file's end beyond any terminator search starting from the
    // last near miss.
    cacheFile("000004.ldb", nearMisses + std::string(30000, 'x'));  // beyond the reach of the last one
    cacheFile("000005.ldb", chatRecord(kChat, kLeaf, "Still found", "Yes.", "2024-03-01T00:00:00Z"));
    // A FIFO among the cache files is never waited on; it stands for a file that cannot be read.
    EXPECT_THROW(importAtFolderTime(), Error);
    std::filesystem::remove(home.path(std::string(kClaudeChatsOrigin) + "000002.log"));
    // Once the pipe is gone, the noise files yield nothing and the one well-formed chat is still
    // recovered.
    const auto batch = importAtFolderTime();
    EXPECT_EQ(conversationIDs(batch), std::vector<std::string>{"claudeChats:" + kChat});
}

}  // namespace
}  // namespace tolva
