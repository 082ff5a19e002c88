// The Cline and Roo Code adapters run by the sync service into a real library in a temporary home.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "FullSyncSnapshot.h"
#include "LibrarySync/ImportPipeline.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using testing::AdapterHome;
namespace fs = std::filesystem;

// Modification time in seconds given to every task file unless a write passes its own. The message
// ts values are in milliseconds and fall a little before it: 1799990000000 ms is 10000 s earlier.
// Rewrites below pass this plus 60, so their time differs from the first write.
constexpr double kTaskHistorySyncFileTime = 1800000000;
// Task folders of the cline source under the home. write joins this prefix, a task folder name and
// a file name, so each task is one folder.
constexpr std::string_view kClineTasks =
    "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/";
// The same folder layout for the rooCode source under another editor's storage, so both adapters
// find installations in the one AdapterHome.
constexpr std::string_view kRooTasks =
    "Library/Application Support/Cursor/User/globalStorage/rooveterinaryinc.roo-code/tasks/";

// One ui_messages entry of type "say". The roles expected below show a first say read as the
// user's message, with later say and ask entries read as the assistant's.
Json say(std::string_view text, double ts) {
    return Json{{"ts", ts}, {"type", "say"}, {"say", "text"}, {"text", text}};
}
// One ui_messages entry of type "ask" with the "followup" kind. In task 1800000000002 it becomes
// the second, assistant, message.
Json ask(std::string_view text, double ts) {
    return Json{{"ts", ts}, {"type", "ask"}, {"ask", "followup"}, {"text", text}};
}

// Holds one temporary home, a library database kept under that home's environment, and a sync
// service over that database with the default adapter registry. Members are built in declaration
// order: home, then database from home.environment, then service from database.
class EditorTaskHistorySyncTest : public ::testing::Test {
protected:
    EditorTaskHistorySyncTest()
        : database(std::make_shared<TolvaDatabase>(home.environment)),
          service(database, SourceAdapterRegistry()) {}

    // Uses the same service and database every time, so every call after the first is an
    // incremental sync. Any refresh failure fails the test.
    void sync() { EXPECT_TRUE(service.syncAll(home.settings, home.environment).refreshFailures.empty()); }

    fs::path write(std::string_view tasks, std::string_view task, std::string_view file, const Json& content,
                   double modified = kTaskHistorySyncFileTime) const {
        return home.write(std::string(tasks) + std::string(task) + "/" + std::string(file), content.dump(),
                          modified);
    }

    // Returns the roles in stored message order. It returns an empty vector when no conversation
    // has that id, so a missing conversation and an empty one look alike here.
    std::vector<ConversationRole> roles(const std::string& conversationID) {
        std::vector<ConversationRole> found;
        if (const auto detail =
                database->read([&](LibraryReader& r) { return r.conversationDetail(conversationID); })) {
            for (const auto& message : detail->messages) found.push_back(message.role);
        }
        return found;
    }

    // Serialized library contents, including the search results for kSearchWords.
    std::string snapshot() { return testing::librarySnapshot(*database, kSearchWords); }

    // Syncs the same home into a new library elsewhere and snapshots it, to compare with the
    // incremental result.
    std::string snapshotOfAFullSync() const {
        return testing::snapshotOfAFullSync(home.settings, home.environment, kSearchWords);
    }

    // Each word occurs in some task text, so the snapshots also cover the search index.
    static inline const std::vector<std::string> kSearchWords = {"parser", "deploy", "fixture"};

    AdapterHome home;
    std::shared_ptr<TolvaDatabase> database;
    LibrarySyncService service;
};

