// Live sync: the folders watched, the watcher's refreshes and the backstop's skip rules, with the
// fake clock and timer standing for the continuous clock.
#include <gtest/gtest.h>

#include "AppUI/LiveSync/FolderWatchBinding.h"
#include "AppUITests/AppModelFixture.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;

class AppModelLiveSyncTests : public testing::AppModelFixture {
protected:
    testing::TestLibrary& db() { return *opener->database; }
    std::size_t syncs() const { return opener->sync->syncedSettings.size(); }
    // A model that has read the library once.
    std::unique_ptr<AppModel> reloadedModel(std::optional<std::chrono::milliseconds> backstop = 5s) {
        auto model = makeModel(nullptr, 1800, backstop);
        model->library().reloadFromDatabase();
        settle();
        return model;
    }
    // The number of syncs once a minute has passed.
    std::size_t syncsAfterAMinute() {
        timer->advance(60s);
        settle();
        return syncs();
    }
    std::vector<std::string> resolved(AppModel& model) {
        std::vector<std::string> paths = {"not answered"};
        model.liveSync().resolvedWatcherPaths(
            [&](std::vector<std::string> answer) { paths = std::move(answer); });
        settle();
        return paths;
    }
};

TEST_F(AppModelLiveSyncTests, WatchedFoldersAreEveryInstallationsOnceInTextOrder) {
    db().installations = {installation("b", SourceKind::claude, true),
                          installation("a", SourceKind::codex, false, false)};
    watching->folders["a"] = {"/shared", "/z/a"};
    watching->folders["b"] = {"/shared", "/b"};
    db().cursors["b"] = ImportCursor{"b", "claude", "/from/cursor", 0};
    db().store();
    auto model = reloadedModel();
    EXPECT_EQ(resolved(*model), (std::vector<std::string>{"/b", "/from/cursor", "/shared", "/z/a"}));

    db().failRead(0, /*andLater=*/true);  // an unreadable cursor leaves only the cursor's folders out
    EXPECT_EQ(resolved(*model), (std::vector<std::string>{"/b", "/shared", "/z/a"}));
}

TEST_F(AppModelLiveSyncTests, WithoutALibraryOrInstallationsNothingIsWatched) {
    auto model = makeModel();
    EXPECT_TRUE(resolved(*model).empty());
    model->liveSync().configureWatcher();
    settle();
    EXPECT_FALSE(model->liveSync().isWatching());

    opener->error = "busy";
    auto unopened = makeModel();
    EXPECT_TRUE(resolved(*unopened).empty());
}

// A configuration overtaken before its folders are resolved installs nothing; the newer one
// replaces the watcher (the old one stopped first).
TEST_F(AppModelLiveSyncTests, OnlyTheNewestConfigurationInstallsAWatcher) {
    db().installations = {installation("a", SourceKind::codex, false)};
    db().store();
    watching->folders["a"] = {"/one"};
    auto model = reloadedModel();
    model->liveSync().configureWatcher();
    watching->folders["a"] = {"/two"};
    model->liveSync().configureWatcher();
    settle();
    ASSERT_EQ(watching->watchers.size(), 1u);
    EXPECT_EQ(watching->latest().started, (std::vector<std::vector<std::string>>{{"/two"}}));
    EXPECT_EQ(watching->debounces, std::vector<double>{1.0});

    model->liveSync().configureWatcher();
    settle();
    ASSERT_EQ(watching->watchers.size(), 2u);
    EXPECT_EQ(*watching->stopCounts[0], 1);  // replaced, and gone

    watching->folders["a"].clear();
    model->liveSync().configureWatcher();
    settle();
    EXPECT_FALSE(model->liveSync().isWatching());
}

// A change starts a refresh at once; any number of changes during it make exactly one more.
TEST_F(AppModelLiveSyncTests, WatcherChangesDuringARefreshMakeExactlyOneMore) {
    db().installations = {installation("a", SourceKind::codex, false)};
    db().store();
    watching->folders["a"] = {"/one"};
    auto model = reloadedModel();
    model->liveSync().configureWatcher();
    settle();
    auto changed = watching->latest().changed;

    changed();  // from the watcher's own thread in life: reaches the model in a later turn
    EXPECT_FALSE(model->library().isRefreshing());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->library().isRefreshing());
    for (int i = 0; i < 3; ++i) changed();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->library().hasQueuedRefresh());  // noted by the watcher's refresh, not queued in it
    settle();
    EXPECT_EQ(syncs(), 2u);
    EXPECT_FALSE(model->library().isRefreshing());

    changed();
    settle();
    EXPECT_EQ(syncs(), 3u);
}

