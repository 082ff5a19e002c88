#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppUI/Dashboard/ActivityHeatmapItem.h"
#include "AppUI/Dashboard/AnalysisDashboard.h"
#include "Platform/Calendar.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

class RecordingActions final : public AnalysisActions {
public:
    void setRetroTimeRange(RetroTimeRange range) override {
        calls.push_back("range " + std::to_string(int(range)));
    }
    void runDeepAnalysis() override { calls.push_back("run"); }
    void setAnthropicAPIKey(const std::string& key) override { calls.push_back("key [" + key + "]"); }
    void showSkill(const std::string& name) override { calls.push_back("skill " + name); }
    void dismissRetro() override { calls.push_back("dismiss"); }
    void selectConversation(const std::string& id) override { calls.push_back("select " + id); }
    void openFile(const std::string& path) override { calls.push_back("open " + path); }
    std::vector<std::string> calls;
};

Date dashboardDate(const char* text) { return calendar::parseISO8601(text, false).value_or(0); }

// What a list model announced: resets, and the first and last rows removed, inserted or changed.
struct ModelChanges {
    explicit ModelChanges(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             removed.push_back({first, last});
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             inserted.push_back({first, last});
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             changed.push_back({first.row(), last.row()});
                         });
    }
    int resets = 0;
    std::vector<std::pair<int, int>> removed, inserted, changed;
};

class AnalysisDashboardTests : public ::testing::Test {
protected:
    AnalysisDashboardTests() {
        dashboard.setActions(&actions);
        summary.conversationCount = 4;
        summary.projectCount = 1;
        summary.projects = {{"/work/app", 4}};
        summary.skills = {{"Code-Review", 2}};
        summary.dailyActivity = {{dashboardDate("2025-01-10T00:00:00-05:00"), 2, 9},
                                 {dashboardDate("2025-01-14T00:00:00-05:00"), 3, 20}};
        RetroQualitySummary quality;
        quality.bySourceKind = {{"claude", 4, 1, 0.25, 3}};
        quality.flaggedConversations = {{"claude:1", "Fix it", SourceKind::claude, {}, 7, 2, 3, 9, {}, {}}};
        summary.quality = quality;
    }
    std::vector<DashboardRowKind> rowKinds() {
        std::vector<DashboardRowKind> kinds;
        for (const auto& row : dashboard.rows()->rows()) kinds.push_back(row.kind);
        return kinds;
    }

    std::shared_ptr<FixedClock> clock =
        std::make_shared<FixedClock>(dashboardDate("2025-01-15T12:00:00-05:00"));
    AnalysisDashboard dashboard{{clock, [] { return ZonedCalendar("en_US", "America/New_York"); }}};
    RecordingActions actions;
    RetroSummary summary;
};

TEST_F(AnalysisDashboardTests, WithoutAReportThePlaceholderShowsAtLeastAFifthOfAPercent) {
    EXPECT_FALSE(dashboard.hasSummary());
    EXPECT_FALSE(dashboard.showsLoadingBar());
    EXPECT_DOUBLE_EQ(dashboard.loadingProgress(), 0.05);
    EXPECT_EQ(dashboard.statusLine(), "Preparing retro…");
    dashboard.setLoadState(true, 0.16, "Loading conversations…");
    EXPECT_DOUBLE_EQ(dashboard.loadingProgress(), 0.16);
    EXPECT_EQ(dashboard.statusLine(), "Loading conversations…");
    dashboard.setLoadState(false, 0, "   ");
    EXPECT_EQ(dashboard.statusLine(), "   ");  // not trimmed
    EXPECT_EQ(dashboard.rows()->rowCount(), 0);

    dashboard.setSummary(summary);
    dashboard.setLoadState(true, 0.68, "Refreshing cached analysis…");
    EXPECT_TRUE(dashboard.showsLoadingBar());  // above the old report, which stays
    EXPECT_GT(dashboard.rows()->rowCount(), 0);
    dashboard.setLoadState(false, 1, "Retro ready");
    EXPECT_FALSE(dashboard.showsLoadingBar());
}

