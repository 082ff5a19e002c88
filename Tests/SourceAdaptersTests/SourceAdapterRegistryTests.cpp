#include <gtest/gtest.h>

#include <set>

#include "SourceAdapters/SourceAdapterRegistry.h"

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

}  // namespace
}  // namespace tolva
