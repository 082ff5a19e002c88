#pragma once
// Loads the window's QML offscreen with a model over fakes, a transcript with every kind of row,
// a composer, an analysis dashboard, the onboarding's steps, the workflow guide, the settings
// window's presenter, the sidebar's list and search over the model, what the window says when no
// history was found, and an open-in launcher with two destinations that record what they open; any
// error or warning fails the test.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <functional>
#include <memory>

#include "AppModelFixture.h"
#include "AppUI/Dashboard/AnalysisDashboard.h"
#include "AppUI/Dashboard/WorkflowGuide.h"
#include "AppUI/Desktop/AppUpdater.h"
#include "AppUI/HandOff/ComposerModel.h"
#include "AppUI/HandOff/OpenInLauncher.h"
#include "AppUI/Settings/OnboardingFlow.h"
#include "AppUI/Settings/SettingsPresenter.h"
#include "AppUI/Sidebar/ConversationListModel.h"
#include "AppUI/Sidebar/NoHistoryFound.h"
#include "AppUI/Sidebar/SidebarSearch.h"
#include "AppUI/TolvaApplication.h"
#include "AppUI/Transcript/InlineImageDecoding.h"
#include "AppUI/Transcript/TranscriptModel.h"
#include "AppUITests/Transcript/TranscriptSample.h"

