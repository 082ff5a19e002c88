// The settings window's write rules and the texts of its cards.
#include <gtest/gtest.h>

#include "AppCore/EnumText.h"
#include "AppUI/Settings/SettingsRules.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

class SettingsWriteTests : public ::testing::Test {
protected:
    SettingsWriteTests() {
        store.subscribe([this](const AppSettingsSnapshot&) { ++published; });
        published = 0;  // the subscription's first value is the current snapshot
    }
    testing::TemporaryDirectory home;
    UserDefaults defaults{home.path() / "UserDefaults.json"};
    AppSettingsStore store{defaults, home.path() / "settings.json"};
    int published = 0;
};

TEST_F(SettingsWriteTests, ABoundControlStoresExactlyWhatItIsGivenInOneUpdate) {
    writeSetting(store, &AppSettingsSnapshot::codexBinaryPath, std::string("  ~/bin/codex "));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(readSetting(store, &AppSettingsSnapshot::codexBinaryPath), "  ~/bin/codex ");
    // Cleared: empty, with no default put back; the field then shows its placeholder.
    writeSetting(store, &AppSettingsSnapshot::codexBinaryPath, std::string());
    EXPECT_EQ(store.snapshot().codexBinaryPath, "");
    writeSetting(store, &AppSettingsSnapshot::enableCursorBeta, false);
    writeSetting(store, &AppSettingsSnapshot::seedContextCharacterBudget,
                 std::int64_t{500});  // no clamping here
    EXPECT_EQ(published, 4);
    const AppSettingsSnapshot saved = AppSettingsStore::loadSnapshot(defaults, home.path() / "settings.json");
    EXPECT_FALSE(saved.enableCursorBeta);
    EXPECT_EQ(saved.seedContextCharacterBudget, 500);
}

TEST_F(SettingsWriteTests, ARootFieldKeepsATypedPathAndDropsABlankOne) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"/data/claude ", "/data/claude "},  // stored as typed, trailing space included
        {" ", std::nullopt},                 // blank: no entry
        {"\t\n\u3000", std::nullopt},        // white space of any kind is blank
        {" ~/x", " ~/x"},
        {"", std::nullopt},  // cleared: the source is looked for in its usual places again
    };
    for (const Case& c : cases) {
        store.update([&](AppSettingsSnapshot& settings) {
            applyRootFieldText(settings, SourceKind::claude, c.typed);
        });
        EXPECT_EQ(store.snapshot().rootOverride(SourceKind::claude), c.stored) << '"' << c.typed << '"';
    }
    EXPECT_EQ(published, 5);

    // An entry of only white space written outside the window is shown as it is.
    store.update([](AppSettingsSnapshot& settings) { settings.customRoots["cursor"] = "  "; });
    EXPECT_EQ(rootFieldText(store.snapshot(), SourceKind::cursor), "  ");
    EXPECT_EQ(rootFieldText(store.snapshot(), SourceKind::aider), "");
}

TEST(SettingsRulesTests, AnEmptySourceFilterMeansEverySource) {
    constexpr auto all = allCases<SourceKind>();
    const std::set<SourceKind> every(all.begin(), all.end());
    EXPECT_EQ(toggledSourceFilter({SourceKind::codex}, SourceKind::codex, false), every);
    EXPECT_EQ(toggledSourceFilter({SourceKind::codex}, SourceKind::aider, true),
              (std::set{SourceKind::codex, SourceKind::aider}));
    EXPECT_EQ(toggledSourceFilter({SourceKind::codex, SourceKind::aider}, SourceKind::codex, false),
              std::set{SourceKind::aider});
    // Turning every source off one by one leaves all of them on after the last.
    std::set<SourceKind> selected = every;
    for (SourceKind kind : all) selected = toggledSourceFilter(selected, kind, false);
    EXPECT_EQ(selected, every);
}

