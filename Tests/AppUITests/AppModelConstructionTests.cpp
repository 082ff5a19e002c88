#include <gtest/gtest.h>

#include <QVariant>
#include <cmath>
#include <filesystem>

#include "AppCore/AppIdentity.h"
#include "AppModelFixture.h"
#include "AppUI/LibraryServiceBindings.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

class AppModelConstructionTests : public testing::AppModelFixture {};

TEST_F(AppModelConstructionTests, StartsWithTheDocumentedState) {
    auto model = makeModel();
    EXPECT_EQ(model->selectedKinds().size(), 14u);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_EQ(model->retroTimeRange(), RetroTimeRange::sevenDays);
    EXPECT_TRUE(model->showOnboarding());
    EXPECT_EQ(model->selectedConnectorKind(), ConnectorKind::codex);
    EXPECT_EQ(model->retroSummaryCacheTTL(), 1800);
    EXPECT_EQ(model->liveSyncBackstopInterval(), std::chrono::seconds(5));
    EXPECT_FALSE(model->isRefreshing());
    EXPECT_FALSE(model->startupError());
    EXPECT_TRUE(model->conversations().empty());
    EXPECT_EQ(model->property("viewMode").toInt(), 0);
    EXPECT_EQ(model->property("selectedConnectorKind").toString(), "codex");
}

TEST_F(AppModelConstructionTests, ClampsTheCacheLifetimeAndKeepsAnAbsentBackstop) {
    EXPECT_EQ(makeModel(nullptr, -5)->retroSummaryCacheTTL(), 0);
    EXPECT_EQ(makeModel(nullptr, std::nan(""))->retroSummaryCacheTTL(), 0);
    EXPECT_FALSE(makeModel(nullptr, 1800, std::nullopt)->liveSyncBackstopInterval());
}

TEST_F(AppModelConstructionTests, OnboardingFollowsTheDismissedFlag) {
    defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    EXPECT_FALSE(makeModel()->showOnboarding());
    defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, false);
    EXPECT_TRUE(makeModel()->showOnboarding());
}

TEST_F(AppModelConstructionTests, UsesTheGivenSettingsStoreElseTheEnvironmentsSettingsFile) {
    home.write(".config/tolva/settings.json", R"({"lastUsedConnector":"claude"})");
    EXPECT_EQ(makeModel()->selectedConnectorKind(), ConnectorKind::claude);

    auto store = std::make_shared<AppSettingsStore>(UserDefaults(home.path() / "other.json"), std::nullopt);
    store->update([](AppSettingsSnapshot& s) { s.lastUsedConnector = ConnectorKind::gemini; });
    auto model = makeModel(store);
    EXPECT_EQ(&model->settingsStore(), store.get());
    EXPECT_EQ(model->selectedConnectorKind(), ConnectorKind::gemini);
}

TEST_F(AppModelConstructionTests, OpensTheLibraryAfterMakingTheCursorImportFolder) {
    auto model = makeModel();
    EXPECT_TRUE(std::filesystem::is_directory(environment.cursorImportDirectory));
    EXPECT_EQ(fileMode(environment.applicationSupportDirectory), 0700u);
    EXPECT_EQ(opener->opens, 1);
    EXPECT_TRUE(model->hasLibrary());
    EXPECT_EQ(model->syncService(), opener->sync);
    EXPECT_EQ(model->queryService(), opener->query);
    EXPECT_FALSE(model->startupError());

    files::createDirectories(environment.cursorImportDirectory);  // an existing folder is no failure
    EXPECT_FALSE(makeModel()->startupError());
}

// A plain file where a folder the model needs should be: the start-up error names the folder, the
// library is not opened although it could be, and nothing that needs it runs.
TEST_F(AppModelConstructionTests, AFileInPlaceOfTheImportFolderGivesTheStartupErrorAndNoLibrary) {
    for (const char* blocked : {"Imports/Cursor", "Imports"}) {
        SCOPED_TRACE(blocked);
        testing::TemporaryDirectory otherHome;
        environment = AppRuntimeEnvironment(otherHome.path());
        otherHome.write(std::string(".local/share/tolva/") + blocked, "not a folder");
        opener->opens = 0;

        auto model = makeModel();
        ASSERT_TRUE(model->startupError());
        EXPECT_NE(model->startupError()->find(environment.cursorImportDirectory.string()), std::string::npos);
        EXPECT_EQ(model->property("startupError").toString().toStdString(), *model->startupError());
        EXPECT_EQ(opener->opens, 0);
        EXPECT_FALSE(model->hasLibrary());
        EXPECT_FALSE(model->syncService());
        EXPECT_FALSE(model->queryService());
        EXPECT_FALSE(std::filesystem::exists(environment.libraryFileURL()));

        model->bootstrap();
        model->refreshAll();
        settle();
        EXPECT_FALSE(model->isRefreshing());
        EXPECT_FALSE(model->lastRefreshCompletedInstant());
        EXPECT_TRUE(opener->database->reads.empty());
        EXPECT_TRUE(opener->sync->syncedSettings.empty());
    }
}

TEST_F(AppModelConstructionTests, ALibraryThatCannotBeOpenedGivesItsOwnDescription) {
    opener->error =
        "Tolva couldn't open its local library because the database is busy.\nDatabase path: "
        "/x/library.sqlite\n\n"
        "Close any other Tolva process that may still be syncing, wait a few seconds, and try again.";
    auto model = makeModel();
    EXPECT_EQ(model->startupError(), opener->error);
    EXPECT_FALSE(model->hasLibrary());
    EXPECT_FALSE(model->syncService());
    EXPECT_FALSE(model->queryService());

    model->dismissStartupError();
    EXPECT_FALSE(model->startupError());
}

// The real services: the library file is created in the home's application-support folder and a
// refresh of an empty home ends without an error.
TEST_F(AppModelConstructionTests, RealLibraryServicesOpenAndSyncAnEmptyHome) {
    opener = nullptr;
    AppModelServices real = services();
    real.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    AppModel model(nullptr, environment, real, defaults, 1800, std::nullopt);
    ASSERT_FALSE(model.startupError()) << *model.startupError();
    EXPECT_TRUE(std::filesystem::exists(environment.libraryFileURL()));

    model.bootstrap();
    settle();
    EXPECT_FALSE(model.writerError()) << *model.writerError();
    EXPECT_EQ(model.lastRefreshCompletedInstant(), clock->now());
    EXPECT_TRUE(model.conversations().empty());
}

}  // namespace
}  // namespace tolva
