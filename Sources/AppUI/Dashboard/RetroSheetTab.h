#pragma once
// The analysis view's nine tabs, in tab-bar order, with their titles and count badges.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AppCore/RetroSummary.h"

namespace tolva {

enum class RetroSheetTab { overview, projects, models, tools, skills, capabilities, speed, billing, quality };

inline constexpr std::array<RetroSheetTab, 9> kRetroSheetTabs = {
    RetroSheetTab::overview, RetroSheetTab::projects, RetroSheetTab::models,
    RetroSheetTab::tools,    RetroSheetTab::skills,   RetroSheetTab::capabilities,
    RetroSheetTab::speed,    RetroSheetTab::billing,  RetroSheetTab::quality};

// "Overview", "Projects", …
std::string_view title(RetroSheetTab tab);
// The count on the tab's chip; overview, billing and quality never have one, the others always do
// (0 included). Projects count the report's `projectCount`, capabilities the five surfaces' rows.
std::optional<std::int64_t> badge(RetroSheetTab tab, const RetroSummary& summary);
// The title, then ", " and the badge when there is one: "Models, 4".
std::string accessibilityLabel(RetroSheetTab tab, const RetroSummary& summary);

// The quality breakdown's dimensions; raw text = segment label.
enum class QualityBreakdownDimension { sourceKind, model, skill, project };
template <>
struct EnumText<QualityBreakdownDimension> {
    static constexpr std::array<std::string_view, 4> raw = {"Source", "Model", "Skill", "Project"};
};

}  // namespace tolva
