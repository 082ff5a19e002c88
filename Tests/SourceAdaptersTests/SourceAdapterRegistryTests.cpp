#include <gtest/gtest.h>

#include <set>

#include "SourceAdapters/SourceAdapterRegistry.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

class StubAdapter final : public ConversationSourceAdapter {
public:
    explicit StubAdapter(SourceKind kind) : kind_(kind) {}
    SourceKind kind() const override { return kind_; }
    std::vector<SourceInstallation> discoverInstallations(const AppSettingsSnapshot&,
                                                          const AppRuntimeEnvironment&) const override {
        return {};
    }
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext&) const override {
        return {installation, {}, {}, {}, {}, {}, {}};
    }

private:
    SourceKind kind_;
};

TEST(SourceAdapterRegistryTest, KeepsTheGivenOrder) {
    const SourceAdapterRegistry registry({std::make_shared<StubAdapter>(SourceKind::aider),
                                          std::make_shared<StubAdapter>(SourceKind::codex),
                                          std::make_shared<StubAdapter>(SourceKind::aider)});
    ASSERT_EQ(registry.adapters().size(), 3u);
    EXPECT_EQ(registry.adapters()[0]->kind(), SourceKind::aider);
    EXPECT_EQ(registry.adapters()[1]->kind(), SourceKind::codex);
    EXPECT_EQ(registry.adapters()[2]->kind(), SourceKind::aider);
}

// The default list holds one adapter per source in SourceKind order; sources whose adapters are
// still to come are absent, never out of place.
TEST(SourceAdapterRegistryTest, DefaultListFollowsSourceOrderOncePerKind) {
    const SourceAdapterRegistry registry;
    std::optional<SourceKind> previous;
    for (const auto& adapter : registry.adapters()) {
        ASSERT_NE(adapter, nullptr);
        if (previous) {
            EXPECT_LT(*previous, adapter->kind());
        }
        previous = adapter->kind();
    }
    EXPECT_LE(registry.adapters().size(), allCases<SourceKind>().size());
    EXPECT_EQ(SourceAdapterRegistry::defaultAdapters().size(), registry.adapters().size());
}

// What the window lists when nothing was found: every source names where it looks, under the home
// folder, or only the folder the user set for it; a source switched off looks nowhere. Nothing is
// looked at or made on disk.
TEST(SourceAdapterRegistryTest, EverySourceSaysWhereItLooks) {
    testing::TemporaryDirectory home;
    const AppRuntimeEnvironment environment(home.path());
    AppSettingsSnapshot settings;
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) {
        const auto locations = adapter->searchedLocations(settings, environment);
        ASSERT_FALSE(locations.empty()) << rawValue(adapter->kind());
        for (const auto& location : locations)
            EXPECT_TRUE(location.string().starts_with(home.path().string() + "/")) << location;
    }
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters())
        settings.customRoots[std::string(rawValue(adapter->kind()))] =
            "~/mine/" + std::string(rawValue(adapter->kind()));
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) {
        const auto locations = adapter->searchedLocations(settings, environment);
        ASSERT_FALSE(locations.empty());
        EXPECT_EQ(locations.front(), home.path() / "mine" / std::string(rawValue(adapter->kind())));
        // Cursor reads the imported exports besides its own folder.
        EXPECT_EQ(locations.size(), adapter->kind() == SourceKind::cursor ? 2u : 1u)
            << rawValue(adapter->kind());
    }
    settings.enableCursorBeta = settings.enableClaudeDesktopBeta = false;
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) {
        const bool off =
            adapter->kind() == SourceKind::cursor || adapter->kind() == SourceKind::claudeDesktop;
        EXPECT_EQ(adapter->searchedLocations(settings, environment).empty(), off)
            << rawValue(adapter->kind());
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace tolva
