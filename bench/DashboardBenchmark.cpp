// What opening the analysis view over a large library costs on the GUI thread once the report is
// built: the overview's heat map over years of days, and the rows of the longest tabs. The rows of
// a tab are plain values; the list view creates delegates only for the rows on screen. Arguments:
// days of activity, or names per facet list.
//
// Links: AppUI
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AppUI/Dashboard/ActivityHeatmap.h"
#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowModel.h"

namespace {

using namespace tolva;

const ZonedCalendar& calendar() {
    static const ZonedCalendar newYork("en_US", "America/New_York");
    return newYork;
}

constexpr Date kNow = 1750273200;  // 18 June 2025

std::vector<RetroDailyActivity> days(int count) {
    std::vector<RetroDailyActivity> activity;
    const Date today = calendar().startOfDay(kNow).value_or(kNow);
    for (int back = count - 1; back >= 0; --back) {
        activity.push_back({calendar().addingDays(today, -back).value_or(today), back % 9, back % 40});
    }
    return activity;
}

RetroSummary largeReport(int names) {
    RetroSummary s;
    for (int i = 0; i < names; ++i) {
        const std::string name = "name-" + std::to_string(i);
        s.tools.push_back({name, i});
        s.projects.push_back({"/home/user/src/" + name, i});
        s.modelUsage.push_back({name, i, 1e6 * i, 1e5 * i, 0.01 * i, 0.02 * i});
        s.projectUsage.push_back({"/home/user/src/" + name, i, 1e6, 1e5, 0, 1.5, {"a", "b"}});
    }
    return s;
}

void BM_AllTimeHeatmap(benchmark::State& state) {
    const auto activity = days(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const DateInterval interval =
            heatmap::visibleInterval(activity, RetroTimeRange::allTime, kNow, calendar());
        benchmark::DoNotOptimize(heatmap::gridData(activity, interval, calendar()));
    }
}
BENCHMARK(BM_AllTimeHeatmap)->Arg(365)->Arg(3650)->Unit(benchmark::kMillisecond);

void BM_BillingRows(benchmark::State& state) {
    const RetroSummary report = largeReport(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(dashboard::billingRows(report));
}
BENCHMARK(BM_BillingRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A tab's rows handed to the list model, then a rebuild that changes one row.
void BM_RowModelRebuild(benchmark::State& state) {
    const RetroSummary report = largeReport(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DashboardRowModel model;
        model.setRows(dashboard::facetRows(RetroSheetTab::tools, report), true);
        auto rows = model.rows();
        rows[1].trailing = "changed";
        model.setRows(std::move(rows), false);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RowModelRebuild)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
