// Every QML file of the window is loaded offscreen, so a broken import, a missing property or a
// binding that fails fails CI. The files are found in the bundled module itself: a new view is
// covered without being listed here.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QMetaEnum>
#include <QQmlContext>
#include <QTest>
#include <ctime>
#include <functional>
#include <limits>

#include "AppUI/Dashboard/ActivityHeatmapItem.h"
#include "AppUI/Dashboard/DashboardRowModel.h"
#include "AppUI/Desktop/AppUpdater.h"
#include "AppUI/Settings/SettingsRowModel.h"
#include "AppUI/TolvaApplication.h"
#include "QmlViewFixture.h"

namespace tolva {
namespace {

QStringList bundledViews() {
    QStringList views;
    QDirIterator files(QStringLiteral(":/qt/qml/Tolva"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) views << files.next().mid(1);  // ":/x" → "/x"
    views.sort();
    return views;
}

class QmlViewsTests : public testing::QmlViewFixture {};

TEST_F(QmlViewsTests, EveryViewLoadsWithoutErrorsOrWarnings) {
    const QStringList files = bundledViews();
    ASSERT_TRUE(files.contains("/qt/qml/Tolva/Main.qml")) << files.join(' ').toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        warnings.clear();
        EXPECT_NE(load(QUrl("qrc:" + file)), nullptr);
    }
}

TEST_F(QmlViewsTests, MainWindowHasItsTitleSizeAndMenu) {
    QObject* window = load(TolvaApplication::viewURL("Main.qml"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->property("title").toString(), "Tolva");
    EXPECT_EQ(window->property("minimumWidth").toInt(), 1024);
    EXPECT_EQ(window->property("minimumHeight").toInt(), 640);
    EXPECT_GE(window->property("width").toInt(), 1200);
    EXPECT_GE(window->property("height").toInt(), 760);
    EXPECT_EQ(evaluate(window, "applicationMenu.title"), "Tolva");
    // No updater: no "Check for Updates…" item at all.
    EXPECT_EQ(evaluate(window,
                       "[0, 1, 2, 3, 4].map(i => applicationMenu.itemAt(i))"
                       ".map(item => item ? (item.text || '-') : '').join('|')"),
              "About Tolva|Settings…|-|Quit|");
    // Showing the window asks the model to bootstrap.
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);
}

TEST_F(QmlViewsTests, TheStartupErrorShowsInItsAlertUntilDismissed) {
    // As long as the longest start-up errors, which once made the alert's placement loop.
    opener->error =
        "Tolva couldn't open its local library because the database is busy. The folder "
        "/home/someone/.local/share/tolva is a symbolic link; Tolva does not follow links. Move the "
        "folder back or remove the link, then start Tolva again.";
    model = makeModel();
    QObject* root = load(TolvaApplication::viewURL("RootView.qml"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(evaluate(root, "startupErrorAlert.visible"), "true");
    EXPECT_EQ(evaluate(root, "startupErrorAlert.title"), "Startup Error");
    // A window not yet at its size (as at start), then at its smallest.
    evaluate(root, "root.height = 120");
    evaluate(root, "root.height = 640");
    QTest::qWait(50);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(evaluate(root,
                       "startupErrorAlert.y >= 0 && startupErrorAlert.y + startupErrorAlert.height"
                       " <= root.height && Math.abs(startupErrorAlert.x * 2 + startupErrorAlert.width"
                       " - root.width) <= 1"),
              "true");
    evaluate(root, "startupErrorAlert.accept()");
    EXPECT_FALSE(model->startupError());
    EXPECT_EQ(evaluate(root, "startupErrorAlert.visible"), "false");
}

// A row view draws each kind of row with the component named after the kind, whatever the kinds'
// order: a kind added in the middle of its list cannot draw another kind's rows.
TEST_F(QmlViewsTests, EveryRowKindIsDrawnByTheComponentOfItsName) {
    struct RowView {
        const char* file;
        const char* loader;  // the id of the view's loader
        QMetaEnum kinds;
        std::function<QVariantMap(int)> rowOfKind;
    };
    const RowView views[] = {
        {"SettingsRow.qml", "content",
         SettingsRowEnums::staticMetaObject.enumerator(
             SettingsRowEnums::staticMetaObject.indexOfEnumerator("Kind")),
         [](int kind) {
             SettingsRow row;
             row.kind = static_cast<SettingsRowKind>(kind);
             return SettingsRowModel::toVariant(row);
         }},
        {"AnalysisRow.qml", "loader",
         DashboardRowEnums::staticMetaObject.enumerator(
             DashboardRowEnums::staticMetaObject.indexOfEnumerator("Kind")),
         [](int kind) {
             DashboardRow row;
             row.kind = static_cast<DashboardRowKind>(kind);
             return DashboardRowModel::toVariant(row);
         }},
    };
    for (const RowView& each : views) {
        SCOPED_TRACE(each.file);
        ASSERT_TRUE(each.kinds.isValid());
        QObject* view = load(TolvaApplication::viewURL(each.file));
        ASSERT_NE(view, nullptr);
        QQmlContext* names = qmlContext(view);
        QObject* loader = names->objectForName(each.loader);
        ASSERT_NE(loader, nullptr);
        for (int i = 0; i < each.kinds.keyCount(); ++i) {
            const char* kind = each.kinds.key(i);
            view->setProperty("row", each.rowOfKind(each.kinds.value(i)));
            settle();
            QObject* component = names->objectForName(kind);
            ASSERT_NE(component, nullptr) << "no component named " << kind;
            EXPECT_EQ(loader->property("sourceComponent").value<QObject*>(), component) << kind;
            EXPECT_NE(loader->property("item").value<QObject*>(), nullptr) << kind;
        }
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
}

// Items inside a view (list delegates included), found by object name.
std::vector<QQuickItem*> viewItemsNamed(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> found;
    if (!root) return found;
    if (root->objectName() == name) found.push_back(root);
    for (QQuickItem* child : root->childItems()) {
        const auto below = viewItemsNamed(child, name);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

RetroSummary reportWithQuality(std::vector<QualityBreakdown> bySource) {
    RetroSummary summary;
    summary.conversationCount = 3;
    summary.quality = RetroQualitySummary{};
    summary.quality->bySourceKind = std::move(bySource);
    return summary;
}

TEST_F(QmlViewsTests, TheKeyFieldShowsDotsAndSaveAndRunWaitsForText) {
    dashboard.setSummary(reportWithQuality({}));
    dashboard.setDeepAnalysisState(
        {false, 0, "No API key found. Enter your Anthropic API key to run deep analysis.", false});
    dashboard.selectTab(static_cast<int>(RetroSheetTab::quality));
    auto* view = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("AnalysisView.qml")));
    ASSERT_NE(view, nullptr);
    const auto fields = viewItemsNamed(view, "apiKeyField");
    const auto buttons = viewItemsNamed(view, "saveAndRunButton");
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(fields[0]->isVisible());
    EXPECT_EQ(fields[0]->property("echoMode").toInt(), 2);  // TextInput.Password
    EXPECT_FALSE(buttons[0]->isEnabled());

    dashboard.setApiKeyDraft("sk-ant-secret");
    settle();
    EXPECT_EQ(fields[0]->property("text").toString(), "sk-ant-secret");
    EXPECT_FALSE(fields[0]->property("displayText").toString().contains("secret"));
    EXPECT_TRUE(buttons[0]->isEnabled());
}

// The heat map's day tooltip holds its day's text as soon as it shows, and stands by that day inside
// the part of the chart in view: in the first and the last columns, in the top and bottom rows, also
// when years of weeks scroll the chart to its newest weeks at the window's right edge.
TEST_F(QmlViewsTests, TheHeatMapsTooltipShowsItsTextByTheHoveredDay) {
    const Date now = static_cast<Date>(std::time(nullptr));
    struct Case {
        RetroTimeRange range;
        std::vector<RetroDailyActivity> days;
    };
    const Case cases[] = {
        {RetroTimeRange::thirtyDays, {{now - 3 * 86400, 3, 10}}},
        {RetroTimeRange::allTime, {{now - 6 * 365 * 86400, 1, 2}, {now - 3 * 86400, 3, 10}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.range));
        RetroSummary summary;
        summary.conversationCount = 3;
        summary.dailyActivity = each.days;
        dashboard.setTimeRange(each.range);
        dashboard.setSummary(summary);
        auto* view = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("AnalysisView.qml")));
        ASSERT_NE(view, nullptr);
        ActivityHeatmapItem* chart = nullptr;
        ASSERT_TRUE(waitFor([&] {
            const auto found = viewItemsNamed(view, "activityHeatmap");
            chart = found.empty() ? nullptr : qobject_cast<ActivityHeatmapItem*>(found.front());
            return chart && chart->isVisible() && chart->width() > 0;
        }));
        auto* tooltip = chart->findChild<QObject*>("heatmapDayTooltip");
        ASSERT_NE(tooltip, nullptr);
        EXPECT_FALSE(tooltip->property("visible").toBool());
        // The chart's scroller: what of the chart is in view.
        QQuickItem* scroller = chart->parentItem()->parentItem();
        const QRectF inView = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        const bool scrolled = chart->width() > scroller->width() + 1;
        EXPECT_EQ(scrolled, each.range == RetroTimeRange::allTime);

        const int weeks = static_cast<int>(dashboard.heatmap()->grid().weeks.size());
        // The last column, and the first one wholly in view.
        int firstShown = 0;
        while (chart->mapRectToScene(chart->dayRect({firstShown, 0})).left() < inView.left()) ++firstShown;
        for (const QPoint day : {QPoint(weeks - 1, 0), QPoint(weeks - 1, 2), QPoint(firstShown, 6)}) {
            SCOPED_TRACE(::testing::Message() << "week " << day.x() << " day " << day.y());
            const std::string expected = dashboard.heatmap()->tooltip(day.x(), day.y());
            if (expected.empty()) continue;  // a day after today
            const QRectF square = chart->mapRectToScene(chart->dayRect(day));
            ASSERT_TRUE(inView.contains(square.center()));
            QTest::mouseMove(&host, square.center().toPoint());
            // Shown with its text from the first moment it is visible.
            ASSERT_TRUE(waitFor([&] {
                if (!tooltip->property("visible").toBool()) return false;
                EXPECT_EQ(tooltip->property("text").toString().toStdString(), expected);
                return true;
            })) << chart->hoveredTooltip().toStdString();
            waitFor([&] { return tooltip->property("opened").toBool(); });
            // Where the window put it.
            QQuickItem* drawn = tooltip->property("contentItem").value<QQuickItem*>()->parentItem();
            const QRectF shown = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
            EXPECT_GT(shown.width(), 40);
            EXPECT_LE(shown.left(), square.center().x());
            EXPECT_GE(shown.right(), square.center().x());
            EXPECT_GE(shown.left(), inView.left() - 0.5);
            EXPECT_LE(shown.right(), inView.right() + 0.5);
            const bool above = shown.bottom() <= square.top() && shown.bottom() >= square.top() - 12;
            const bool below = shown.top() >= square.bottom() && shown.top() <= square.bottom() + 12;
            EXPECT_TRUE(above || below) << shown.top() << "…" << shown.bottom() << " by " << square.top();
            QTest::mouseMove(&host, QPoint(2, 2));
            EXPECT_TRUE(waitFor([&] { return !tooltip->property("visible").toBool(); }));
        }
        views.clear();
    }
}

TEST_F(QmlViewsTests, RateBarsNeverRunPastTheirTrack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    dashboard.setSummary(
        reportWithQuality({{"over", 1, 2, 1.7, 0}, {"broken", 1, 0, nan, 0}, {"half", 2, 1, 0.5, 0}}));
    dashboard.selectTab(static_cast<int>(RetroSheetTab::quality));
    auto* view = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("AnalysisView.qml")));
    ASSERT_NE(view, nullptr);
    std::vector<double> widths;
    for (QQuickItem* fill : viewItemsNamed(view, "rateFill")) widths.push_back(fill->width());
    EXPECT_EQ(widths, (std::vector<double>{60, 2, 30}));
}

// Names from other tools' files in every tab that lists them are shown as text only.
TEST_F(QmlViewsTests, ReportNamesAreShownAsPlainText) {
    RetroSummary summary = reportWithQuality({{"<b>claude", 2, 1, 0.5, 0}});
    summary.projects = {{"/work/<b>project", 3}};
    summary.models = {{"<b>model</b>", 2}};
    summary.tools = {{"<b>tool</b>", 2}};
    summary.skills = {{"<b>skill</b>", 2}};
    summary.commands = {{"<b>command</b>", 2}};
    summary.mcps = {{"<b>mcp</b>", 2}};
    dashboard.setSummary(summary);
    auto* view = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("AnalysisView.qml")));
    ASSERT_NE(view, nullptr);
    int shown = 0;
    for (RetroSheetTab tab : {RetroSheetTab::projects, RetroSheetTab::models, RetroSheetTab::tools,
                              RetroSheetTab::skills, RetroSheetTab::capabilities, RetroSheetTab::quality}) {
        SCOPED_TRACE(static_cast<int>(tab));
        dashboard.selectTab(static_cast<int>(tab));
        settle();
        const int inTab = expectPlainTextWhereShown("<b>");
        EXPECT_GE(inTab, 1);
        shown += inTab;
    }
    EXPECT_GE(shown, 7);
}

}  // namespace
}  // namespace tolva