TEST_F(AnalysisDashboardTests, TabsCarryTheirBadgesAndTheSelection) {
    dashboard.setSummary(summary);
    const QVariantList tabs = dashboard.tabs();
    ASSERT_EQ(tabs.size(), 9);
    EXPECT_EQ(tabs[0].toMap()["title"], "Overview");
    EXPECT_FALSE(tabs[0].toMap()["hasBadge"].toBool());
    EXPECT_EQ(tabs[1].toMap()["badge"], "1");
    EXPECT_EQ(tabs[1].toMap()["accessibilityLabel"], "Projects, 1");
    EXPECT_TRUE(tabs[0].toMap()["selected"].toBool());

    dashboard.selectTab(4);
    EXPECT_EQ(dashboard.selectedRetroTab(), RetroSheetTab::skills);
    EXPECT_TRUE(dashboard.tabs()[4].toMap()["selected"].toBool());
    EXPECT_EQ(rowKinds(),
              (std::vector<DashboardRowKind>{DashboardRowKind::heading, DashboardRowKind::facetCard}));
    // The selection survives a new report and a new range.
    dashboard.setSummary(summary);
    dashboard.setTimeRange(RetroTimeRange::allTime);
    EXPECT_EQ(dashboard.selectedRetroTab(), RetroSheetTab::skills);
    dashboard.resetToOverview();
    EXPECT_EQ(dashboard.selectedRetroTab(), RetroSheetTab::overview);
    dashboard.selectTab(42);
    EXPECT_EQ(dashboard.selectedRetroTab(), RetroSheetTab::overview);
}

TEST_F(AnalysisDashboardTests, TheOverviewDrawsTheHeatMapForThirtyDaysOnly) {
    dashboard.setSummary(summary);
    EXPECT_EQ(rowKinds(), std::vector<DashboardRowKind>{DashboardRowKind::tiles});  // seven days
    dashboard.setTimeRange(RetroTimeRange::thirtyDays);
    EXPECT_EQ(rowKinds(),
              (std::vector<DashboardRowKind>{DashboardRowKind::tiles, DashboardRowKind::activity}));
    EXPECT_EQ(dashboard.heatmap()->grid().weeks.size(), 5u);
    EXPECT_EQ(dashboard.heatmap()->maxCount(), 3);
    EXPECT_EQ(dashboard.heatmap()->tooltip(4, 1), "3 conversations on Jan 14, 2025");
    EXPECT_EQ(dashboard.heatmap()->tooltip(4, 4), "");  // after today
    EXPECT_EQ(dashboard.heatmap()->tooltip(9, 0), "");
}

// The painted chart sizes itself by the same rules and finds the day under the pointer.
TEST_F(AnalysisDashboardTests, TheHeatMapItemSizesAndHitsDays) {
    dashboard.setTimeRange(RetroTimeRange::thirtyDays);
    dashboard.setSummary(summary);
    ActivityHeatmapItem chart;
    chart.setHeatmap(dashboard.heatmap());
    chart.setAvailableWidth(600);
    EXPECT_DOUBLE_EQ(chart.cellSize(), 12);
    EXPECT_DOUBLE_EQ(chart.implicitHeight(), 136);
    EXPECT_DOUBLE_EQ(chart.implicitWidth(), 600);
    // Week 4, Tuesday: after the label gutter and its gap, four 15-point columns, one row down.
    EXPECT_EQ(chart.dayAt({27 + 4 * 15 + 6, 16 + 15 + 6}), QPoint(4, 1));
    EXPECT_EQ(chart.dayAt({27 + 4 * 15 + 13.5, 16 + 15 + 6}), QPoint(-1, -1));  // the gap between weeks
    EXPECT_EQ(chart.dayAt({10, 40}), QPoint(-1, -1));                           // the weekday labels

    // Ten years at the smallest cells are wider than the panel: the item grows, its height does not.
    summary.dailyActivity.insert(summary.dailyActivity.begin(),
                                 {dashboardDate("2015-06-01T00:00:00-04:00"), 1, 1});
    dashboard.setTimeRange(RetroTimeRange::allTime);
    dashboard.setSummary(summary);
    EXPECT_DOUBLE_EQ(chart.cellSize(), 3);
    EXPECT_DOUBLE_EQ(chart.implicitHeight(), 73);
    EXPECT_GT(chart.implicitWidth(), 600);
}

// The search the report is filtered by is said; a blank one filters nothing and is not.
TEST_F(AnalysisDashboardTests, TheFilterNoteNamesTheSearch) {
    EXPECT_EQ(dashboard.filterNote(), "");
    int notes = 0;
    QObject::connect(&dashboard, &AnalysisDashboard::filterNoteChanged, [&] { ++notes; });
    dashboard.setSearchText(" Octopus merge ");
    EXPECT_EQ(dashboard.filterNote(), "Only conversations matching the search “Octopus merge” are counted.");
    dashboard.setSearchText("Octopus merge");
    EXPECT_EQ(notes, 1);
    dashboard.setSearchText("  ");
    EXPECT_EQ(dashboard.filterNote(), "");
    EXPECT_EQ(notes, 2);
}

