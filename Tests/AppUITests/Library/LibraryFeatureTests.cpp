// Reload and refresh: what is published, the selection repair, the change counter, superseded
// results and the one-more-run coalescing.
#include <gtest/gtest.h>

#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

class LibraryFeatureTests : public testing::AppModelFixture {
protected:
    testing::TestLibrary& db() { return *opener->database; }
};

TEST_F(LibraryFeatureTests, ReloadSelectsTheFirstConversationAndLoadsItsDetail) {
    db().conversations = {conversation("older", 100), conversation("newer", 200)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(model->library().selectedConversationID(), "newer");
    ASSERT_TRUE(model->library().conversationDetail());
    EXPECT_EQ(model->library().conversationDetail()->conversation.stableID, "newer");
    ASSERT_EQ(model->library().conversationProjectGroups().size(), 1u);
    EXPECT_EQ(model->library().conversationProjectGroups()[0].key, "project:/work/app");
}

// With nothing to select the selection stays absent and the detail keeps its value; a selected
// conversation that vanished stays selected with an absent detail.
TEST_F(LibraryFeatureTests, SelectionRepairKeepsOrClearsAsTheListSays) {
    db().conversations = {conversation("a", 100)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    ASSERT_TRUE(model->library().conversationDetail());

    db().conversations.clear();
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(model->library().selectedConversationID(), "a");
    EXPECT_FALSE(model->library().conversationDetail());

    model->library().selectConversation(std::nullopt);
    settle();
    db().conversations.clear();
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_FALSE(model->library().selectedConversationID());
}

// A reload over an unchanged library publishes no list and does not read the detail again; a
// change in the library publishes what changed and reads the detail once more.
TEST_F(LibraryFeatureTests, UnchangedListsArePublishedOnceAndTheDetailReadOnlyAfterAChange) {
    db().conversations = {conversation("a", 100), conversation("b", 50, "/work/other")};
    db().installations = {installation("codex:/x", SourceKind::codex, false)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    testing::SignalCounter conversations(&model->library(), &LibraryFeature::conversationsChanged);
    testing::SignalCounter groups(&model->library(), &LibraryFeature::conversationProjectGroupsChanged);
    testing::SignalCounter installations(&model->library(), &LibraryFeature::installationsChanged);
    testing::SignalCounter library(&model->library(), &LibraryFeature::libraryChanged);
    testing::SignalCounter detail(&model->library(), &LibraryFeature::conversationDetailChanged);
    const int reads = db().reads();

    model->library().reloadFromDatabase();
    model->library().loadSelectedConversation();
    settle();
    EXPECT_EQ(conversations.count() + groups.count() + installations.count() + library.count(), 0);
    EXPECT_EQ(detail.count(), 0);
    EXPECT_EQ(db().reads(), reads + readsPerReload);  // the lists only, not the detail

    db().conversations[0].title = "Renamed";
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(conversations.count(), 1);
    EXPECT_EQ(groups.count(), 1);
    EXPECT_EQ(installations.count(), 0);
    EXPECT_EQ(library.count(), 1);
    EXPECT_EQ(db().reads(), reads + 2 * readsPerReload + 1);  // and the detail once
    EXPECT_EQ(model->library().conversationDetail()->conversation.title, "Renamed");
}

// Reloads overlap (each keystroke starts one): a reading that a newer reload overtook is dropped.
TEST_F(LibraryFeatureTests, AReloadOvertakenByANewerOnePublishesNothing) {
    db().conversations = {conversation("alpha", 100), conversation("beta", 50)};
    db().conversations[0].title = "Alpha";
    db().conversations[1].title = "Beta";
    db().store();
    auto model = makeModel();
    model->library().setSearchText(std::string("Alpha"));
    model->library().setSearchText(std::string("Beta"));
    ASSERT_EQ(tasks->pendingCount(), 2u);
    tasks->runNext();
    EXPECT_TRUE(model->library().conversations().empty());
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"beta"}));
}

// A detail that arrives for a conversation no longer selected is not shown: Send, Copy and Export
// would act on the wrong conversation.
TEST_F(LibraryFeatureTests, ADetailForAConversationNoLongerSelectedIsDropped) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    auto model = makeModel();
    testing::SignalCounter details(&model->library(), &LibraryFeature::conversationDetailChanged);
    model->library().selectConversation(std::string("a"));
    model->library().selectConversation(std::string("b"));
    ASSERT_EQ(tasks->pendingCount(), 2u);
    tasks->runNext();  // a's detail arrives while b is selected
    EXPECT_FALSE(model->library().conversationDetail());
    EXPECT_EQ(details.count(), 0);
    settle();
    ASSERT_TRUE(model->library().conversationDetail());
    EXPECT_EQ(model->library().conversationDetail()->conversation.stableID, "b");
    EXPECT_EQ(details.count(), 1);
}

