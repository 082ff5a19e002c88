// The report's time ranges, its loading with progress and generations, and its cache.
#include <gtest/gtest.h>

#include "AppUI/Dashboard/RetroTimeRangeDisplay.h"
#include "AppUITests/AppModelFixture.h"
#include "Platform/Calendar.h"

namespace tolva {
namespace {

namespace ranges = RetroTimeRanges;

// Local noon of a day (the tests run in America/New_York).
Date noon(const char* day) { return *calendar::startOfLocalDay(day) + 12 * 3600; }
Date midnight(const char* day) { return *calendar::startOfLocalDay(day); }

TEST(RetroTimeRangeTests, LowerBoundsFollowTheCalendar) {
    const Date now = noon("2025-03-12");  // a Wednesday; DST began on the 9th
    EXPECT_EQ(ranges::lowerBound(RetroTimeRange::today, now), midnight("2025-03-12"));
    EXPECT_EQ(ranges::lowerBound(RetroTimeRange::thisWeek, now), midnight("2025-03-09"));  // en_US: Sunday
    EXPECT_EQ(ranges::lowerBound(RetroTimeRange::sevenDays, now), noon("2025-03-05"));     // same time of day
    EXPECT_EQ(ranges::lowerBound(RetroTimeRange::thisMonth, now), midnight("2025-03-01"));
    EXPECT_EQ(ranges::lowerBound(RetroTimeRange::thirtyDays, now), noon("2025-02-10"));
    EXPECT_FALSE(ranges::lowerBound(RetroTimeRange::allTime, now));
}

TEST(RetroTimeRangeTests, DisplayIntervalsHoldTodayAndWholeDays) {
    const ZonedCalendar newYork("en_US", "America/New_York");
    const Date now = noon("2025-03-12");
    const Date tomorrow = midnight("2025-03-13");
    EXPECT_EQ(displayDateInterval(RetroTimeRange::sevenDays, now, newYork, std::nullopt),
              (DateInterval{midnight("2025-03-06"), tomorrow}));
    EXPECT_EQ(displayDateInterval(RetroTimeRange::thirtyDays, now, newYork, std::nullopt),
              (DateInterval{midnight("2025-02-11"), tomorrow}));
    EXPECT_EQ(displayDateInterval(RetroTimeRange::allTime, now, newYork, noon("2024-12-25")),
              (DateInterval{midnight("2024-12-25"), tomorrow}));
    EXPECT_EQ(displayDateInterval(RetroTimeRange::allTime, now, newYork, noon("2026-01-01")),
              (DateInterval{midnight("2025-03-12"), tomorrow}));  // a future first activity: today alone
    EXPECT_EQ(displayDateInterval(RetroTimeRange::today, now, newYork, std::nullopt),
              (DateInterval{midnight("2025-03-12"), tomorrow}));
}

TEST(RetroTimeRangeTests, TheHeatMapShowsFromTheThirtiethDayOfAMonth) {
    const ZonedCalendar newYork("en_US", "America/New_York");
    EXPECT_FALSE(showsActivityView(RetroTimeRange::thisMonth, noon("2025-01-29"), newYork));
    EXPECT_TRUE(showsActivityView(RetroTimeRange::thisMonth, noon("2025-01-30"), newYork));
    for (auto range : {RetroTimeRange::today, RetroTimeRange::thisWeek, RetroTimeRange::sevenDays}) {
        EXPECT_FALSE(showsActivityView(range, noon("2025-01-31"), newYork));
    }
    EXPECT_TRUE(showsActivityView(RetroTimeRange::thirtyDays, noon("2025-01-01"), newYork));
    EXPECT_TRUE(showsActivityView(RetroTimeRange::allTime, noon("2025-01-01"), newYork));
}

class AppModelRetroTests : public testing::AppModelFixture {
protected:
    testing::FakeQuery& query() { return *opener->query; }
    std::int64_t shownCount() {
        return model->analysis().retroSummary() ? model->analysis().retroSummary()->conversationCount : -1;
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(AppModelRetroTests, ALoadReportsItsStepsAndCachesTheReport) {
    model->analysis().prepareRetro();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_TRUE(model->analysis().isPreparingRetro());
    EXPECT_EQ(model->analysis().retroProgress(), 0.16);
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Loading conversations…");
    settle();
    EXPECT_FALSE(model->analysis().isPreparingRetro());
    EXPECT_EQ(model->analysis().retroProgress(), 1.0);
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Retro ready");
    EXPECT_EQ(shownCount(), 1);
    ASSERT_EQ(query().queries.size(), 1u);
    EXPECT_EQ(query().queries[0].updatedAfter,
              RetroTimeRanges::lowerBound(RetroTimeRange::sevenDays, wallClock->now()));
    EXPECT_EQ(query().homes[0], environment.homeDirectory);
    EXPECT_EQ(model->analysis().retroSummaryCache().size(), 1u);
}

// Within the lifetime the cached report is served without a query, even when the library has
// changed; at the lifetime's end it is shown and refreshed.
TEST_F(AppModelRetroTests, TheCacheServesFreshReportsAndRefreshesStaleOnes) {
    model->analysis().prepareRetro();
    settle();
    model->analysis().dismissRetro();
    wallClock->set(wallClock->now() + 1799);
    model->analysis().prepareRetro();
    EXPECT_FALSE(model->analysis().isPreparingRetro());
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Retro ready");
    EXPECT_EQ(query().queries.size(), 1u);

    wallClock->set(wallClock->now() + 1);  // exactly as old as the lifetime: stale
    model->analysis().prepareRetro();
    EXPECT_EQ(shownCount(), 1);  // shown while it is refreshed
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Refreshing cached analysis…");
    settle();
    EXPECT_EQ(shownCount(), 2);
    EXPECT_EQ(query().queries.size(), 2u);
}

TEST_F(AppModelRetroTests, WithALifetimeOfZeroEveryEntryIsStale) {
    model = makeModel(nullptr, 0);
    model->analysis().prepareRetro();
    settle();
    model->analysis().prepareRetro();
    EXPECT_TRUE(model->analysis().isPreparingRetro());
    settle();
    EXPECT_EQ(query().queries.size(), 2u);
}

// The dashboard shown follows every change of the sidebar's filter, both ways: a search typed, then
// cleared (its report from the cache), and the sources; hidden, it loads nothing.
TEST_F(AppModelRetroTests, TheShownReportFollowsTheFilter) {
    model->analysis().prepareRetro();
    settle();
    model->library().setSearchText(std::string("octopus merge"));
    settle();
    ASSERT_EQ(query().queries.size(), 2u);
    EXPECT_EQ(query().queries.back().searchText, "octopus merge");
    EXPECT_EQ(shownCount(), 2);

    model->library().setSearchText(std::string());
    EXPECT_EQ(shownCount(), 1);  // the unfiltered report again, from the cache
    model->library().setSelectedKinds(std::set<SourceKind>{SourceKind::codex});
    settle();
    ASSERT_EQ(query().queries.size(), 3u);
    EXPECT_EQ(query().queries.back().selectedKinds, std::set<SourceKind>{SourceKind::codex});
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);

    model->analysis().dismissRetro();
    model->library().setSearchText(std::string("later"));
    settle();
    EXPECT_EQ(query().queries.size(), 3u);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
}

// Another filter or hidden setting is another report: it is loaded afresh with the shown one cleared.
TEST_F(AppModelRetroTests, TheFilterAndSettingsMakeTheKey) {
    model->analysis().prepareRetro();
    settle();
    model->library().setSearchText(std::string("login"));  // the dashboard shown follows it
    EXPECT_FALSE(model->analysis().retroSummary());
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Loading conversations…");
    settle();
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.showHiddenConversations = true; });
    settle();
    model->analysis().prepareRetro();
    settle();
    EXPECT_EQ(query().queries.size(), 3u);
    EXPECT_EQ(query().queries.back().searchText, "login");
    EXPECT_TRUE(query().queries.back().showHidden);
    EXPECT_EQ(model->analysis().retroSummaryCache().size(), 3u);
}

TEST_F(AppModelRetroTests, ARangeChangeLoadsOnlyInTheAnalysisView) {
    model->analysis().setRetroTimeRange(RetroTimeRange::sevenDays);
    model->analysis().setRetroTimeRange(QStringLiteral("thirtyDays"));
    EXPECT_EQ(model->analysis().retroTimeRange(), RetroTimeRange::thirtyDays);
    EXPECT_EQ(tasks->pendingCount(), 0u);

    model->analysis().prepareRetro();
    settle();
    model->analysis().setRetroTimeRange(RetroTimeRange::allTime);
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Refreshing cached analysis…");
    settle();
    EXPECT_EQ(shownCount(), 2);
    EXPECT_FALSE(query().queries.back().updatedAfter);
}

// Only the newest load publishes and caches; a dismissal drops the load under way.
TEST_F(AppModelRetroTests, SupersededLoadsPublishNothing) {
    model->analysis().prepareRetro();
    model->analysis().setRetroTimeRange(RetroTimeRange::today);
    ASSERT_EQ(tasks->pendingCount(), 2u);
    tasks->runNext();  // the first load was cancelled: the service gave up at once
    EXPECT_FALSE(model->analysis().retroSummary());
    EXPECT_TRUE(model->analysis().isPreparingRetro());
    settle();
    EXPECT_EQ(query().queries.size(), 2u);
    EXPECT_EQ(shownCount(), 1);  // the only report the service made
    EXPECT_EQ(model->analysis().retroSummaryCache().size(), 1u);

    model->analysis().setRetroTimeRange(RetroTimeRange::thisWeek);
    model->analysis().dismissRetro();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_FALSE(model->analysis().isPreparingRetro());
    settle();
    EXPECT_EQ(shownCount(), 1);  // the report stays; the slow one is neither shown nor cached
    EXPECT_EQ(model->analysis().retroSummaryCache().size(), 1u);
}

TEST_F(AppModelRetroTests, AnEmptyReportAndAFailureEachSayWhatHappened) {
    query().nextCount = 0;
    std::vector<std::string> statuses;
    QObject::connect(&model->analysis(), &AnalysisFeature::retroStateChanged,
                     [&] { statuses.push_back(model->analysis().retroStatusMessage()); });
    model->analysis().prepareRetro();
    settle();
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Loading conversations…", "No conversations found. Finalizing retro…",
                                        "Retro ready"}));
    EXPECT_EQ(shownCount(), 0);

    query().error = "The usage report isn't available in this version of Tolva yet.";
    model->analysis().setRetroTimeRange(RetroTimeRange::today);
    settle();
    EXPECT_EQ(model->status().writerError(), query().error);
    EXPECT_EQ(model->analysis().retroStatusMessage(), "Retro failed");
    EXPECT_EQ(model->analysis().retroProgress(), 0);
    EXPECT_EQ(shownCount(), 0);  // the shown report stays
}

TEST_F(AppModelRetroTests, WithoutALibraryTheViewOpensEmpty) {
    opener->error = "busy";
    model = makeModel();
    model->analysis().prepareRetro();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_FALSE(model->analysis().isPreparingRetro());
    EXPECT_FALSE(model->analysis().retroSummary());
}

}  // namespace
}  // namespace tolva