TEST_F(AppModelLiveSyncTests, TheBackstopRunsOnlyWhileAnEnabledInstallationIsWritable) {
    db().installations = {installation("ro", SourceKind::cursor, false),
                          installation("off", SourceKind::codex, true, /*enabled=*/false)};
    db().store();
    auto model = reloadedModel();
    EXPECT_FALSE(model->liveSync().isLiveSyncBackstopRunning());
    EXPECT_EQ(syncsAfterAMinute(), 0u);

    db().installations.push_back(installation("rw", SourceKind::claude, true));
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_TRUE(model->liveSync().isLiveSyncBackstopRunning());
    timer->advance(5s);
    settle();
    EXPECT_EQ(syncs(), 1u);

    db().installations.back().isEnabled = false;  // the next reload stops it
    db().store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_FALSE(model->liveSync().isLiveSyncBackstopRunning());
    EXPECT_EQ(syncsAfterAMinute(), 1u);
}

// A tick less than an interval after the end of the last refresh skips; so does a tick while a
// refresh runs. The interval is measured on the live-sync clock.
TEST_F(AppModelLiveSyncTests, TheBackstopSkipsRecentAndRunningRefreshes) {
    db().installations = {installation("rw", SourceKind::codex, true)};
    db().store();
    auto model = reloadedModel();
    ASSERT_TRUE(model->liveSync().isLiveSyncBackstopRunning());

    timer->advance(2s);
    model->library().refreshAll();  // ends at t = 2 s
    settle();
    ASSERT_EQ(syncs(), 1u);
    timer->advance(3s);  // the tick at 5 s: the refresh ended 3 s ago
    settle();
    EXPECT_EQ(syncs(), 1u);
    timer->advance(5s);  // the tick at 10 s
    settle();
    EXPECT_EQ(syncs(), 2u);

    timer->advance(5s);  // the tick at 15 s refreshes; the next sleep begins once that has ended
    EXPECT_TRUE(model->library().isRefreshing());
    timer->advance(5s);
    settle();  // it ends at 20 s
    EXPECT_EQ(syncs(), 3u);

    model->library().refreshAll();  // still running at the tick at 25 s, which skips
    timer->advance(5s);
    EXPECT_FALSE(model->library().hasQueuedRefresh());  // the tick asked for nothing
    settle();                                           // it ends at 25 s
    EXPECT_EQ(syncs(), 4u);
    timer->advance(5s);  // the tick at 30 s
    settle();
    EXPECT_EQ(syncs(), 5u);
}

TEST_F(AppModelLiveSyncTests, WithoutAnIntervalThereIsNoBackstop) {
    db().installations = {installation("rw", SourceKind::codex, true)};
    db().store();
    auto model = reloadedModel(std::nullopt);
    EXPECT_FALSE(model->liveSync().isLiveSyncBackstopRunning());
    EXPECT_EQ(syncsAfterAMinute(), 0u);
}

// The real binding: an installation's fixed folders under its root, and folders its cursor names.
TEST_F(AppModelLiveSyncTests, TheRealResolverFindsFixedAndCursorFolders) {
    home.write(".codex/sessions/2025/rollout.jsonl", "{}");
    home.write("elsewhere/notes.md", "x");
    TolvaFolderWatching real(environment);
    SourceInstallation codex =
        installation("codex:" + (home.path() / ".codex").string(), SourceKind::codex, true);
    codex.rootPath = (home.path() / ".codex").string();
    ImportCursor cursor{codex.id, "codex", "[\"" + (home.path() / "elsewhere/notes.md").string() + "\"]", 0};
    EXPECT_EQ(
        real.watchFolders(codex, cursor, environment),
        (std::set<std::string>{(home.path() / ".codex").string(), (home.path() / "elsewhere").string()}));
    cursor.payloadJSON = "not json";
    EXPECT_EQ(real.watchFolders(codex, cursor, environment), (std::set<std::string>{codex.rootPath}));
}

}  // namespace
}  // namespace tolva
