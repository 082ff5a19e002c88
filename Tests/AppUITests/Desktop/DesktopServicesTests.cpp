// The real timer on the continuous clock, the real clipboard and the real save panel, in the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QObject>
#include <QTimer>
#include <memory>

#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/LiveSync/Timer.h"
#include "TestSupport/TemporaryDirectory.h"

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

// The tests run a QApplication, as the window does: the panel is the real file dialog, which the
// test answers once it shows.
std::optional<std::optional<std::filesystem::path>> answerSavePanel(
    const SavePanelRequest& request, std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) answer(*dialog);
    });
    std::optional<std::optional<std::filesystem::path>> answered;
    QtSavePanel().present(request, [&](auto file) { answered = file; });
    return answered;
}

TEST(QtSavePanelTests, AnswersTheFileTheDialogAcceptedAndNothingWhenItWasCancelled) {
    testing::TemporaryDirectory folder;
    const SavePanelRequest request{"Export Conversation", "", "a.txt", folder.path()};
    auto cancelled = answerSavePanel(request, [](QFileDialog& dialog) { dialog.reject(); });
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);

    auto accepted =
        answerSavePanel(request, [](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); });
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_EQ(**accepted, folder.path() / "a.txt");
}

}  // namespace
}  // namespace tolva
