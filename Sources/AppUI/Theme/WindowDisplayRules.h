#pragma once
// The main window's small display rules, as plain functions of their inputs: the first window's
// size, the sidebar's width bounds, the search field's width and states, what a conversation row, a
// project group header and a toolbar button show for their hover, pin and selection states, and the
// detail column's title. The views ask these (QML: WindowRules) and only lay out what they answer.
// Colours are theme tokens; none stands for the clear colour.
#include <optional>
#include <string>
#include <string_view>

#include "AppCore/ImportValues.h"
#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "AppUI/AppModel.h"
#include "AppUI/Theme/TolvaVisualTheme.h"

namespace tolva {

namespace MainWindowMetrics {

inline constexpr double firstWidth = 1200;
inline constexpr double firstHeight = 760;
inline constexpr double minimumWidth = 1024;
inline constexpr double minimumHeight = 640;
// What the desktop adds around the window: its frame at the sides, its title bar and frame above
// and below.
inline constexpr double frameWidth = 16;
inline constexpr double frameHeight = 48;
// A panel the platform does not report: some (Wayland) give the whole screen as the free area.
inline constexpr double unreportedPanelHeight = 40;

struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The first window's size on a screen `screen` big whose area free of panels is `available`:
// 1200 × 760 where that fits the free area with the window's frame and title bar, else as much as
// fits, with room for a panel too where the free area is the whole screen. Never below the minimum
// 1024 × 640; 1200 × 760 when the screen's sizes are unknown (not positive and finite).
WindowSize firstSize(WindowSize screen, WindowSize available);

}  // namespace MainWindowMetrics

namespace SidebarColumnMetrics {

inline constexpr double minimumWidth = 280;
inline constexpr double maximumWidth = 520;

// The width bounded to 280…520 points.
double clamp(double width);
// The sidebar's new width when the column reports `reported` while it is `current` wide: none when
// the report is ignored (not finite, below the minimum) or changes less than a point.
std::optional<double> observedWidth(double current, double reported);
// The sidebar's new width when the stored setting becomes `stored`: none when it moves less than a
// point once bounded.
std::optional<double> storedWidth(double current, double stored);

}  // namespace SidebarColumnMetrics

namespace SidebarSearchRules {

// The search field's content width for a sidebar `sidebarWidth` wide: 58 % of it, at least 176 and
// at most 260 points.
double contentWidth(double sidebarWidth);
// The field shows while it was opened by hand or holds text.
bool isVisible(bool expanded, std::string_view searchText);

struct ClearButton {
    std::string_view symbol;
    std::string_view accessibilityLabel;
};
// With text the button clears it ("xmark.circle.fill"), without it closes the field ("xmark").
ClearButton clearButton(std::string_view searchText);

}  // namespace SidebarSearchRules

namespace ConversationRowRules {

bool shouldShowPinButton(bool pinned, bool hovered, bool selected);
bool shouldShowArchiveButton(bool hovered, bool selected);
// selectionFill when selected, hoverFill under the pointer, else clear.
std::optional<ThemeToken> background(bool selected, bool hovered);
// The selected row's border; the others have none.
std::optional<ThemeToken> border(bool selected);
std::string_view pinSymbol(bool pinned);
std::string_view pinAccessibilityLabel(bool pinned);
// "Open <source> conversation <title>".
std::string selectAccessibilityLabel(SourceKind kind, std::string_view title);

}  // namespace ConversationRowRules

namespace ProjectGroupHeaderRules {

// The chevron of the expansion under the pointer, else the folder.
std::string_view leadingSymbol(bool hovered, bool expanded);
// "Collapse <name>" or "Expand <name>".
std::string accessibilityLabel(std::string_view displayName, bool expanded);
// The actions button shows for a group with a folder while the pointer is over the header or its
// popover is open.
bool showsActionsButton(bool hasProjectPath, bool hovered, bool showingActions);

}  // namespace ProjectGroupHeaderRules

namespace ToolbarButtonRules {

// successText while the button confirms a success, primaryText under the pointer, else
// secondaryText.
ThemeToken foreground(bool active, bool hovered);
// successFill while confirming, hoverFill under the pointer, else clear.
std::optional<ThemeToken> background(bool active, bool hovered);
// The open-in launcher's button: primaryText while its popover is open or under the pointer.
ThemeToken launcherForeground(bool open, bool hovered);
// selectionFill while its popover is open, hoverFill under the pointer, else clear.
std::optional<ThemeToken> launcherBackground(bool open, bool hovered);

}  // namespace ToolbarButtonRules

namespace DetailNavigation {

// "Analyze usage"; in the skills manager the selected skill's name (`selectedSkill`, absent when
// the manager shows its overview), else "Skills"; or the loaded conversation's title (empty
// without one).
std::string title(AppModel::ViewMode mode, const std::optional<ConversationDetail>& detail,
                  const std::optional<std::string>& selectedSkill = std::nullopt);
// The loaded conversation's project folder in the conversations view; otherwise empty.
std::string subtitle(AppModel::ViewMode mode, const std::optional<ConversationDetail>& detail);

}  // namespace DetailNavigation

}  // namespace tolva
