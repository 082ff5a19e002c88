#include <gtest/gtest.h>

#include <QVariant>
#include <cmath>
#include <filesystem>

#include "AppCore/AppIdentity.h"
#include "AppModelFixture.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "Platform/Files.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {
namespace {

class AppModelConstructionTests : public testing::AppModelFixture {};

TEST_F(AppModelConstructionTests, StartsWithTheDocumentedState) {
    auto model = makeModel();
    EXPECT_EQ(model->library().selectedKinds().size(), 14u);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_EQ(model->analysis().retroTimeRange(), RetroTimeRange::sevenDays);
    EXPECT_TRUE(model->settings().showOnboarding());
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::codex);
    EXPECT_EQ(model->analysis().retroSummaryCacheTTL(), 1800);
    EXPECT_EQ(model->liveSync().liveSyncBackstopInterval(), std::chrono::seconds(5));
    EXPECT_FALSE(model->library().isRefreshing());
    EXPECT_FALSE(model->startupError());
    EXPECT_TRUE(model->library().conversations().empty());
    EXPECT_EQ(model->property("viewMode").toInt(), 0);
    EXPECT_EQ(model->handOff().property("selectedConnectorKind").toString(), "codex");
}

TEST_F(AppModelConstructionTests, ClampsTheCacheLifetimeAndKeepsAnAbsentBackstop) {
    EXPECT_EQ(makeModel(nullptr, -5)->analysis().retroSummaryCacheTTL(), 0);
    EXPECT_EQ(makeModel(nullptr, std::nan(""))->analysis().retroSummaryCacheTTL(), 0);
    EXPECT_FALSE(makeModel(nullptr, 1800, std::nullopt)->liveSync().liveSyncBackstopInterval());
}

TEST_F(AppModelConstructionTests, OnboardingFollowsTheDismissedFlag) {
    defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    EXPECT_FALSE(makeModel()->settings().showOnboarding());
    defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, false);
    EXPECT_TRUE(makeModel()->settings().showOnboarding());
}

TEST_F(AppModelConstructionTests, UsesTheGivenSettingsStoreElseTheEnvironmentsSettingsFile) {
    home.write(".config/tolva/settings.json", R"({"lastUsedConnector":"claude"})");
    EXPECT_EQ(makeModel()->handOff().selectedConnectorKind(), ConnectorKind::claude);

    auto store = std::make_shared<AppSettingsStore>(UserDefaults(home.path() / "other.json"), std::nullopt);
    store->update([](AppSettingsSnapshot& s) { s.lastUsedConnector = ConnectorKind::gemini; });
    auto model = makeModel(store);
    EXPECT_EQ(&model->settingsStore(), store.get());
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::gemini);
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
        const std::filesystem::path blockedPath = environment.applicationSupportDirectory / blocked;
        EXPECT_EQ(model->startupError(), "\u201c" + blockedPath.string() + "\u201d is not a folder.");
        EXPECT_EQ(model->property("startupError").toString().toStdString(), *model->startupError());
        EXPECT_EQ(opener->opens, 0);
        EXPECT_FALSE(model->hasLibrary());
        EXPECT_FALSE(model->syncService());
        EXPECT_FALSE(model->queryService());
        EXPECT_FALSE(std::filesystem::exists(environment.libraryFileURL()));

        model->bootstrap();
        model->library().refreshAll();
        settle();
        EXPECT_FALSE(model->library().isRefreshing());
        EXPECT_FALSE(model->library().lastRefreshCompletedInstant());
        EXPECT_EQ(opener->database->reads() + opener->database->versionReads(), 0);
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