TEST_F(AnalysisDashboardTests, ActionsReachTheModelAsTheViewAsks) {
    dashboard.setSummary(summary);
    dashboard.chooseTimeRange(5);
    dashboard.chooseTimeRange(9);  // no such range
    dashboard.showSkill("Code-Review");
    dashboard.openFlaggedConversation("claude:1");
    dashboard.runDeepAnalysis();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"range 5", "skill Code-Review", "dismiss",
                                                       "select claude:1", "run"}));
}

TEST_F(AnalysisDashboardTests, SaveAndRunStoresTheKeyAsTypedEmptiesTheFieldAndRuns) {
    dashboard.saveKeyAndRun();
    EXPECT_TRUE(actions.calls.empty());  // an empty field saves nothing
    int drafts = 0;
    QObject::connect(&dashboard, &AnalysisDashboard::apiKeyDraftChanged, [&] { ++drafts; });
    dashboard.setApiKeyDraft(" sk-ant-secret ");
    dashboard.saveKeyAndRun();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"key [ sk-ant-secret ]", "run"}));
    EXPECT_EQ(dashboard.apiKeyDraft(), "");
    EXPECT_EQ(drafts, 2);
}

TEST_F(AnalysisDashboardTests, ANewDeepAnalysisStateRedrawsOnlyItsRow) {
    dashboard.setSummary(summary);
    dashboard.selectTab(static_cast<int>(RetroSheetTab::quality));
    ModelChanges changes(dashboard.rows());
    dashboard.setDeepAnalysisState({true, 0.5, std::nullopt, true});
    EXPECT_EQ(changes.resets, 0);
    EXPECT_TRUE(changes.inserted.empty());
    EXPECT_EQ(changes.changed, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(dashboard.rows()->rows()[1].face, DeepAnalysisFace::running);

    // Another dimension replaces the breakdown rows and keeps the rest.
    dashboard.selectBreakdownDimension(1);
    EXPECT_EQ(dashboard.breakdownDimension(), QualityBreakdownDimension::model);
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(dashboard.rows()->rows()[3].title, "No data for this dimension.");
    EXPECT_EQ(dashboard.rows()->rows().back().kind, DashboardRowKind::flaggedCard);
}

TEST_F(AnalysisDashboardTests, RecommendationFilesOpenOnlyWhenTheRuleAllows) {
    testing::TemporaryDirectory folder;
    const auto notes = folder.write("CLAUDE.md", "Be brief.\n");
    const auto script = folder.write("fix.sh", "#!/bin/sh\nid\n");
    dashboard.openActionFile(QString::fromStdString(script.string()));
    dashboard.openActionFile("CLAUDE.md");
    dashboard.openActionFile(QString::fromStdString(notes.string()));
    EXPECT_EQ(actions.calls, std::vector<std::string>{"open " + notes.string()});
}

TEST_F(AnalysisDashboardTests, TheSuggestedEditSheetOpensAndCloses) {
    EXPECT_FALSE(dashboard.showsDraftContent());
    dashboard.showDraft("Add a testing section.");
    EXPECT_TRUE(dashboard.showsDraftContent());
    EXPECT_EQ(dashboard.draftContent(), "Add a testing section.");
    dashboard.closeDraft();
    EXPECT_FALSE(dashboard.showsDraftContent());
    dashboard.showDraft("Add a testing section.");
    EXPECT_EQ(dashboard.draftContent(), "Add a testing section.");
}

TEST(DashboardRowModelTests, ARebuildKeepsTheRowsAtEitherEnd) {
    DashboardRowModel model;
    const auto row = [](std::string key, std::string title = {}) {
        DashboardRow r;
        r.key = std::move(key);
        r.title = std::move(title);
        return r;
    };
    model.setRows({row("a"), row("b"), row("c"), row("z")}, true);
    ModelChanges changes(&model);
    model.setRows({row("a", "new"), row("x"), row("y"), row("z")}, false);
    EXPECT_EQ(changes.removed, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(changes.inserted, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(changes.changed, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(changes.resets, 0);
    std::vector<std::string> keys;
    for (const auto& r : model.rows()) keys.push_back(r.key + r.title);
    EXPECT_EQ(keys, (std::vector<std::string>{"anew", "x", "y", "z"}));
    model.setRows({}, false);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace tolva
