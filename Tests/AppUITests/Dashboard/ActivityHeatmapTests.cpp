#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AppUI/Dashboard/ActivityHeatmap.h"
#include "Platform/Calendar.h"

namespace tolva::heatmap {

void PrintTo(const PlacedMonthLabel& label, std::ostream* out) { *out << label.text << "@" << label.x; }

namespace {

Date at(const char* text) {
    const auto date = calendar::parseISO8601(text, false);
    EXPECT_TRUE(date) << text;
    return date.value_or(0);
}

const ZonedCalendar newYork("en_US", "America/New_York");

RetroDailyActivity day(const char* text, std::int64_t conversations) { return {at(text), conversations, 0}; }

// Per week, one letter a day: "." outside the range, else the day's count.
std::vector<std::string> picture(const Grid& grid) {
    std::vector<std::string> weeks;
    for (const auto& week : grid.weeks) {
        std::string line;
        for (const DayCell& cell : week)
            line += cell.isOutsideSelectedRange ? '.' : static_cast<char>('0' + cell.count);
        weeks.push_back(line);
    }
    return weeks;
}

TEST(ActivityHeatmapTests, ThirtyDaysOnAWednesdayFillFiveWeeksFromTheMondayBefore) {
    const Date wednesday = at("2025-01-15T12:00:00-05:00");
    const std::vector<RetroDailyActivity> activity = {day("2024-12-17T00:00:00-05:00", 2),
                                                      day("2025-01-15T00:00:00-05:00", 3)};
    const DateInterval interval = visibleInterval(activity, RetroTimeRange::thirtyDays, wednesday, newYork);
    EXPECT_EQ(interval.start, at("2024-12-17T00:00:00-05:00"));  // a Tuesday, 29 days earlier
    EXPECT_EQ(interval.end, at("2025-01-16T00:00:00-05:00"));
    const Grid grid = gridData(activity, interval, newYork);
    EXPECT_EQ(picture(grid),
              (std::vector<std::string>{".200000", "0000000", "0000000", "0000000", "003...."}));
    EXPECT_EQ(grid.weeks.front().front().date, at("2024-12-16T00:00:00-05:00"));
    EXPECT_EQ(grid.weeks.back().back().date, at("2025-01-19T00:00:00-05:00"));
    EXPECT_EQ(grid.monthLabels, (std::vector<MonthLabel>{{"Dec", 1}, {"Jan", 3}}));
}

// This week starts on Sunday in the United States and on Monday in Britain; the columns start on
// Monday either way, so a Sunday start fills only the last day of its first column.
TEST(ActivityHeatmapTests, AWeekStartingOnSundayOrMonday) {
    const Date wednesday = at("2025-01-15T12:00:00-05:00");
    const ZonedCalendar britain("en_GB", "America/New_York");
    const std::vector<RetroDailyActivity> activity = {day("2025-01-12T00:00:00-05:00", 1),
                                                      day("2025-01-14T00:00:00-05:00", 4)};

    const DateInterval sundayWeek = visibleInterval(activity, RetroTimeRange::thisWeek, wednesday, newYork);
    EXPECT_EQ(sundayWeek.start, at("2025-01-12T00:00:00-05:00"));
    EXPECT_EQ(picture(gridData(activity, sundayWeek, newYork)),
              (std::vector<std::string>{"......1", "040...."}));

    const DateInterval mondayWeek = visibleInterval(activity, RetroTimeRange::thisWeek, wednesday, britain);
    EXPECT_EQ(mondayWeek.start, at("2025-01-13T00:00:00-05:00"));
    const Grid grid = gridData(activity, mondayWeek, britain);
    EXPECT_EQ(picture(grid), (std::vector<std::string>{"040...."}));
    EXPECT_EQ(grid.monthLabels, (std::vector<MonthLabel>{{"Jan", 0}}));
}

TEST(ActivityHeatmapTests, MonthLabelsStandAtTheFirstMondayOfEachMonthInsideTheRange) {
    const DateInterval interval{at("2025-01-10T00:00:00-05:00"), at("2025-02-09T00:00:00-05:00")};
    const Grid grid = gridData({}, interval, newYork);
    ASSERT_EQ(grid.weeks.size(), 5u);
    EXPECT_EQ(grid.monthLabels, (std::vector<MonthLabel>{{"Jan", 1}, {"Feb", 4}}));
    // The names follow the calendar's locale.
    const Grid german = gridData({}, interval, ZonedCalendar("de_DE", "America/New_York"));
    EXPECT_EQ(german.monthLabels, (std::vector<MonthLabel>{{"Jan.", 1}, {"Feb.", 4}}));
}

// Days are calendar days: 23- and 25-hour days keep their place, and a day whose midnight daylight
// saving skips starts at 1 a.m. and still finds its activity.
TEST(ActivityHeatmapTests, DaylightSavingDaysKeepTheirPlace) {
    const std::vector<RetroDailyActivity> activity = {
        day("2025-03-08T00:00:00-05:00", 1), day("2025-03-09T00:00:00-05:00", 2),
        day("2025-03-10T00:00:00-04:00", 3), day("2025-11-02T00:00:00-04:00", 4),
        day("2025-11-03T00:00:00-05:00", 5)};
    const DateInterval spring{at("2025-03-03T00:00:00-05:00"), at("2025-03-17T00:00:00-04:00")};
    const Grid springGrid = gridData(activity, spring, newYork);
    EXPECT_EQ(picture(springGrid), (std::vector<std::string>{"0000012", "3000000"}));
    EXPECT_EQ(springGrid.weeks[1][0].date, at("2025-03-10T00:00:00-04:00"));
    const DateInterval autumn{at("2025-10-27T00:00:00-04:00"), at("2025-11-10T00:00:00-05:00")};
    EXPECT_EQ(picture(gridData(activity, autumn, newYork)), (std::vector<std::string>{"0000004", "5000000"}));

    // Chile moved its clocks from midnight to 1 a.m. on 8 September 2024.
    const ZonedCalendar santiago("es_CL", "America/Santiago");
    const Date skippedMidnightDay = at("2024-09-08T01:00:00-03:00");
    ASSERT_EQ(santiago.startOfDay(at("2024-09-08T12:00:00-03:00")), skippedMidnightDay);
    const Grid chile = gridData({{skippedMidnightDay, 6, 0}, day("2024-09-09T00:00:00-03:00", 7)},
                                {at("2024-09-02T00:00:00-04:00"), at("2024-09-16T00:00:00-03:00")}, santiago);
    EXPECT_EQ(picture(chile), (std::vector<std::string>{"0000006", "7000000"}));
    EXPECT_EQ(chile.weeks[0][6].date, skippedMidnightDay);

    // Seven days back is calendar days, not 7 × 24 hours.
    const DateInterval week = displayDateInterval(RetroTimeRange::sevenDays, at("2025-03-12T12:00:00-04:00"),
                                                  newYork, std::nullopt);
    EXPECT_EQ(week.start, at("2025-03-06T00:00:00-05:00"));
}

TEST(ActivityHeatmapTests, AllTimeStartsOnTheEarliestDayAndNeverAfterToday) {
    const Date now = at("2025-01-15T12:00:00-05:00");
    const std::vector<RetroDailyActivity> activity = {day("2024-06-03T15:00:00-04:00", 1),
                                                      day("2024-03-01T09:00:00-05:00", 1),
                                                      {std::numeric_limits<double>::quiet_NaN(), 1, 0}};
    EXPECT_EQ(visibleInterval(activity, RetroTimeRange::allTime, now, newYork).start,
              at("2024-03-01T00:00:00-05:00"));
    EXPECT_EQ(
        visibleInterval({day("2025-02-01T00:00:00-05:00", 1)}, RetroTimeRange::allTime, now, newYork).start,
        at("2025-01-15T00:00:00-05:00"));
    EXPECT_EQ(visibleInterval({}, RetroTimeRange::allTime, now, newYork),
              (DateInterval{at("2025-01-15T00:00:00-05:00"), at("2025-01-16T00:00:00-05:00")}));
    // A year and more: one column per week, the last holding today.
    const Grid year =
        gridData(activity, visibleInterval(activity, RetroTimeRange::allTime, now, newYork), newYork);
    EXPECT_EQ(year.weeks.size(), 47u);
    EXPECT_EQ(year.monthLabels.front(), (MonthLabel{"Mar", 1}));
    EXPECT_EQ(year.monthLabels.back(), (MonthLabel{"Jan", 45}));
}

TEST(ActivityHeatmapTests, TheActivityPanelShowsForLongRangesOnly) {
    const Date january30 = at("2025-01-30T12:00:00-05:00");
    EXPECT_TRUE(showsActivityView(RetroTimeRange::thirtyDays, january30, newYork));
    EXPECT_TRUE(showsActivityView(RetroTimeRange::allTime, january30, newYork));
    EXPECT_FALSE(showsActivityView(RetroTimeRange::sevenDays, january30, newYork));
    EXPECT_FALSE(showsActivityView(RetroTimeRange::today, january30, newYork));
    EXPECT_FALSE(showsActivityView(RetroTimeRange::thisWeek, january30, newYork));
    EXPECT_TRUE(showsActivityView(RetroTimeRange::thisMonth, january30, newYork));  // 30 days
    EXPECT_FALSE(showsActivityView(RetroTimeRange::thisMonth, at("2025-01-29T12:00:00-05:00"), newYork));
}

TEST(ActivityHeatmapTests, LevelsAreQuartersOfTheBusiestDay) {
    const auto levelOf = [](std::int64_t count, std::int64_t most) { return level({0, count, false}, most); };
    EXPECT_EQ(levelOf(0, 8), 0);
    EXPECT_EQ(levelOf(1, 8), 1);
    EXPECT_EQ(levelOf(2, 8), 1);  // exactly a quarter stays at 1
    EXPECT_EQ(levelOf(3, 8), 2);
    EXPECT_EQ(levelOf(4, 8), 2);
    EXPECT_EQ(levelOf(6, 8), 3);
    EXPECT_EQ(levelOf(8, 8), 4);
    EXPECT_EQ(levelOf(0, 0), 0);  // all days empty: no division by zero
    EXPECT_EQ(level({0, 5, true}, 8), -1);
    EXPECT_EQ(maxCount({}), 1);
    EXPECT_EQ(maxCount({{0, 0, 0}, {0, 0, 0}}), 1);
    EXPECT_EQ(maxCount({{0, 3, 0}, {1e9, 9, 0}}), 9);  // days outside the drawing count too
    EXPECT_DOUBLE_EQ(levelOpacity(1), 0.325);
    EXPECT_DOUBLE_EQ(levelOpacity(2), 0.47);
    EXPECT_DOUBLE_EQ(levelOpacity(3), 0.615);
    EXPECT_DOUBLE_EQ(levelOpacity(4), 0.76);
    EXPECT_EQ(levelOpacity(0), 0);
    EXPECT_EQ(levelOpacity(-1), 0);
}

TEST(ActivityHeatmapTests, CellSizeAndHeightFollowTheWidth) {
    EXPECT_DOUBLE_EQ(resolvedCellSize(498, 53), 6);
    EXPECT_DOUBLE_EQ(chartTotalHeight(498, 53), 94);
    EXPECT_DOUBLE_EQ(monthLabelX(4, 6), 28 + 36);
    EXPECT_DOUBLE_EQ(resolvedCellSize(600, 5), 12);
    EXPECT_DOUBLE_EQ(chartTotalHeight(600, 5), 136);
    EXPECT_DOUBLE_EQ(resolvedCellSize(200, 53), 3);
    EXPECT_DOUBLE_EQ(chartTotalHeight(200, 53), 73);
    EXPECT_DOUBLE_EQ(resolvedCellSize(600, 0), 12);
    EXPECT_DOUBLE_EQ(chartTotalHeight(600, 0), 136);
    EXPECT_DOUBLE_EQ(resolvedCellSize(1, 5), 3);
    EXPECT_DOUBLE_EQ(resolvedCellSize(std::numeric_limits<double>::quiet_NaN(), 5), 3);

    EXPECT_EQ(chartSize(std::nullopt, 53), (ChartSize{10, 73}));
    EXPECT_EQ(chartSize(0, 53), (ChartSize{}));
    EXPECT_EQ(chartSize(-5, 53), (ChartSize{}));
    EXPECT_EQ(chartSize(std::numeric_limits<double>::infinity(), 53), (ChartSize{}));
    EXPECT_EQ(chartSize(std::numeric_limits<double>::quiet_NaN(), 53), (ChartSize{}));
    EXPECT_EQ(chartSize(600, 0), (ChartSize{600, chartTotalHeight(600, 1)}));  // no weeks sizes as one
    // The smallest cells of five years do not fit 800 points: the drawing is wider than that.
    EXPECT_GT(chartContentWidth(resolvedCellSize(drawingWidth(800), 261), 261), 800);
    // A year of weeks ends inside the width.
    for (double width : {498.0, 800.0, 640.5}) {
        EXPECT_LE(chartContentWidth(resolvedCellSize(drawingWidth(width), 53), 53), width + 1e-9) << width;
    }
}

TEST(ActivityHeatmapTests, MonthLabelsThatWouldRunTogetherKeepTheLaterMonth) {
    using Placed = std::vector<PlacedMonthLabel>;
    const auto threeLetters = [](const std::string&) { return 18.0; };
    const std::vector<MonthLabel> adjacent = {{"May", 1}, {"Jun", 2}, {"Jul", 6}};
    // Twelve-point cells put two weeks 15 points apart: "May" would run into "Jun".
    EXPECT_EQ(legibleMonthLabels(adjacent, 12, 400, threeLetters), (Placed{{"Jun", 58}, {"Jul", 118}}));
    EXPECT_EQ(legibleMonthLabels(adjacent, 12, 400, [](const std::string&) { return 10.0; }),
              (Placed{{"May", 43}, {"Jun", 58}, {"Jul", 118}}));
    // A year at six-point cells: four weeks (36 points) between months leave every label.
    const std::vector<MonthLabel> year = {{"Jan", 0}, {"Feb", 4}, {"Mar", 8}};
    EXPECT_EQ(legibleMonthLabels(year, 6, 400, threeLetters),
              (Placed{{"Jan", 28}, {"Feb", 64}, {"Mar", 100}}));
    EXPECT_TRUE(legibleMonthLabels({}, 6, 400, threeLetters).empty());
}

// The last month's label, over the last weeks, ends inside the drawing: moved left as far as it
// must, and the month before it left out when they would then touch.
TEST(ActivityHeatmapTests, TheLastMonthLabelEndsInsideTheDrawing) {
    using Placed = std::vector<PlacedMonthLabel>;
    const auto threeLetters = [](const std::string&) { return 18.0; };
    // 53 weeks of six-point cells end at 28 + 53 × 9 − 3 = 502; "Dec" starts at 28 + 52 × 9 = 496.
    const std::vector<MonthLabel> endOfYear = {{"Oct", 39}, {"Nov", 43}, {"Dec", 52}};
    EXPECT_EQ(legibleMonthLabels(endOfYear, 6, 502, threeLetters),
              (Placed{{"Oct", 379}, {"Nov", 415}, {"Dec", 484}}));
    // Pushed back into "Nov": "Nov" gives way.
    const std::vector<MonthLabel> close = {{"Nov", 50}, {"Dec", 52}};
    EXPECT_EQ(legibleMonthLabels(close, 6, 502, threeLetters), (Placed{{"Dec", 484}}));
    // No room at all: nothing is drawn.
    EXPECT_TRUE(legibleMonthLabels(close, 6, 10, threeLetters).empty());
}

TEST(ActivityHeatmapTests, TooltipsCountConversationsOnTheDay) {
    const Date january5 = at("2025-01-05T00:00:00-05:00");
    EXPECT_EQ(tooltip({january5, 1, false}, newYork), "1 conversation on Jan 5, 2025");
    EXPECT_EQ(tooltip({january5, 0, false}, newYork), "0 conversations on Jan 5, 2025");
    EXPECT_EQ(tooltip({january5, 12, false}, newYork), "12 conversations on Jan 5, 2025");
    EXPECT_EQ(tooltip({january5, 3, true}, newYork), "");
    EXPECT_EQ(tooltip({january5, 2, false}, ZonedCalendar("C", "America/New_York")),
              "2 conversations on Jan 5, 2025");
}

TEST(ActivityHeatmapTests, TwoEntriesOnOneDayAddUp) {
    const std::vector<RetroDailyActivity> activity = {day("2025-01-14T00:00:00-05:00", 2),
                                                      day("2025-01-14T09:00:00-05:00", 3)};
    const DateInterval interval{at("2025-01-13T00:00:00-05:00"), at("2025-01-20T00:00:00-05:00")};
    EXPECT_EQ(picture(gridData(activity, interval, newYork)), (std::vector<std::string>{"0500000"}));
}

}  // namespace
}  // namespace tolva::heatmap