// The real services: the first refresh of an empty home puts the library file in the home's
// application-support folder and ends without an error.
TEST_F(AppModelConstructionTests, RealLibraryServicesOpenAndSyncAnEmptyHome) {
    opener = nullptr;
    AppModelServices real = services();
    real.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    AppModel model(nullptr, environment, real, defaults, 1800, std::nullopt);
    ASSERT_FALSE(model.startupError()) << *model.startupError();

    model.bootstrap();
    settle();
    EXPECT_FALSE(model.status().writerError()) << *model.status().writerError();
    EXPECT_TRUE(std::filesystem::exists(environment.libraryFileURL()));
    EXPECT_EQ(model.library().lastRefreshCompletedInstant(), clock->now());
    EXPECT_TRUE(model.library().conversations().empty());
}

// One installation of one conversation updated at `updatedAt`; notes, while it imports, whether a
// library lies at `library` yet.
class OneConversationAdapter final : public ConversationSourceAdapter {
public:
    OneConversationAdapter(std::filesystem::path library, Date updatedAt)
        : library_(std::move(library)), updatedAt_(updatedAt) {}

    SourceKind kind() const override { return SourceKind::claude; }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot&,
                                                          const AppRuntimeEnvironment&) const override {
        SourceInstallation found;
        found.id = "claude:/home";
        found.kind = SourceKind::claude;
        found.displayName = "Claude Code";
        found.rootPath = "/home";
        return {found};
    }
    SourceImportBatch importBatch(const SourceInstallation& found,
                                  const SourceImportContext&) const override {
        libraryInPlaceDuringImport = std::filesystem::exists(library_);
        SourceImportBatch batch;
        batch.installation = found;
        ConversationRecord record;
        record.stableID = record.sourceConversationID = "claude:one";
        record.installationID = found.id;
        record.sourceKind = SourceKind::claude;
        record.title = "One";
        record.createdAt = record.updatedAt = updatedAt_;
        MessageRecord message;
        message.stableID = "claude:one:message:0";
        message.conversationID = record.stableID;
        message.role = ConversationRole::user;
        message.text = "this is wrong, you keep breaking it!!";
        message.createdAt = updatedAt_;
        batch.conversations = {record};
        batch.messages = {message};
        return batch;
    }

    mutable std::optional<bool> libraryInPlaceDuringImport;

private:
    std::filesystem::path library_;
    Date updatedAt_;
};

// With no library yet, the window's first sync builds it aside and puts it in place whole, as the
// command's does; the report, whose connection read the empty library before, reads the placed one.
TEST_F(AppModelConstructionTests, TheFirstSyncBuildsTheLibraryAsideAndTheReportReadsItOncePlaced) {
    const std::filesystem::path library = environment.libraryFileURL();
    auto adapter = std::make_shared<OneConversationAdapter>(library, wallClock->now() - 60);
    opener = nullptr;
    AppModelServices real = services();
    real.libraryOpener = std::make_shared<TolvaLibraryOpener>(SourceAdapterRegistry({adapter}));
    AppModel model(nullptr, environment, real, defaults, 0, std::nullopt);
    ASSERT_FALSE(model.startupError()) << *model.startupError();
    EXPECT_FALSE(std::filesystem::exists(library));
    model.analysis().prepareRetro();
    settle();
    ASSERT_TRUE(model.analysis().retroSummary());
    EXPECT_EQ(model.analysis().retroSummary()->conversationCount, 0);

    model.bootstrap();
    settle();
    EXPECT_FALSE(model.status().writerError()) << *model.status().writerError();
    EXPECT_EQ(adapter->libraryInPlaceDuringImport, false);
    ASSERT_TRUE(std::filesystem::exists(library));
    for (const auto& entry : std::filesystem::directory_iterator(library.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".building"), std::string::npos) << entry.path();
    SQLiteConnection raw(library.string(), {.readOnly = true, .busyTimeout = {}});
    EXPECT_EQ(raw.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(ids(model.library().conversations()), std::vector<std::string>{"claude:one"});

    model.analysis().prepareRetro();
    settle();
    ASSERT_TRUE(model.analysis().retroSummary());
    EXPECT_EQ(model.analysis().retroSummary()->conversationCount, 1);
    EXPECT_EQ(model.analysis().retroSummary()->messageCount, 1);
}

}  // namespace
}  // namespace tolva
