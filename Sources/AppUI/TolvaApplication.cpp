#include "AppUI/TolvaApplication.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <cstdio>
#include <string>
#include <vector>

#include "AppCore/AppIdentity.h"
#include "AppUI/Desktop/AppUpdater.h"
#include "AppUI/Desktop/ApplicationIconProvider.h"
#include "AppUI/Desktop/DisplayAvailability.h"
#include "AppUI/Desktop/LibraryInstanceMarker.h"
#include "AppUI/Desktop/QuitOnTerminationSignal.h"
#include "AppUI/Desktop/TolvaAppDelegate.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "AppUI/Skills/SkillBinding.h"
#include "AppUI/Theme/WindowDisplayRules.h"
#include "AppUI/Transcript/InlineImageProvider.h"

namespace tolva::TolvaApplication {
namespace {

constexpr double kRetroSummaryCacheTTL = 1800;
constexpr std::chrono::milliseconds kLiveSyncBackstopInterval{5000};

}  // namespace

QUrl viewURL(const char* fileName) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Tolva/") + QLatin1String(fileName));
}

void configureQuick() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QLatin1String(InlineImageProvider::kName), new InlineImageProvider);
    engine.addImageProvider(QLatin1String(ApplicationIconProvider::kName), new ApplicationIconProvider);
}

QSize firstWindowSize(const QScreen* screen) {
    using MainWindowMetrics::WindowSize;
    const WindowSize size =
        screen ? MainWindowMetrics::firstSize(
                     WindowSize{double(screen->size().width()), double(screen->size().height())},
                     WindowSize{double(screen->availableSize().width()),
                                double(screen->availableSize().height())})
               : MainWindowMetrics::firstSize({}, {});
    return {static_cast<int>(size.width), static_cast<int>(size.height)};
}

std::unique_ptr<AppModel> makeModel(const AppRuntimeEnvironment& environment,
                                    std::shared_ptr<BackgroundTasks> tasks,
                                    std::shared_ptr<const Clock> wallClock) {
    // The rest of the services are the model's own defaults: the real ones.
    AppModelServices services;
    services.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    services.bundledSkillInstaller = std::make_shared<TolvaBundledSkillInstaller>();
    services.tasks = std::move(tasks);
    services.wallClock = std::move(wallClock);
    return std::make_unique<AppModel>(nullptr, environment, std::move(services),
                                      environment.standardUserDefaults(), kRetroSummaryCacheTTL,
                                      kLiveSyncBackstopInterval);
}

int run(int argc, char** argv) {
    // Without a display Qt would end the process with a page of advice; one line says it better.
    if (auto message =
            missingDisplayMessage(std::vector<std::string>(argv, argv + argc), processEnvironment)) {
        std::fprintf(stderr, "%s\n", message->c_str());
        return 1;
    }
    configureQuick();
    // A QApplication, for the file dialogs.
    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(AppIdentity::displayName));
    QGuiApplication::setDesktopFileName(QLatin1String(desktopEntryName));
    // For the desktops that take a window's icon from the window rather than from its entry; none
    // until the icon is installed.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QLatin1String(desktopEntryName)));
    QuitOnTerminationSignal quitOnTermination;

    const AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
    // Held from the start, so that a copy launched while this one loads finds it.
    LibraryInstanceMarker libraryMarker(environment.applicationSupportDirectory);
    auto model = makeModel(environment);
    AppUpdater updater;
    QQmlApplicationEngine engine;
    prepareEngine(engine);
    // The window opens on the primary screen, at a size that fits what its panels leave free.
    const QSize windowSize = firstWindowSize(QGuiApplication::primaryScreen());
    engine.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())},
                                 {QStringLiteral("updater"), QVariant::fromValue(&updater)},
                                 {QStringLiteral("width"), windowSize.width()},
                                 {QStringLiteral("height"), windowSize.height()}});
    engine.load(viewURL("Main.qml"));
    if (engine.rootObjects().isEmpty()) return 1;

    TolvaAppDelegate delegate(std::make_shared<ProcRunningProcesses>(),
                              std::make_shared<QtTimer>(&application), libraryMarker.identity());
    delegate.applicationDidFinishLaunching(qobject_cast<QWindow*>(engine.rootObjects().constFirst()));
    return QGuiApplication::exec();
}

}  // namespace tolva::TolvaApplication
