#pragma once
// The desktop application: one model over the user's home folder, the main window with its menu
// and the settings window, and the launch work that makes this the only running copy.
#include <QSize>
#include <QUrl>
#include <memory>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppUI/AppModel.h"

class QQmlEngine;
class QScreen;

namespace tolva::TolvaApplication {

// The name the desktop knows the window by: its desktop file name, which the installed entry
// ("tolva-app.desktop"), its icon in the icon theme and the window's class all share.
inline constexpr const char* desktopEntryName = "tolva-app";

// The window's QML: "Main.qml", "SettingsWindow.qml", … in the bundled module.
QUrl viewURL(const char* fileName);

// What every program that shows the views sets before creating its QGuiApplication (the
// application, the tests, the pictures): the controls' style.
void configureQuick();
// What every engine that loads the views needs: the bundled module's import path and the image
// providers of inline pictures and application icons.
void prepareEngine(QQmlEngine& engine);

// The main window's first size on the screen (MainWindowMetrics::firstSize); 1200 × 760 without one.
QSize firstWindowSize(const QScreen* screen);

// The model the application runs: the real library services over `environment`, a retro cache of
// 1800 seconds and a live-sync backstop of 5 seconds, the user defaults of the environment. Its
// background work runs on `tasks` (by default a thread pool of its own), and it reads the time
// from `wallClock` (by default the system's).
std::unique_ptr<AppModel> makeModel(const AppRuntimeEnvironment& environment,
                                    std::shared_ptr<BackgroundTasks> tasks = nullptr,
                                    std::shared_ptr<const Clock> wallClock = nullptr);

// The program: runs the event loop until Quit (or SIGTERM) and returns its exit code. Without a
// display for the window it prints one line and returns 1 (DisplayAvailability.h).
int run(int argc, char** argv);

}  // namespace tolva::TolvaApplication