TEST(SettingsRulesTests, TheBudgetStepsByAThousandWithinItsBounds) {
    struct Case {
        std::int64_t value;
        int direction;
        std::int64_t stepped;
        bool canStep;
    };
    const Case cases[] = {
        {12000, 1, 13000, true},  {12000, -1, 11000, true}, {30000, 1, 30000, false}, {2000, -1, 2000, false},
        {29500, 1, 30000, true},  {2500, -1, 2000, true},   {500, 1, 2000, true},     {500, -1, 500, false},
        {45000, -1, 30000, true}, {45000, 1, 45000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharacterBudgetStepper::stepped(c.value, c.direction), c.stepped)
            << c.value << " " << c.direction;
        EXPECT_EQ(CharacterBudgetStepper::canStep(c.value, c.direction), c.canStep)
            << c.value << " " << c.direction;
    }
    EXPECT_EQ(groupedInteger(12000), "12,000");
    EXPECT_EQ(groupedInteger(2000), "2,000");
}

SourceInstallation installation(SourceAccessMode access, bool beta, SourceHealthStatus health,
                                std::optional<std::string> message = std::nullopt,
                                std::optional<Date> lastSync = std::nullopt) {
    SourceInstallation i;
    i.accessMode = access;
    i.isBeta = beta;
    i.healthStatus = health;
    i.healthMessage = std::move(message);
    i.lastSyncAt = lastSync;
    return i;
}

TEST(SettingsRulesTests, AnInstallationCardsBadgesAndHealthLine) {
    const auto writable = installation(SourceAccessMode::writable, false, SourceHealthStatus::healthy);
    EXPECT_EQ(installationBadges(writable),
              (std::vector<SettingsBadge>{{"Writable", SettingsTone::success}}));
    EXPECT_EQ(installationHealthLine(writable), "Healthy");
    EXPECT_EQ(healthTone(writable.healthStatus), SettingsTone::success);
    EXPECT_EQ(lastSyncedLine(writable, 1000), std::nullopt);

    const auto beta = installation(SourceAccessMode::readOnly, true, SourceHealthStatus::unavailable,
                                   std::nullopt, 1000 - 300);
    EXPECT_EQ(installationBadges(beta), (std::vector<SettingsBadge>{{"Beta", SettingsTone::orange},
                                                                    {"Read-only", SettingsTone::secondary}}));
    EXPECT_EQ(installationHealthLine(beta), "Unavailable");
    EXPECT_EQ(healthTone(SourceHealthStatus::unavailable), SettingsTone::red);
    EXPECT_EQ(lastSyncedLine(beta, 1000), "Last synced 5m");

    // A stored message replaces the status word, even an empty one.
    const auto degraded = installation(SourceAccessMode::readOnly, false, SourceHealthStatus::degraded,
                                       "Codex: the database is locked");
    EXPECT_EQ(installationHealthLine(degraded), "Codex: the database is locked");
    EXPECT_EQ(healthTone(SourceHealthStatus::degraded), SettingsTone::orange);
    EXPECT_EQ(
        installationHealthLine(installation(SourceAccessMode::readOnly, false, degraded.healthStatus, "")),
        "");
    EXPECT_EQ(installationHealthLine(installation(SourceAccessMode::readOnly, false, degraded.healthStatus)),
              "Degraded");
}

TEST(SettingsRulesTests, DiagnosticBadgesAndArchivedConversationLines) {
    EXPECT_EQ(diagnosticBadge(DiagnosticSeverity::info), (SettingsBadge{"Info", SettingsTone::secondary}));
    EXPECT_EQ(diagnosticBadge(DiagnosticSeverity::warning), (SettingsBadge{"Warning", SettingsTone::orange}));
    EXPECT_EQ(diagnosticBadge(DiagnosticSeverity::error), (SettingsBadge{"Error", SettingsTone::red}));

    ConversationRecord conversation;
    conversation.sourceKind = SourceKind::claude;
    conversation.updatedAt = 1'000'000 - 3 * 86400;
    EXPECT_EQ(archivedConversationLine(conversation, 1'000'000), "Claude Code • 3d");
}

}  // namespace
}  // namespace tolva
