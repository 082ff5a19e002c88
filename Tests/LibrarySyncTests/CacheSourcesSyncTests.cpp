// The ChatGPT, Claude web chats and Claude Desktop adapters run by the sync service into a real
// library in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>

#include "FullSyncSnapshot.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceStoreContents.h"
#include "TestSupport/LibrarySnapshot.h"

namespace tolva {
namespace {

using testing::AdapterHome;
using testing::chatgptConversation;
using testing::chatRecord;
using testing::draftEntry;
namespace fs = std::filesystem;

// Both cache folders are paths under the temporary home ending in a slash, since write joins
// folder and file by plain concatenation.
constexpr std::string_view kChatGPT =
    "Library/Application Support/com.openai.chat/IndexedDB/https_chatgpt.com_0.indexeddb.leveldb/";
// The Claude application's cache: the web chats and the desktop drafts are read from the same folder.
constexpr std::string_view kClaude =
    "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb/";
// Default modification time of the written cache files; the rewrite of 000005.ldb passes a later
// one.
constexpr double kCacheFileTime = 1750000000;

class CacheSourcesSyncTest : public ::testing::Test {
protected:
    // Database and service share the home's environment, and the service writes into this same
    // database that the reads below inspect.
    CacheSourcesSyncTest()
        : database(std::make_shared<TolvaDatabase>(home.environment)),
          service(database, SourceAdapterRegistry()) {}

    // Each sync must finish with no refresh failure; the rest of the result is discarded.
    void sync() { EXPECT_TRUE(service.syncAll(home.settings, home.environment).refreshFailures.empty()); }

    void write(std::string_view folder, std::string_view file, std::string_view bytes,
               double modified = kCacheFileTime) {
        home.write(std::string(folder) + std::string(file), bytes, modified);
    }

    // A conversation that is absent yields an empty list, the same as one with no messages.
    std::vector<std::string> texts(const std::string& conversationID) {
        std::vector<std::string> found;
        if (const auto detail =
                database->read([&](LibraryReader& r) { return r.conversationDetail(conversationID); })) {
            for (const auto& message : detail->messages) found.push_back(message.text);
        }
        return found;
    }

    // The library's contents, but for the times the draft cache's blobs were made, which are those
    // of each import.
    static std::string comparable(const std::string& snapshot) {
        // Only leveldb-segments blobs lose createdAt, so every other field still takes part in the
        // comparison, and dump(1) gives both sides one fixed layout.
        Json parsed = Json::parse(snapshot);
        for (auto& [id, conversation] : parsed["conversations"].items()) {
            for (Json& blob : conversation["blobs"]) {
                if (blob["blobType"] == "leveldb-segments") blob.erase("createdAt");
            }
        }
        return parsed.dump(1);
    }

    std::string snapshot() { return comparable(testing::librarySnapshot(*database, kSearchWords)); }

    std::string snapshotOfAFullSync() const {
        return comparable(testing::snapshotOfAFullSync(home.settings, home.environment, kSearchWords));
    }

    // Both snapshot helpers are given these words, so the two snapshots are taken alike.
    static inline const std::vector<std::string> kSearchWords = {"parser", "deploy", "draft"};

    AdapterHome home;
    std::shared_ptr<TolvaDatabase> database;
    LibrarySyncService service;
};

TEST_F(CacheSourcesSyncTest, IncrementalSyncsLeaveTheLibraryAsAFullSyncWould) {
    write(kChatGPT, "conversations.json",
          Json::array({chatgptConversation("c1", "Parser bug", "the parser fails", 1700000000),
                       chatgptConversation("c2", "Deploy", "deploy to staging", 1700000500)})
              .dump());
    // Two leading bytes come before the JSON in the table file.
    write(kChatGPT, "000005.ldb",
          std::string("\x00\x01", 2) +
              chatgptConversation("c3", "Cached", "from the table", 1700000600).dump());
    // A conversation folder holding user.txt stands for c4, counted below.
    write(kChatGPT, "conversations-c4/user.txt", "A desktop parser question.");
    write(kClaude, "000003.log",
          chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Parser chat", "Talked about the parser.",
                     "2024-03-01T10:00:00Z") +
              draftEntry("d1", R"(draft one\\nsecond line)", "1718000000000"));
    write(kClaude, "000005.ldb", draftEntry("d2", "deploy draft", "1718000100"));

    sync();
    const std::string first = snapshot();
    EXPECT_EQ(first, snapshotOfAFullSync());
    // Seven conversations: c1 to c4, the chat record, and drafts d1 and d2.
    EXPECT_EQ(
        database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); }).size(),
        7u);

    sync();
    EXPECT_EQ(snapshot(), first) << "nothing changed";

    // The table file gets new text and a later time, so c3 must be read again.
    write(kChatGPT, "000005.ldb",
          std::string("\x00\x01", 2) +
              chatgptConversation("c3", "Cached", "from the table, edited", 1700000700).dump(),
          kCacheFileTime + 60);
    // With conversations.json gone, c1 must leave the library, as checked below.
    fs::remove(home.path(std::string(kChatGPT) + "conversations.json"));
    // A newer log rewrites draft d1 and adds a second chat.
    write(kClaude, "000007.log",
          draftEntry("d1", "draft one, rewritten", "1718000200000") +
              chatRecord("bbbbbbbb-0000-4000-8000-000000000002", "Deploy chat", "About the deploy.",
                         "2024-04-01T10:00:00Z"));
    sync();
    const std::string incremental = snapshot();
    // The incremental result must differ from the first, yet equal a fresh full sync.
    EXPECT_NE(incremental, first);
    EXPECT_EQ(incremental, snapshotOfAFullSync());
    EXPECT_FALSE(database->read([&](LibraryReader& r) { return r.conversationDetail("chatgpt:c1"); }));
    // c3 holds only the edited text, not both versions.
    EXPECT_EQ(texts("chatgpt:c3"), std::vector<std::string>{"from the table, edited"});
}

// Copies of one draft and of one chat: the library holds the newest copy's messages alone, though
// older copies had more lines and a longer summary (the library's merge keeps the longer of two texts
// of one message id, and every line of a longer version).
TEST_F(CacheSourcesSyncTest, TheLibraryHoldsOnlyTheNewestCopysMessages) {
    // The older copies go into the log, and the newer ones, with later times and shorter texts,
    // into the table file.
    write(
        kClaude, "000003.log",
        draftEntry("d", R"(an older and much longer first line\\nold second\\nold third)", "1718000000000") +
            chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Chat",
                       "An older summary that is much longer.", "2024-01-01T00:00:00Z"));
    write(kClaude, "000005.ldb",
          draftEntry("d", R"(new first\\nnew second)", "1718000100000") +
              chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Chat", "Newer summary.",
                         "2024-03-01T00:00:00Z"));
    sync();
    // Only the newer draft's two lines remain, and none of the older third line.
    EXPECT_EQ(texts("claudeDesktop:d"), (std::vector<std::string>{"new first", "new second"}));
    // The chat keeps the newer summary alone, though the older one was longer.
    EXPECT_EQ(texts("claudeChats:aaaaaaaa-0000-4000-8000-000000000001"),
              std::vector<std::string>{"Newer summary."});
}

}  // namespace
}  // namespace tolva
