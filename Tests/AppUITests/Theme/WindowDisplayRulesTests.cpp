// The main window's display rules: its first size, the sidebar's width bounds and search field, what rows,
// headers and toolbar buttons show for their states, and the detail column's title.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "AppUI/Theme/WindowDisplayRules.h"
#include "AppUI/TolvaApplication.h"

namespace tolva {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The first window fits what the screen's panels leave free, with its frame and title bar: never
// larger than 1200 × 760, never below the minimum.
TEST(MainWindowMetricsTests, TheFirstWindowFitsTheScreensFreeArea) {
    using MainWindowMetrics::WindowSize;
    struct Case {
        const char* screen;
        WindowSize size, available, expected;
    };
    const Case cases[] = {
        {"1920 × 1080 with a panel", {1920, 1080}, {1920, 1044}, {1200, 760}},
        {"1366 × 768 with a 32-point panel", {1366, 768}, {1366, 736}, {1200, 688}},
        // The free area given as the whole screen: room for a panel the platform did not report.
        {"1366 × 768, no panel reported", {1366, 768}, {1366, 768}, {1200, 680}},
        {"1440 × 900, no panel reported", {1440, 900}, {1440, 900}, {1200, 760}},
        {"1280 × 720", {1280, 720}, {1280, 690}, {1200, 642}},
        {"smaller than the minimum", {1024, 600}, {1024, 576}, {1024, 640}},
        {"a side panel", {1280, 800}, {1180, 800}, {1164, 752}},
        {"unknown", {0, 0}, {0, 0}, {1200, 760}},
        {"not a number", {kNaN, kNaN}, {kNaN, kInfinity}, {1200, 760}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(MainWindowMetrics::firstSize(c.size, c.available), c.expected);
    }
    // The offscreen platform's screen, smaller than the first size with a title bar: what it leaves
    // free is read.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize size = TolvaApplication::firstWindowSize(screen), free = screen->availableSize();
    ASSERT_LT(free.height(), 760 + 48);
    EXPECT_LE(size.height(), std::max(640, free.height() - 48));
    EXPECT_LE(size.width(), std::max(1024, free.width() - 16));
    EXPECT_EQ(TolvaApplication::firstWindowSize(nullptr), QSize(1200, 760));
}

TEST(SidebarColumnMetricsTests, WidthsAreBoundedTo280Through520) {
    EXPECT_EQ(SidebarColumnMetrics::clamp(200), 280);  // a stored 200 opens at 280
    EXPECT_EQ(SidebarColumnMetrics::clamp(900), 520);
    EXPECT_EQ(SidebarColumnMetrics::clamp(280), 280);
    EXPECT_EQ(SidebarColumnMetrics::clamp(360), 360);
    EXPECT_EQ(SidebarColumnMetrics::clamp(520), 520);
    EXPECT_EQ(SidebarColumnMetrics::clamp(kNaN), 280);
    EXPECT_EQ(SidebarColumnMetrics::clamp(-kInfinity), 280);
    EXPECT_EQ(SidebarColumnMetrics::clamp(kInfinity), 520);
}

TEST(SidebarColumnMetricsTests, TheObserverIgnoresNarrowOddAndTinyChanges) {
    using SidebarColumnMetrics::observedWidth;
    EXPECT_EQ(observedWidth(360, 279.5), std::nullopt);
    EXPECT_EQ(observedWidth(360, kNaN), std::nullopt);
    EXPECT_EQ(observedWidth(360, kInfinity), std::nullopt);
    EXPECT_EQ(observedWidth(360, 360.4), std::nullopt);
    EXPECT_EQ(observedWidth(360, 600), 520);
    EXPECT_EQ(observedWidth(360, 280), 280);
    EXPECT_EQ(observedWidth(360, 361), 361);
    // The stored width is followed once bounded, unless it moves less than a point.
    EXPECT_EQ(SidebarColumnMetrics::storedWidth(360, 900), 520);
    EXPECT_EQ(SidebarColumnMetrics::storedWidth(360, 360.6), std::nullopt);
    EXPECT_EQ(SidebarColumnMetrics::storedWidth(520, 900), std::nullopt);
}

TEST(SidebarSearchRulesTests, TheFieldTakes58PercentOfTheSidebarBetween176And260) {
    EXPECT_NEAR(SidebarSearchRules::contentWidth(360), 208.8, 1e-9);
    EXPECT_EQ(SidebarSearchRules::contentWidth(280), 176);  // 162.4 raised
    EXPECT_NEAR(SidebarSearchRules::contentWidth(448.2), 259.956, 1e-9);
    EXPECT_EQ(SidebarSearchRules::contentWidth(448.3), 260);
    EXPECT_EQ(SidebarSearchRules::contentWidth(520), 260);
}

TEST(SidebarSearchRulesTests, TheFieldShowsWhileOpenedOrHoldingText) {
    EXPECT_FALSE(SidebarSearchRules::isVisible(false, ""));
    EXPECT_TRUE(SidebarSearchRules::isVisible(true, ""));
    EXPECT_TRUE(SidebarSearchRules::isVisible(false, "parser"));
    EXPECT_TRUE(SidebarSearchRules::isVisible(false, " "));
    EXPECT_EQ(SidebarSearchRules::clearButton("").symbol, "xmark");
    EXPECT_EQ(SidebarSearchRules::clearButton("").accessibilityLabel, "Collapse search");
    EXPECT_EQ(SidebarSearchRules::clearButton("a").symbol, "xmark.circle.fill");
    EXPECT_EQ(SidebarSearchRules::clearButton("a").accessibilityLabel, "Clear search");
}

TEST(ConversationRowRulesTests, ButtonsShowUnderThePointerAndOnTheSelectedRow) {
    struct Case {
        bool pinned, hovered, selected;
        bool pin, archive;
        std::optional<ThemeToken> fill;
    };
    const Case cases[] = {
        {false, false, false, false, false, std::nullopt},
        {true, false, false, true, false, std::nullopt},  // a pinned row keeps its filled pin
        {false, true, false, true, true, ThemeToken::hoverFill},
        {true, true, false, true, true, ThemeToken::hoverFill},
        {false, false, true, true, true, ThemeToken::selectionFill},
        {false, true, true, true, true, ThemeToken::selectionFill},  // selected wins over hover
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pinned << c.hovered << c.selected);
        EXPECT_EQ(ConversationRowRules::shouldShowPinButton(c.pinned, c.hovered, c.selected), c.pin);
        EXPECT_EQ(ConversationRowRules::shouldShowArchiveButton(c.hovered, c.selected), c.archive);
        EXPECT_EQ(ConversationRowRules::background(c.selected, c.hovered), c.fill);
    }
    EXPECT_EQ(ConversationRowRules::border(true), ThemeToken::strongStroke);
    EXPECT_EQ(ConversationRowRules::border(false), std::nullopt);
    EXPECT_EQ(ConversationRowRules::pinSymbol(true), "pin.fill");
    EXPECT_EQ(ConversationRowRules::pinSymbol(false), "pin");
    EXPECT_EQ(ConversationRowRules::pinAccessibilityLabel(true), "Unpin conversation");
    EXPECT_EQ(ConversationRowRules::pinAccessibilityLabel(false), "Pin conversation");
    EXPECT_EQ(ConversationRowRules::selectAccessibilityLabel(SourceKind::codex, "Fix the parser"),
              "Open Codex conversation Fix the parser");
}

TEST(ProjectGroupHeaderRulesTests, TheChevronShowsUnderThePointerAndActionsOnlyForFolders) {
    using namespace ProjectGroupHeaderRules;
    EXPECT_EQ(leadingSymbol(false, true), "folder");
    EXPECT_EQ(leadingSymbol(false, false), "folder");
    EXPECT_EQ(leadingSymbol(true, true), "chevron.down");
    EXPECT_EQ(leadingSymbol(true, false), "chevron.right");
    EXPECT_EQ(accessibilityLabel("vertex", true), "Collapse vertex");
    EXPECT_EQ(accessibilityLabel("vertex", false), "Expand vertex");
    EXPECT_FALSE(showsActionsButton(true, false, false));
    EXPECT_TRUE(showsActionsButton(true, true, false));
    EXPECT_TRUE(showsActionsButton(true, false, true));   // stays while its popover is open
    EXPECT_FALSE(showsActionsButton(false, true, true));  // "No Project Folder" never has it
}

TEST(ToolbarButtonRulesTests, SuccessOutranksHover) {
    using namespace ToolbarButtonRules;
    EXPECT_EQ(foreground(false, false), ThemeToken::secondaryText);
    EXPECT_EQ(foreground(false, true), ThemeToken::primaryText);
    EXPECT_EQ(foreground(true, false), ThemeToken::successText);
    EXPECT_EQ(foreground(true, true), ThemeToken::successText);
    EXPECT_EQ(background(false, false), std::nullopt);
    EXPECT_EQ(background(false, true), ThemeToken::hoverFill);
    EXPECT_EQ(background(true, true), ThemeToken::successFill);
    EXPECT_EQ(launcherForeground(false, false), ThemeToken::secondaryText);
    EXPECT_EQ(launcherForeground(true, false), ThemeToken::primaryText);
    EXPECT_EQ(launcherForeground(false, true), ThemeToken::primaryText);
    EXPECT_EQ(launcherBackground(true, true), ThemeToken::selectionFill);
    EXPECT_EQ(launcherBackground(false, true), ThemeToken::hoverFill);
    EXPECT_EQ(launcherBackground(false, false), std::nullopt);
}

TEST(DetailNavigationTests, TitleAndSubtitleFollowTheModeAndTheLoadedConversation) {
    ConversationDetail detail;
    detail.conversation.title = "Fix the parser";
    detail.conversation.projectPath = "/work/app";
    using Mode = AppModel::ViewMode;
    EXPECT_EQ(DetailNavigation::title(Mode::conversations, detail), "Fix the parser");
    EXPECT_EQ(DetailNavigation::subtitle(Mode::conversations, detail), "/work/app");
    EXPECT_EQ(DetailNavigation::title(Mode::analysis, detail), "Analyze usage");
    EXPECT_EQ(DetailNavigation::subtitle(Mode::analysis, detail), "");
    EXPECT_EQ(DetailNavigation::title(Mode::skills, detail), "Skills");  // the overview
    EXPECT_EQ(DetailNavigation::title(Mode::skills, detail, "code-review"), "code-review");
    EXPECT_EQ(DetailNavigation::title(Mode::conversations, std::nullopt), "");
    detail.conversation.projectPath.reset();
    EXPECT_EQ(DetailNavigation::subtitle(Mode::conversations, detail), "");
}

}  // namespace
}  // namespace tolva
