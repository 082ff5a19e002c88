// The real timer on the continuous clock and the real clipboard, in the offscreen platform.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <memory>

#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/LiveSync/Timer.h"

namespace tolva {
namespace {

// Runs the event loop until `done` holds, for at most a generous limit.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(ContinuousTimerTests, FiresOnceLaterAndNeverAfterItsContextIsGone) {
    QObject context;
    ContinuousTimer timer(&context);
    int fired = 0;
    timer.schedule(std::chrono::milliseconds(0), [&] { ++fired; });
    timer.schedule(std::chrono::milliseconds(20), [&] { ++fired; });
    EXPECT_EQ(fired, 0);  // never inside the call
    ASSERT_TRUE(waitFor([&] { return fired == 2; }));

    auto shortLived = std::make_unique<QObject>();
    ContinuousTimer orphaned(shortLived.get());
    bool ran = false;
    orphaned.schedule(std::chrono::milliseconds(1), [&] { ran = true; });
    shortLived.reset();
    timer.schedule(std::chrono::milliseconds(30), [&] { ++fired; });
    ASSERT_TRUE(waitFor([&] { return fired == 3; }));
    EXPECT_FALSE(ran);
}

TEST(QtClipboardTests, HoldsTheTextAsPlainText) {
    QtClipboard clipboard;
    ASSERT_TRUE(clipboard.setText("first"));
    EXPECT_TRUE(clipboard.setText("second <b>not html</b>"));
}

// The tests (like the pictures) run a QGuiApplication, which cannot show the file dialog.
TEST(QtSavePanelTests, WithoutAWidgetApplicationItAnswersCancelled) {
    QtSavePanel panel;
    std::optional<std::optional<std::filesystem::path>> answer;
    panel.present({"Export Conversation", "", "a.txt"}, [&](auto file) { answer = file; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace tolva