TEST_F(EditorTaskHistorySyncTest, IncrementalSyncsLeaveTheLibraryAsAFullSyncWould) {
    // Task 1 has three ui entries plus metadata with a cwd. Its roles are checked after the first
    // sync.
    write(kClineTasks, "1800000000001", "ui_messages.json",
          Json::array({say("Fix the parser", 1799990000000), ask("Run the tests?", 1799990001000),
                       say("Tests pass.", 1799990002000)}));
    write(kClineTasks, "1800000000001", "task_metadata.json", {{"cwd", "/work/parser"}});
    write(kClineTasks, "1800000000002", "ui_messages.json",
          Json::array({say("Write the deploy script", 1799991000000)}));
    // Task 3 has only an API history and no ui_messages file, yet it still counts among the six
    // conversations.
    write(kClineTasks, "1800000000003", "api_conversation_history.json",
          Json::array({{{"role", "user"}, {"content", "Add a fixture"}}}));
    write(kRooTasks, "b4c1", "ui_messages.json", Json::array({say("Roo: deploy to staging", 1799992000000)}));
    // Two task folders naming one task id: both kept, the second under an id with its folder.
    write(kRooTasks, "copy-a", "task_metadata.json", {{"id", "twin"}});
    // This copy keeps the plain id "rooCode:twin", as the first detail lookup below shows.
    write(kRooTasks, "copy-a", "ui_messages.json", Json::array({say("twin parser question", 1799993000000)}));
    write(kRooTasks, "copy-b", "task_metadata.json", {{"id", "twin"}});
    write(kRooTasks, "copy-b", "api_conversation_history.json",
          Json::array({{{"role", "assistant"}, {"content", "twin answer"}}}));

    // A first sync into the empty library must already match a full sync.
    sync();
    const std::string first = snapshot();
    EXPECT_EQ(first, snapshotOfAFullSync());
    // Six conversations: cline tasks 1, 2 and 3, Roo task b4c1, and the two twin folders. Hidden
    // ones are counted too.
    EXPECT_EQ(
        database->read([&](LibraryReader& r) { return r.allConversations(/*includeHidden=*/true); }).size(),
        6u);
    // The second twin's id is "rooCode:twin:" followed by the absolute path of its folder in this
    // home.
    const std::string copyID = "rooCode:twin:" + home.path(std::string(kRooTasks) + "copy-b").string();
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.conversationDetail("rooCode:twin"); }));
    EXPECT_TRUE(database->read([&](LibraryReader& r) { return r.conversationDetail(copyID); }));
    EXPECT_EQ(roles("cline:1800000000001"),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant,
                                             ConversationRole::assistant}));

    // A sync with no file changed must leave the snapshot byte for byte as it was.
    sync();
    EXPECT_EQ(snapshot(), first) << "nothing changed";

    // The second round grows task 2 with a later file time, deletes task 3, adds task 4 and
    // changes copy-b's metadata.
    write(kClineTasks, "1800000000002", "ui_messages.json",
          Json::array({say("Write the deploy script", 1799991000000), ask("Which host?", 1799991005000)}),
          kTaskHistorySyncFileTime + 60);
    // The folder is removed from the store, and the library must drop its conversation.
    fs::remove_all(home.path(std::string(kClineTasks) + "1800000000003"));
    write(kClineTasks, "1800000000004", "ui_messages.json",
          Json::array({say("A new parser task", 1799994000000)}));
    write(kRooTasks, "copy-b", "task_metadata.json", {{"id", "twin"}, {"mode", "ask"}},
          kTaskHistorySyncFileTime + 60);
    // The result must differ from the first snapshot, so the changes were seen, and still equal a
    // full sync of the changed home.
    sync();
    const std::string incremental = snapshot();
    EXPECT_NE(incremental, first);
    EXPECT_EQ(incremental, snapshotOfAFullSync());
    // The removed task is no longer in the library.
    EXPECT_FALSE(
        database->read([&](LibraryReader& r) { return r.conversationDetail("cline:1800000000003"); }));
    // The added ask entry becomes task 2's second message, an assistant one.
    EXPECT_EQ(roles("cline:1800000000002"),
              (std::vector<ConversationRole>{ConversationRole::user, ConversationRole::assistant}));
}

