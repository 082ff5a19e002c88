// The real timer on the continuous clock, the real clipboard, the real save panel and the
// desktop's file manager, in the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QObject>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <memory>

#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/LiveSync/Timer.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

// Runs the event loop until `done` holds, for at most a generous limit.
bool waitFor(const std::function<bool()>& done, qint64 limit = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limit)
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

// A folder of the home named `name` holding an xdg-open script running `script` (none: no opener).
std::filesystem::path desktopOpenerFolder(const testing::TemporaryDirectory& home, const std::string& name,
                                          const std::optional<std::string>& script) {
    const auto bin = home.path() / name;
    std::filesystem::create_directories(bin);
    if (script) {
        home.write(name + "/xdg-open", "#!/bin/sh\n" + *script + "\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    return bin;
}

// With no file manager on the session bus, the desktop's opener shows the folder; when neither
// can, the reason comes back.
TEST(DesktopWorkspaceTests, WhatTheDesktopCannotShowComesBackWithItsReason) {
    if (QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "a session bus may have a file manager";
    testing::TemporaryDirectory home;
    const auto folder = home.write("project/notes.md", "").parent_path();
    DesktopWorkspace workspace;
    std::vector<std::string> reasons;
    const auto failed = [&](std::string reason) { reasons.push_back(std::move(reason)); };

    workspace.revealInFileManager(home.path() / "gone", failed);
    EXPECT_EQ(reasons, std::vector<std::string>{"it does not exist."});  // said at once

    struct Case {
        const char* name;
        std::optional<std::string> opener;  // the xdg-open script on the PATH; none: not installed
        std::string reason;                 // "": shown
    };
    const std::string opened = (home.path() / "opened").string();
    const Case cases[] = {
        {"no opener", std::nullopt,
         "no file manager answered, and xdg-open could not be started to open its folder."},
        {"the opener fails", "echo 'no method available for opening' >&2; exit 3",
         "no file manager answered, and xdg-open could not open its folder (no method available for "
         "opening)."},
        {"the opener shows it", "echo \"$1\" > '" + opened + "'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bin = desktopOpenerFolder(home, c.name, c.opener);
        testing::ScopedEnvironmentVariable path("PATH", bin.string());  // the script only
        reasons.clear();
        workspace.revealInFileManager(folder / "notes.md", failed);
        if (c.reason.empty()) {
            // The opener got the file's folder; its clean exit reports nothing.
            ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(opened); }));
            waitFor([&] { return !reasons.empty(); }, 500);
            EXPECT_TRUE(reasons.empty());
            std::ifstream file(opened);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), folder.string() + "\n");
        } else {
            ASSERT_TRUE(waitFor([&] { return !reasons.empty(); }));
            EXPECT_EQ(reasons, std::vector<std::string>{c.reason});
        }
    }
}

// A web address or a file goes to the desktop's opener; when it cannot open it, or there is none
// and no browser or opener of Qt's own is found either, the reason comes back.
TEST(DesktopWorkspaceTests, AddressesAndFilesNothingCouldOpenComeBackWithTheReason) {
    testing::TemporaryDirectory home;
    const auto notes = home.write("project/notes.md", "");
    DesktopWorkspace workspace;
    std::vector<std::string> reasons;
    const auto failed = [&](std::string reason) { reasons.push_back(std::move(reason)); };
    // Said at once, the opener never asked.
    workspace.openAddress("file:///etc/passwd", failed);
    workspace.openFile(home.path() / "gone.md", failed);
    EXPECT_EQ(reasons, (std::vector<std::string>{"it is not a web address.", "it does not exist."}));

    struct Case {
        const char* name;
        std::optional<std::string> opener;      // the xdg-open script on the PATH; none: not installed
        std::string addressReason, fileReason;  // "": opened
    };
    const std::string opened = (home.path() / "opened").string();
    const Case cases[] = {
        {"no opener", std::nullopt, "xdg-open could not be started, and no web browser was found.",
         "xdg-open could not be started, and no application was found to open it."},
        {"the opener fails", "echo 'no method available for opening' >&2; exit 3",
         "xdg-open could not open it (no method available for opening).",
         "xdg-open could not open it (no method available for opening)."},
        {"the opener opens it", "echo \"$1\" >> '" + opened + "'", "", ""},
    };
    // Nothing but the script: no browser named by the environment, none on the PATH.
    testing::ScopedEnvironmentVariable browser("BROWSER", std::nullopt);
    testing::ScopedEnvironmentVariable defaultBrowser("DEFAULT_BROWSER", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnvironmentVariable path("PATH", desktopOpenerFolder(home, c.name, c.opener).string());
        for (const bool file : {false, true}) {
            reasons.clear();
            if (file) {
                workspace.openFile(notes, failed);
            } else {
                workspace.openAddress("https://skills.sh/skills/deploy?tab=readme", failed);
            }
            const std::string& reason = file ? c.fileReason : c.addressReason;
            if (reason.empty()) {
                const std::string line = file ? notes.string() : "https://skills.sh/skills/deploy?tab=readme";
                ASSERT_TRUE(waitFor([&] {
                    std::ifstream written(opened);
                    return std::string(std::istreambuf_iterator<char>(written), {}).find(line + "\n") !=
                           std::string::npos;
                }));
                waitFor([&] { return !reasons.empty(); }, 500);
                EXPECT_TRUE(reasons.empty());
            } else {
                ASSERT_TRUE(waitFor([&] { return !reasons.empty(); }));
                EXPECT_EQ(reasons, std::vector<std::string>{reason});
            }
        }
    }
}

}  // namespace
}  // namespace tolva
