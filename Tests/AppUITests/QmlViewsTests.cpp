// Every QML file of the window is loaded offscreen, so a broken import, a missing property or a
// binding that fails fails CI. The files are found in the bundled module itself: a new view is
// covered without being listed here.
#include <gtest/gtest.h>

#include <QDirIterator>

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
    EXPECT_EQ(window->property("minimumWidth").toInt(), 1200);
    EXPECT_EQ(window->property("minimumHeight").toInt(), 760);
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
    opener->error = "Tolva couldn't open its local library because the database is busy.";
    model = makeModel();
    QObject* root = load(TolvaApplication::viewURL("RootView.qml"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(evaluate(root, "startupErrorAlert.visible"), "true");
    EXPECT_EQ(evaluate(root, "startupErrorAlert.title"), "Startup Error");
    evaluate(root, "startupErrorAlert.accept()");
    EXPECT_FALSE(model->startupError());
    EXPECT_EQ(evaluate(root, "startupErrorAlert.visible"), "false");
}

}  // namespace
}  // namespace tolva
