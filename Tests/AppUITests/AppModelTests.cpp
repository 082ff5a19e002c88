#include <gtest/gtest.h>

#include "AppCore/AppIdentity.h"
#include "AppModelFixture.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

class AppModelTests : public testing::AppModelFixture {};

// --- Following the settings ---

TEST_F(AppModelTests, ReactsToEveryLaterUpdateInALaterTurnButNotToTheFirstSnapshot) {
    auto model = makeModel();
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), 0);

    model->settingsStore().update([](auto&) {});         // changes nothing, still delivered
    EXPECT_EQ(model->settings().settingsRevision(), 0);  // not inside the update
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), 1);
}

// Two updates in one turn are two reactions in order: the second one's old snapshot is the first
// one's new, so the reload the first asked for is not asked again.
TEST_F(AppModelTests, TwoUpdatesInOneTurnAreTwoReactionsInOrder) {
    auto model = makeModel();
    model->settingsStore().update([](auto& s) { s.showHiddenConversations = true; });
    model->settingsStore().update([](auto& s) { s.sidebarWidth = 300; });
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), 2);
    EXPECT_EQ(opener->database->reads(), readsPerReload);  // one reload
}

TEST_F(AppModelTests, AnUpdateAfterTheModelIsGoneHasNoEffect) {
    auto store = std::make_shared<AppSettingsStore>(defaults, environment.settingsFileURL);
    auto model = makeModel(store);
    store->update([](auto& s) { s.codexBinaryPath = "/queued/while/alive"; });
    model.reset();
    store->update([](auto& s) { s.codexBinaryPath = "/after"; });
    settle();
    EXPECT_TRUE(opener->sync->syncedSettings.empty());
}

// The messages-API key is a secret: stored exactly as given, once, in a file only the owner can
// read; the user defaults beside it do not hold it.
TEST_F(AppModelTests, StoresTheAPIKeyOwnerOnly) {
    auto model = makeModel();
    model->settings().setAnthropicAPIKey(" sk-ant-test ");
    EXPECT_EQ(model->settingsStore().snapshot().anthropicAPIKey, " sk-ant-test ");
    ASSERT_TRUE(std::filesystem::exists(environment.settingsFileURL));
    EXPECT_EQ(fileMode(environment.settingsFileURL), 0600u);
    EXPECT_EQ(fileMode(environment.applicationSupportDirectory), 0700u);
    EXPECT_EQ(fileMode(defaults.file()), 0600u);
    EXPECT_NE(files::readRegularFile(environment.settingsFileURL)->find(" sk-ant-test "), std::string::npos);
    EXPECT_EQ(files::readRegularFile(defaults.file())->find("sk-ant-test"), std::string::npos);
    EXPECT_EQ(AppSettingsStore::loadSnapshot(defaults, environment.settingsFileURL).anthropicAPIKey,
              " sk-ant-test ");
}

// A key entered while the settings folder is a link to elsewhere goes nowhere near it: it stays in
// the user defaults, and the status line says why the settings file was not written.
TEST_F(AppModelTests, AKeyEnteredWithALinkedSettingsFolderStaysInTheUserDefaults) {
    testing::TemporaryDirectory elsewhere;
    const std::filesystem::path link = environment.settingsFileURL.parent_path();
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(elsewhere.path(), link);
    auto model = makeModel();
    EXPECT_FALSE(model->status().writerError());
    model->settings().setAnthropicAPIKey("sk-ant-test");
    settle();
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_EQ(model->status().writerError(), "The library\u2019s folder \u201c" + link.string() +
                                                 "\u201d is a symbolic link; Tolva does not follow links to "
                                                 "its library.");
    EXPECT_NE(files::readRegularFile(defaults.file())->find("sk-ant-test"), std::string::npos);
}

// --- Bootstrap ---

TEST_F(AppModelTests, FirstBootstrapInstallsTheSkillThenReloadsAndRefreshes) {
    opener->database->conversations = {conversation("a", 100)};
    opener->database->store();
    auto model = makeModel();
    model->bootstrap();
    EXPECT_EQ(skillInstaller->calls, 1);
    EXPECT_TRUE(defaults.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey));
    EXPECT_FALSE(model->skills().skillSyncError());

    ASSERT_TRUE(tasks->runNext());  // the reload comes first and syncs nothing
    EXPECT_TRUE(opener->sync->syncedSettings.empty());
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"a"}));
    settle();
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);
    EXPECT_FALSE(model->library().isRefreshing());
    EXPECT_EQ(model->library().lastRefreshCompletedInstant(), clock->now());
    EXPECT_EQ(model->library().selectedConversationID(), "a");
    ASSERT_TRUE(model->library().conversationDetail());
    EXPECT_EQ(model->library().conversationDetail()->conversation.stableID, "a");
}