TEST_F(LibraryFeatureTests, AFailingDetailReadKeepsTheDetailAndShowsTheError) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    db().failRead();  // the detail's
    model->library().selectConversation(std::string("b"));
    settle();
    EXPECT_EQ(model->library().selectedConversationID(), "b");
    EXPECT_EQ(model->library().conversationDetail()->conversation.stableID, "a");
    EXPECT_EQ(model->status().writerError(), "read failed");
}

// Pins that change while a reload reads are the ones the published list is sorted by.
TEST_F(LibraryFeatureTests, PinsChangedDuringAReloadOrderWhatItPublishes) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.pinnedConversationIDs = {"b"}; });
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(model->library().conversationProjectGroups()[0].conversations[0].stableID, "b");
}

// Pins re-sort off the GUI thread; a re-sort of lists that a reload replaced meanwhile is dropped
// (the reload sorts again by the new pins).
TEST_F(LibraryFeatureTests, AResortOfListsAReloadReplacedIsDropped) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    db().conversations.push_back(conversation("c", 300));
    db().store();
    model->library().reloadFromDatabase();  // reads with the pins of now: none
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.pinnedConversationIDs = {"b"}; });
    QCoreApplication::processEvents();  // the reaction's re-sort of a, b
    ASSERT_EQ(tasks->pendingCount(), 2u);
    tasks->runNext();  // the reload publishes c, a, b and sorts again
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"c", "a", "b"}));
    tasks->runNext();  // the first re-sort, of lists no longer shown
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"c", "a", "b"}));
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(model->library().conversationProjectGroups()[0].conversations[0].stableID, "b");
}

// A refresh stamps its end on the live-sync clock, reconfigures the watcher only after a sync
// that succeeded, and its waiters hear of the end of a run that began after they asked.
TEST_F(LibraryFeatureTests, RefreshWaitersHearOfARunThatBeganAfterTheirRequest) {
    auto model = makeModel();
    std::vector<std::string> heard;
    model->library().refreshAll([&] { heard.push_back("first"); });
    model->library().refreshAll([&] { heard.push_back("second"); });
    model->library().refreshAll([&] { heard.push_back("third"); });
    EXPECT_TRUE(model->library().hasQueuedRefresh());
    tasks->runNext();  // the first run's sync
    tasks->runNext();  // its look at the library's version
    tasks->runNext();  // its reload (the lists were never read)
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(model->library().isRefreshing());  // the queued run has begun
    EXPECT_FALSE(model->library().hasQueuedRefresh());
    settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(opener->sync->syncedSettings.size(), 2u);
}

TEST_F(LibraryFeatureTests, OnlyASuccessfulSyncReconfiguresTheWatcher) {
    db().installations = {installation("codex:/x", SourceKind::codex, false)};
    db().store();
    watching->folders["codex:/x"] = {"/roots/codex"};
    auto model = makeModel();
    opener->sync->error = "The installations couldn't be stored.";
    model->library().refreshAll();
    settle();
    EXPECT_TRUE(watching->watchers.empty());
    EXPECT_EQ(model->status().writerError(), opener->sync->error);

    opener->sync->error.clear();
    model->library().refreshAll();
    settle();
    ASSERT_EQ(watching->watchers.size(), 1u);
    EXPECT_FALSE(model->status().writerError());  // cleared as the run began
}