// A task as long as the one that first showed the memory of a whole list: its messages come to the
// library in pieces while its file is read (its lists pass the adapter's piecewise size), and it
// must be stored as the whole list of the same task is, next to a short task given whole.
TEST_F(EditorTaskHistorySyncTest, ALongTaskSyncedInPiecesIsStoredAsItsWholeListIs) {
    // This first text entry opens the task, and every later entry follows it in ts order.
    Json list = Json::array({say("Fix the parser and use the pdf skill", 1799990000000)});
    const std::string filler(4000, 'x');  // long messages: pieces of megabytes, few records
    // Adds entries until their serialized size passes 8 MiB plus 4096 bytes, which is 8392704.
    // bytes counts each entry's dump plus one for the comma between array items.
    for (std::size_t i = 1, bytes = 0; bytes < (std::size_t{8} << 20) + 4096; ++i) {
        // Each entry is 1000 ms later than the one before, so the order by ts matches list order.
        const double ts = 1799990000000 + 1000.0 * static_cast<double>(i);
        const std::string n = std::to_string(i);
        Json entry;
        // The five kinds rotate so that every piece holds a mix: text, followup asks,
        // api_req_started entries, user_feedback and command asks. Three of the five carry the
        // 4000-byte filler.
        switch (i % 5) {
            case 0:
                entry = say("step " + n + " /review " + filler, ts);
                break;
            case 1:
                entry = ask("Run the tests? " + n + " " + filler, ts);
                break;
            case 2:
                // This text is itself a small JSON object carrying n as tokensIn.
                entry = {{"ts", ts},
                         {"type", "say"},
                         {"say", "api_req_started"},
                         {"text", R"({"model":"claude-sonnet-4","tokensIn":)" + n + "}"}};
                break;
            case 3:
                entry = {{"ts", ts},
                         {"type", "say"},
                         {"say", "user_feedback"},
                         {"text", "keep " + n + " " + filler}};
                break;
            default:
                entry = {{"ts", ts}, {"type", "ask"}, {"ask", "command"}, {"text", "$ make test"}};
        }
        bytes += entry.dump().size() + 1;
        list.push_back(std::move(entry));
    }
    // The whole list goes into one ui_messages.json file.
    write(kClineTasks, "1800000000001", "ui_messages.json", list);
    write(kClineTasks, "1800000000001", "task_metadata.json", {{"cwd", "/work/parser"}});
    write(kClineTasks, "1800000000002", "ui_messages.json",
          Json::array({say("Write the deploy script", 1799991000000)}));
    // This goes through the service, which reads the long file in pieces.
    sync();

    // A second library in another directory over the same home directory. It is filled without the
    // service.
    testing::TemporaryDirectory elsewhere;
    TolvaDatabase whole(AppRuntimeEnvironment(home.environment.homeDirectory, elsewhere.path()));
    const SourceAdapterRegistry registry;
    // Each adapter's full import batch for each installation is stored through
    // ImportPipeline::replaceImportBatch. This is the whole-list path the streamed result must
    // match.
    for (const auto& adapter : registry.adapters()) {
        for (const SourceInstallation& installation :
             adapter->discoverInstallations(home.settings, home.environment))
            ImportPipeline::replaceImportBatch(whole, adapter->importBatch(installation, home.context()));
    }
    // Tens of megabytes: a difference is shown where it begins.
    const std::string streamed = snapshot(), expected = testing::librarySnapshot(whole, kSearchWords);
    // Compares both full ranges, and at is the offset of the first differing byte, or the shorter
    // length.
    const auto differs = std::mismatch(streamed.begin(), streamed.end(), expected.begin(), expected.end());
    const std::size_t at = static_cast<std::size_t>(differs.first - streamed.begin());
    // On failure it prints 600 bytes of each snapshot starting 300 before the difference, clamped
    // at 0.
    EXPECT_TRUE(streamed == expected)
        << "from byte " << at << ": " << streamed.substr(at > 300 ? at - 300 : 0, 600) << "\n-- expected --\n"
        << expected.substr(at > 300 ? at - 300 : 0, 600);
    const auto detail =
        database->read([](LibraryReader& r) { return r.conversationDetail("cline:1800000000001"); });
    ASSERT_TRUE(detail);
    // One stored message is required for each ui entry, including the api_req_started and command
    // entries.
    EXPECT_EQ(detail->messages.size(), list.size());
}

}  // namespace
}  // namespace tolva
