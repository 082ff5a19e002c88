#include "AppUI/Dashboard/RetroSheetTab.h"

namespace tolva {

std::string_view title(RetroSheetTab tab) {
    static constexpr std::array<std::string_view, 9> kTitles = {
        "Overview", "Projects", "Models", "Tools", "Skills", "Capabilities", "Speed", "Billing", "Quality"};
    return kTitles[static_cast<std::size_t>(tab)];
}

std::optional<std::int64_t> badge(RetroSheetTab tab, const RetroSummary& summary) {
    const auto count = [](const auto& list) { return static_cast<std::int64_t>(list.size()); };
    switch (tab) {
        case RetroSheetTab::projects:
            return summary.projectCount;
        case RetroSheetTab::models:
            return count(summary.models);
        case RetroSheetTab::tools:
            return count(summary.tools);
        case RetroSheetTab::skills:
            return count(summary.skills);
        case RetroSheetTab::capabilities:
            return count(summary.commands) + count(summary.hooks) + count(summary.mcps) +
                   count(summary.plugins) + count(summary.connectors);
        case RetroSheetTab::speed:
            return count(summary.modelSpeed);
        case RetroSheetTab::overview:
        case RetroSheetTab::billing:
        case RetroSheetTab::quality:
            break;
    }
    return std::nullopt;
}

std::string accessibilityLabel(RetroSheetTab tab, const RetroSummary& summary) {
    std::string label(title(tab));
    if (const auto count = badge(tab, summary)) label += ", " + std::to_string(*count);
    return label;
}

}  // namespace tolva