// Most syncs find every source as it was and only date their installations anew: the window then
// reads nothing, publishes nothing and leaves the watcher alone. A sync that changed the library
// is shown, and the watcher follows it.
TEST_F(LibraryFeatureTests, ARefreshThatChangedNothingReadsAndPublishesNothing) {
    db().installations = {installation("codex:/x", SourceKind::codex, true)};
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    watching->folders["codex:/x"] = {"/roots/codex"};
    auto model = makeModel();
    model->library().refreshAll();
    settle();
    ASSERT_EQ(watching->watchers.size(), 1u);
    testing::SignalCounter library(&model->library(), &LibraryFeature::libraryChanged);
    testing::SignalCounter selection(&model->library(), &LibraryFeature::selectionChanged);
    testing::SignalCounter detail(&model->library(), &LibraryFeature::conversationDetailChanged);
    db().resetCounts();

    opener->sync->duringSync = [&] { db().stampLastSync(wallClock->now()); };
    for (int i = 0; i < 3; ++i) {
        model->library().refreshAll();
        settle();
    }
    EXPECT_EQ(opener->sync->syncedSettings.size(), 4u);
    EXPECT_EQ(db().reads(), 0);
    EXPECT_EQ(library.count() + selection.count() + detail.count(), 0);
    EXPECT_EQ(watching->watchers.size(), 1u);

    opener->sync->duringSync = [&] {
        db().conversations.push_back(conversation("c", 300));
        db().store();
    };
    model->library().refreshAll();
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(selection.count(), 0);  // "a" stays selected
    EXPECT_EQ(watching->watchers.size(), 2u);
}

// The settings' Health page shows the installations' dates of last sync: while it is shown, a
// refresh that changed nothing else reads the installations alone and publishes their new dates.
TEST_F(LibraryFeatureTests, WhileTheSyncDatesAreShownARefreshReadsTheInstallationsAlone) {
    db().installations = {installation("codex:/x", SourceKind::codex, true)};
    db().conversations = {conversation("a", 100)};
    db().store();
    auto model = makeModel();
    model->library().refreshAll();
    settle();
    opener->sync->duringSync = [&] { db().stampLastSync(wallClock->now()); };
    db().resetCounts();

    model->library().showSyncDates(true);
    settle();
    EXPECT_EQ(db().reads(), 1);  // at once
    model->library().refreshAll();
    settle();
    EXPECT_EQ(db().reads(), 2);
    const auto& shown = model->library().installations();
    const auto codex =
        std::find_if(shown.begin(), shown.end(), [](const auto& i) { return i.id == "codex:/x"; });
    ASSERT_NE(codex, shown.end());
    EXPECT_EQ(codex->lastSyncAt, wallClock->now());

    model->library().showSyncDates(false);
    model->library().refreshAll();
    settle();
    EXPECT_EQ(db().reads(), 2);
}

// Only a change of the selected conversation is a change of the selection, and only a choice (not
// a reload or a new reading of its detail) asks the list to bring it into view.
TEST_F(LibraryFeatureTests, ASelectionChangesOnlyWhenAnotherConversationIsSelected) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    auto model = makeModel();
    testing::SignalCounter selection(&model->library(), &LibraryFeature::selectionChanged);
    testing::SignalCounter chosen(&model->library(), &LibraryFeature::conversationChosen);
    testing::SignalCounter detail(&model->library(), &LibraryFeature::conversationDetailChanged);
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(selection.count(), 1);  // the first conversation, selected by the reload
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(detail.count(), 1);

    db().conversations[0].title = "Renamed";
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(detail.count(), 2);

    model->library().selectConversation(std::string("a"));  // chosen again
    settle();
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(chosen.count(), 1);
    model->library().selectConversation(std::string("b"));
    settle();
    EXPECT_EQ(selection.count(), 2);
    EXPECT_EQ(chosen.count(), 2);
}

// A source whose root override changed is named to the next sync, which removes the installations
// the new root replaced; a sync that fails names it again to the one after.
TEST_F(LibraryFeatureTests, ASourceWhoseRootChangedIsNamedToTheSyncUntilOneSucceeds) {
    auto model = makeModel();
    settle();
    const auto lastRerooted = [&] { return opener->sync->syncedRerootedKinds.back(); };
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.customRoots["claude"] = "/data/claude"; });
    settle();
    EXPECT_EQ(lastRerooted(), std::set<SourceKind>{SourceKind::claude});
    model->library().refreshAll();
    settle();
    EXPECT_TRUE(lastRerooted().empty());

    opener->sync->error = "The installations couldn't be stored.";
    model->settingsStore().update([](AppSettingsSnapshot& s) {
        s.customRoots.erase("claude");
        s.customRoots["codex"] = "/data/codex";
        s.sidebarWidth = 300;
    });
    settle();
    EXPECT_EQ(lastRerooted(), (std::set<SourceKind>{SourceKind::claude, SourceKind::codex}));
    opener->sync->error.clear();
    model->library().refreshAll();
    settle();
    EXPECT_EQ(lastRerooted(), (std::set<SourceKind>{SourceKind::claude, SourceKind::codex}));
    model->library().refreshAll();
    settle();
    EXPECT_TRUE(lastRerooted().empty());
}

}  // namespace
}  // namespace tolva
