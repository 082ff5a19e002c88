#include "AppUI/Theme/WindowDisplayRules.h"

#include <algorithm>
#include <cmath>

namespace tolva {

namespace MainWindowMetrics {

WindowSize firstSize(WindowSize screen, WindowSize available) {
    const auto known = [](double length) { return std::isfinite(length) && length > 0; };
    if (!known(available.width) || !known(available.height)) return {firstWidth, firstHeight};
    const bool wholeScreen = known(screen.width) && known(screen.height) && available.width >= screen.width &&
                             available.height >= screen.height;
    const double roomAbove = frameHeight + (wholeScreen ? unreportedPanelHeight : 0);
    return {std::clamp(available.width - frameWidth, minimumWidth, firstWidth),
            std::clamp(available.height - roomAbove, minimumHeight, firstHeight)};
}

}  // namespace MainWindowMetrics

namespace SidebarColumnMetrics {

double clamp(double width) {
    if (!(width > minimumWidth)) return minimumWidth;  // NaN too
    return std::min(width, maximumWidth);
}

std::optional<double> observedWidth(double current, double reported) {
    if (!std::isfinite(reported) || reported < minimumWidth) return std::nullopt;
    const double bounded = clamp(reported);
    if (std::abs(current - bounded) < 1) return std::nullopt;
    return bounded;
}

std::optional<double> storedWidth(double current, double stored) {
    const double bounded = clamp(stored);
    if (std::abs(current - bounded) < 1) return std::nullopt;
    return bounded;
}

}  // namespace SidebarColumnMetrics

namespace SidebarSearchRules {

double contentWidth(double sidebarWidth) {
    constexpr double share = 0.58, least = 176, most = 260;
    return std::min(std::max(sidebarWidth * share, least), most);
}

bool isVisible(bool expanded, std::string_view searchText) { return expanded || !searchText.empty(); }

ClearButton clearButton(std::string_view searchText) {
    if (searchText.empty()) return {"xmark", "Collapse search"};
    return {"xmark.circle.fill", "Clear search"};
}

}  // namespace SidebarSearchRules

namespace ConversationRowRules {

bool shouldShowPinButton(bool pinned, bool hovered, bool selected) { return pinned || hovered || selected; }

bool shouldShowArchiveButton(bool hovered, bool selected) { return hovered || selected; }

std::optional<ThemeToken> background(bool selected, bool hovered) {
    if (selected) return ThemeToken::selectionFill;
    if (hovered) return ThemeToken::hoverFill;
    return std::nullopt;
}

std::optional<ThemeToken> border(bool selected) {
    return selected ? std::optional<ThemeToken>(ThemeToken::strongStroke) : std::nullopt;
}

std::string_view pinSymbol(bool pinned) { return pinned ? "pin.fill" : "pin"; }

std::string_view pinAccessibilityLabel(bool pinned) {
    return pinned ? "Unpin conversation" : "Pin conversation";
}

std::string selectAccessibilityLabel(SourceKind kind, std::string_view title) {
    std::string label = "Open ";
    label += displayName(kind);
    label += " conversation ";
    label += title;
    return label;
}

}  // namespace ConversationRowRules

namespace ProjectGroupHeaderRules {

std::string_view leadingSymbol(bool hovered, bool expanded) {
    if (!hovered) return "folder";
    return expanded ? "chevron.down" : "chevron.right";
}

std::string accessibilityLabel(std::string_view displayName, bool expanded) {
    return (expanded ? "Collapse " : "Expand ") + std::string(displayName);
}

bool showsActionsButton(bool hasProjectPath, bool hovered, bool showingActions) {
    return hasProjectPath && (hovered || showingActions);
}

}  // namespace ProjectGroupHeaderRules

namespace ToolbarButtonRules {

ThemeToken foreground(bool active, bool hovered) {
    if (active) return ThemeToken::successText;
    return hovered ? ThemeToken::primaryText : ThemeToken::secondaryText;
}

std::optional<ThemeToken> background(bool active, bool hovered) {
    if (active) return ThemeToken::successFill;
    if (hovered) return ThemeToken::hoverFill;
    return std::nullopt;
}

ThemeToken launcherForeground(bool open, bool hovered) {
    return open || hovered ? ThemeToken::primaryText : ThemeToken::secondaryText;
}

std::optional<ThemeToken> launcherBackground(bool open, bool hovered) {
    if (open) return ThemeToken::selectionFill;
    if (hovered) return ThemeToken::hoverFill;
    return std::nullopt;
}

}  // namespace ToolbarButtonRules

namespace DetailNavigation {

std::string title(AppModel::ViewMode mode, const std::optional<ConversationDetail>& detail,
                  const std::optional<std::string>& selectedSkill) {
    switch (mode) {
        case AppModel::ViewMode::analysis:
            return "Analyze usage";
        case AppModel::ViewMode::skills:
            return selectedSkill.value_or("Skills");
        case AppModel::ViewMode::conversations:
            break;
    }
    return detail ? detail->conversation.title : std::string();
}

std::string subtitle(AppModel::ViewMode mode, const std::optional<ConversationDetail>& detail) {
    if (mode != AppModel::ViewMode::conversations || !detail) return {};
    return detail->conversation.projectPath.value_or("");
}

}  // namespace DetailNavigation

}  // namespace tolva
