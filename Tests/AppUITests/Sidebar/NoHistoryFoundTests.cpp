// What the window says after a sync found no history: only then, and where each source looked.
#include <gtest/gtest.h>

#include "AppUI/Sidebar/NoHistoryFound.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

// Looks in its folder under the home folder, or in the folder the settings set for it.
class LookingAdapter final : public ConversationSourceAdapter {
public:
    explicit LookingAdapter(SourceKind kind, std::vector<std::string_view> places = {})
        : kind_(kind), places_(std::move(places)) {}
    SourceKind kind() const override { return kind_; }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot&,
                                                          const AppRuntimeEnvironment&) const override {
        return {};
    }
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override {
        std::vector<std::filesystem::path> locations;
        if (auto override = settings.rootOverride(kind_)) return {*override};
        for (std::string_view place : places_) locations.push_back(environment.resolving(place));
        return locations;
    }
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext&) const override {
        return {installation, {}, {}, {}, {}, {}, {}};
    }

private:
    SourceKind kind_;
    std::vector<std::string_view> places_;
};

class NoHistoryFoundTests : public testing::AppModelFixture {
protected:
    NoHistoryFoundTests()
        : noHistory(
              {std::make_shared<LookingAdapter>(SourceKind::codex, std::vector<std::string_view>{"~/.codex"}),
               std::make_shared<LookingAdapter>(SourceKind::cursor),
               std::make_shared<LookingAdapter>(
                   SourceKind::goose,
                   std::vector<std::string_view>{"~/.config/goose", "~/.local/share/goose"})}) {
        noHistory.setAppModel(model.get());
    }
    std::unique_ptr<AppModel> model = makeModel();
    NoHistoryFound noHistory;
};

TEST_F(NoHistoryFoundTests, ShownOnlyOnceASyncEndedWithoutAnyConversation) {
    EXPECT_FALSE(noHistory.shown());  // nothing looked for yet
    model->library().refreshAll();
    EXPECT_FALSE(noHistory.shown());  // looking
    settle();
    EXPECT_TRUE(noHistory.shown());

    // A search or a source filter that finds nothing is not an empty library.
    model->library().setSearchText(QStringLiteral("nothing"));
    EXPECT_FALSE(noHistory.shown());
    model->library().setSearchText(QString());
    model->library().setSelectedKinds(std::set<SourceKind>{SourceKind::codex});
    EXPECT_FALSE(noHistory.shown());
    model->library().setSelectedKinds(std::set<SourceKind>{});
    EXPECT_TRUE(noHistory.shown());

    opener->database->conversations = {conversation("a", 100)};
    opener->database->store();
    model->library().refreshAll();
    settle();
    EXPECT_FALSE(noHistory.shown());
}

TEST_F(NoHistoryFoundTests, EachSourceNamesWhereItLookedTheHomeFolderShortened) {
    const QVariantList sources = noHistory.sources();
    ASSERT_EQ(sources.size(), 2);  // Cursor looks nowhere here
    EXPECT_EQ(sources[0].toMap()["name"], "Codex");
    EXPECT_EQ(sources[0].toMap()["locations"].toStringList(), QStringList{"~/.codex"});
    EXPECT_EQ(sources[1].toMap()["name"], "Goose");
    EXPECT_EQ(sources[1].toMap()["locations"].toStringList(),
              (QStringList{"~/.config/goose", "~/.local/share/goose"}));

    // A folder the user set replaces the places; one outside the home folder stays whole.
    testing::SignalCounter changes(&noHistory, &NoHistoryFound::changed);
    model->settingsStore().update(
        [](AppSettingsSnapshot& settings) { settings.customRoots["goose"] = "/data/goose"; });
    settle();
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(noHistory.sources()[1].toMap()["locations"].toStringList(), QStringList{"/data/goose"});
}

}  // namespace
}  // namespace tolva
