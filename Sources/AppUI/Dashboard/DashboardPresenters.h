#pragma once
// One presenter per dashboard tab: the rows the tab shows for a report, in order. Pure functions
// of their inputs; the report's lists are shown in the order it gives, every element one row.
#include <optional>
#include <string>
#include <vector>

#include "AppCore/RetroSummary.h"
#include "AppUI/Dashboard/DashboardRow.h"
#include "AppUI/Dashboard/RetroSheetTab.h"

namespace tolva::dashboard {

// The twelve tiles (thirteen with a quality part, the last "Flagged"), then the activity panel
// when `showsActivity` and the report has days.
std::vector<DashboardRow> overviewRows(const RetroSummary& summary, bool showsActivity);
// A card per project, or the placeholder.
std::vector<DashboardRow> projectRows(const RetroSummary& summary);
// `tab` is models, tools or skills: a card per name (skills navigable), or the placeholder.
std::vector<DashboardRow> facetRows(RetroSheetTab tab, const RetroSummary& summary);
// Five count tiles, the explanation, then a section per surface with detections, or the
// placeholder when none has any.
std::vector<DashboardRow> capabilityRows(const RetroSummary& summary);
// A card of five figures per model, or the placeholder.
std::vector<DashboardRow> speedRows(const RetroSummary& summary);
// Totals, subscriptions, usage by model and by project, and the card that explains the costs or
// their absence.
std::vector<DashboardRow> billingRows(const RetroSummary& summary);

// What the deep analysis block needs from the model besides the report.
struct DeepAnalysisState {
    bool isRunning = false;
    double progress = 0;
    std::optional<std::string> error;
    bool hasResolvedKey = false;
};

// The placeholder without a quality part; else tiles, the deep analysis block, the breakdown of
// `dimension`, recommendations (deep results only) and flagged conversations.
std::vector<DashboardRow> qualityRows(const RetroSummary& summary, QualityBreakdownDimension dimension,
                                      const DeepAnalysisState& deepAnalysis);

// The estimate with "~" when above 0, else the reported amount when above 0, else nothing.
std::string displayedCost(double estimatedUSD, double reportedUSD);
// "Reported $2.50" when both amounts are above 0, else nothing.
std::string reportedCostLine(double estimatedUSD, double reportedUSD);
// success below 0.1, yellow below 0.25, orange below 0.5, red from 0.5 on and for NaN.
DashboardColor flagRateColor(double rate);
// The rate bar's fill in a track `trackWidth` wide: the rate clamped to 0…1 (NaN: 0) times the
// track, at least 2 points, so a bad rate never overruns the track.
double flagRateBarWidth(double rate, double trackWidth = 60);
// "wrong_approach" → "Wrong Approach".
std::string issueCategoryText(const std::string& category);
// The SF Symbol name of a recommendation type.
std::string recommendationIcon(RecommendationType type);
// 2 orange, 3 red, anything else yellow.
DashboardColor recommendationColor(std::int64_t severity);
// The deep analysis block's face: complete for deep results, running while a run goes, else start.
DeepAnalysisFace deepAnalysisFace(const RetroQualitySummary& quality, const DeepAnalysisState& state);

}  // namespace tolva::dashboard