TEST_F(AppModelTests, BootstrapInstallsTheSkillOnlyUntilItSucceeded) {
    skillInstaller->error = "Claude Code has no skills folder.";
    auto model = makeModel();
    model->bootstrap();
    settle();
    EXPECT_EQ(model->skills().skillSyncError(), skillInstaller->error);
    EXPECT_FALSE(defaults.contains(AppIdentity::didInstallBundledSkillsDefaultsKey));
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);  // the library work goes on

    skillInstaller->error.clear();
    model->bootstrap();
    settle();
    EXPECT_EQ(skillInstaller->calls, 2);
    EXPECT_FALSE(model->skills().skillSyncError());

    model->bootstrap();
    settle();
    EXPECT_EQ(skillInstaller->calls, 2);
    EXPECT_EQ(opener->sync->syncedSettings.size(), 3u);  // every bootstrap syncs
}

// Each tool present is given the skill once: one installed later gets it at the next bootstrap,
// one already given it is not written again.
TEST_F(AppModelTests, BootstrapGivesTheSkillToEachToolOnceWhenItAppears) {
    using Hosts = std::vector<SkillHostKind>;
    auto model = makeModel();
    model->bootstrap();  // nothing installed: only the application's own copy is written
    skillInstaller->present = {SkillHostKind::claudeCode};
    model->bootstrap();
    skillInstaller->present = {SkillHostKind::claudeCode, SkillHostKind::codex};
    model->bootstrap();
    model->bootstrap();
    settle();
    EXPECT_EQ(skillInstaller->installed,
              (std::vector<Hosts>{{}, {SkillHostKind::claudeCode}, {SkillHostKind::codex}}));
    EXPECT_EQ(defaults.data(AppIdentity::bundledSkillHostsDefaultsKey), "claudeCode,codex");

    // Installed by a version that gave the skill to every host and kept no list: nothing more.
    defaults.remove(AppIdentity::bundledSkillHostsDefaultsKey);
    skillInstaller->present = {SkillHostKind::goose};
    model->bootstrap();
    settle();
    EXPECT_EQ(skillInstaller->calls, 3);
}

// --- Reload and refresh ---

TEST_F(AppModelTests, ReloadStopsAtAFailingReadKeepingWhatCameBefore) {
    opener->database->conversations = {conversation("a", 100)};
    opener->database->store();
    opener->database->failRead(diagnosticsRead);
    auto model = makeModel();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(model->status().writerError(), "read failed");
    EXPECT_FALSE(
        model->library().selectedConversationID());  // the selection is repaired only after every read
}

TEST_F(AppModelTests, RefreshRequestsDuringARunMakeExactlyOneMoreRun) {
    auto model = makeModel();
    model->library().refreshAll();
    EXPECT_TRUE(model->library().isRefreshing());
    for (int i = 0; i < 3; ++i) model->library().refreshAll();
    EXPECT_TRUE(model->library().hasQueuedRefresh());
    settle();
    EXPECT_EQ(opener->sync->syncedSettings.size(), 2u);
    EXPECT_FALSE(model->library().isRefreshing());
    EXPECT_FALSE(model->library().hasQueuedRefresh());
}

TEST_F(AppModelTests, RefreshShowsImportFailuresAndSyncErrors) {
    opener->sync->result.refreshFailures = {"Codex: unreadable", "Goose: locked"};
    auto model = makeModel();
    model->library().refreshAll();
    settle();
    EXPECT_EQ(model->status().writerError(), "Codex: unreadable\nGoose: locked");

    opener->sync->error = "The installations couldn't be stored.";
    opener->database->conversations = {conversation("a", 100)};
    opener->database->store();
    clock->now_ += std::chrono::seconds(10);
    model->library().refreshAll();
    settle();
    EXPECT_EQ(model->status().writerError(), opener->sync->error);
    EXPECT_EQ(ids(model->library().conversations()),
              (std::vector<std::string>{"a"}));  // reloaded all the same
    EXPECT_EQ(model->library().lastRefreshCompletedInstant(), clock->now());
}

}  // namespace
}  // namespace tolva