namespace tolva::testing {

class QmlViewFixture : public AppModelFixture {
protected:
    QmlViewFixture() {
        transcript.setDetail(testing::sampleTranscript());
        conversationList.setAppModel(model.get());
        search.setAppModel(model.get());
        launcher.setAppModel(model.get());
        noHistory.setAppModel(model.get());
        host.resize(1200, 760);
        host.show();
        TolvaApplication::prepareEngine(engine);
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const auto& warning : list) warnings << warning.toString();
        });
    }

    // Creates the view with the model and the updater it asks for; fails the test on any error or
    // warning.
    QObject* load(const QUrl& url) {
        QQmlComponent component(&engine, url);
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        if (component.isError()) return nullptr;
        QObject* view = component.beginCreate(engine.rootContext());
        if (!view) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        QVariantMap properties;
        if (view->metaObject()->indexOfProperty("model") >= 0)
            properties["model"] = QVariant::fromValue(model.get());
        if (view->metaObject()->indexOfProperty("updater") >= 0)
            properties["updater"] = QVariant::fromValue(&updater);
        if (view->metaObject()->indexOfProperty("transcript") >= 0)
            properties["transcript"] = QVariant::fromValue(&transcript);
        if (view->metaObject()->indexOfProperty("composer") >= 0)
            properties["composer"] = QVariant::fromValue(&composer);
        // The dashboard's views, and a row of its lists on its own.
        if (view->metaObject()->indexOfProperty("dashboard") >= 0)
            properties["dashboard"] = QVariant::fromValue(&dashboard);
        if (view->metaObject()->indexOfProperty("row") >= 0)
            properties["row"] = DashboardRowModel::toVariant(DashboardRow{});
        // The onboarding's, the guide's and the settings window's parts.
        if (view->metaObject()->indexOfProperty("onboarding") >= 0)
            properties["onboarding"] = QVariant::fromValue(&onboarding);
        if (view->metaObject()->indexOfProperty("guide") >= 0)
            properties["guide"] = QVariant::fromValue(&guide);
        if (view->metaObject()->indexOfProperty("presenter") >= 0)
            properties["presenter"] = QVariant::fromValue(&settings);
        if (view->metaObject()->indexOfProperty("pageRows") >= 0)
            properties["pageRows"] = QVariant::fromValue(settings.libraryRows());
        // The sidebar's pieces.
        if (view->metaObject()->indexOfProperty("sidebarList") >= 0)
            properties["sidebarList"] = QVariant::fromValue(&conversationList);
        if (view->metaObject()->indexOfProperty("search") >= 0)
            properties["search"] = QVariant::fromValue(&search);
        if (view->metaObject()->indexOfProperty("launcher") >= 0)
            properties["launcher"] = QVariant::fromValue(&launcher);
        if (view->metaObject()->indexOfProperty("noHistory") >= 0)
            properties["noHistory"] = QVariant::fromValue(&noHistory);
        component.setInitialProperties(view, properties);
        // Views that are not windows are shown in the host window, as the main window shows them.
        if (auto* item = qobject_cast<QQuickItem*>(view)) {
            item->setParentItem(host.contentItem());
            item->setSize(host.size());
        } else if (!qobject_cast<QWindow*>(view) && view->metaObject()->indexOfProperty("parent") >= 0) {
            view->setProperty("parent", QVariant::fromValue(host.contentItem()));
        }
        component.completeCreate();
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        if (auto* window = qobject_cast<QWindow*>(view)) window->show();
        views.emplace_back(view);
        settle();
        warnings.removeIf([this](const QString& warning) {
            return std::any_of(expectedWarnings.begin(), expectedWarnings.end(),
                               [&](const QString& expected) { return warning.contains(expected); });
        });
        EXPECT_TRUE(warnings.isEmpty())
            << url.toString().toStdString() << ": " << warnings.join('\n').toStdString();
        return view;
    }
    // Zed and Terminal, each a desktop entry written into the temporary home.
    std::vector<OpenInLauncherDestination> launcherDestinations() {
        std::vector<OpenInLauncherDestination> destinations;
        for (auto [id, name, symbol] : {std::tuple{"zed", "Zed", "square.and.pencil"},
                                        std::tuple{"terminal", "Terminal", "terminal"}}) {
            const std::string entry = std::string("applications/") + id + ".desktop";
            home.write(entry, std::string("[Desktop Entry]\nType=Application\nName=") + name +
                                  "\nExec=" + id + " %F\n");
            destinations.emplace_back(
                id, name, symbol, (home.path() / entry).string(), "",
                [this](const std::vector<std::string>& command, const std::filesystem::path& folder) {
                    launched.emplace_back(command, folder);
                    return true;
                });
        }
        return destinations;
    }
    QString evaluate(QObject* view, const QString& script) {
        QQmlExpression expression(qmlContext(view), view, script);
        return expression.evaluate().toString();
    }
    // The items under `root` (itself included) with the object name, in tree order.
    static QList<QQuickItem*> findAll(QQuickItem* root, const QString& objectName) {
        QList<QQuickItem*> found;
        if (!root) return found;
        if (root->objectName() == objectName) found << root;
        for (QQuickItem* child : root->childItems()) found << findAll(child, objectName);
        return found;
    }
    // The nearest item at or above `item` that has the property (a transcript row has "cardID").
    static QQuickItem* ancestorWith(QQuickItem* item, const char* property) {
        while (item && item->metaObject()->indexOfProperty(property) < 0) item = item->parentItem();
        return item;
    }
    // How many texts shown in the window hold `marker`; each must be shown as plain text (a label's
    // rich-text detection would render HTML from other tools' files and fetch its pictures).
    int expectPlainTextWhereShown(const QString& marker) {
        int shown = 0;
        std::function<void(QQuickItem*)> check = [&](QQuickItem* item) {
            if (item->isVisible() && item->property("text").toString().contains(marker)) {
                ++shown;
                // Text.PlainText and TextEdit.PlainText are both 0; a text input has no other format.
                EXPECT_EQ(item->property("textFormat").toInt(), 0)
                    << item->metaObject()->className() << ": "
                    << item->property("text").toString().toStdString();
            }
            for (QQuickItem* below : item->childItems()) check(below);
        };
        check(host.contentItem());
        return shown;
    }
    // Processes events (and background work) until the condition holds or ten seconds pass.
    bool waitFor(const std::function<bool()>& condition) {
        return pollUntil(condition, [this] {
            settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        });
    }

    QQuickWindow host;
    QQmlEngine engine;
    std::unique_ptr<AppModel> model = makeModel();
    AppUpdater updater;
    // Views that show a transcript get one with every kind of row.
    TranscriptModel transcript{InlineImageDecoding::measure, [this](const std::string& text) {
                                   copied.push_back(text);
                                   return true;
                               }};
    std::vector<std::string> copied;
    ConversationListModel conversationList;  // ages by the model's wall clock
    SidebarSearch search;
    // The commands the launcher's destinations started, with the folder each was started in.
    std::vector<std::pair<std::vector<std::string>, std::filesystem::path>> launched;
    OpenInLauncherModel launcher{launcherDestinations()};
    NoHistoryFound noHistory;
    ComposerModel composer;
    AnalysisDashboard dashboard;
    OnboardingFlow onboarding;
    WorkflowGuide guide;
    SettingsPresenter settings;
    QStringList warnings;
    QStringList expectedWarnings;  // parts of warnings a test provokes on purpose
    std::vector<std::unique_ptr<QObject>> views;
};

}  // namespace tolva::testing
