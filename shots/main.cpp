// tolva-shots: pictures of the window for people who cannot run it on a display.
//
//   tolva-shots --home DIR --out DIR [--only NAME-PREFIX]
//
// Syncs the library of the home folder DIR (a generated one: ./dev shots), then renders every screen
// of ShotScreens.cpp (or those whose name starts with NAME-PREFIX) offscreen with the software
// renderer, light and dark, to DIR/<name>-light.png and DIR/<name>-dark.png. The other homes the
// screens need (empty, unopenable, skills) are made afresh under DIR/homes/.
#include <QtQml/qqmlextensionplugin.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "AppCore/AppIdentity.h"
#include "AppCore/ConversationProjectGrouping.h"
#include "AppUI/Dashboard/WorkflowGuide.h"
#include "AppUI/Desktop/AppUpdater.h"
#include "AppUI/HandOff/ComposerModel.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Settings/OnboardingFlow.h"
#include "AppUI/Theme/ThemeAppearance.h"
#include "AppUI/Theme/TolvaVisualTheme.h"
#include "AppUI/TolvaApplication.h"
#include "AppUI/Transcript/TranscriptModel.h"
#include "Platform/Locale.h"
#include "ShotPointer.h"
#include "ShotReports.h"
#include "ShotScreens.h"
#include "SkillsFixture.h"
#include "TranscriptFixture.h"

Q_IMPORT_QML_PLUGIN(TolvaPlugin)

namespace tolva::shots {
namespace {

constexpr int kWaitSeconds = 600;
constexpr int kSettleMilliseconds = 400;  // lets opening animations end
// A picture is taken once two frames this far apart come out the same, or after this many frames.
constexpr int kFrameMilliseconds = 150;
constexpr int kStillFrameLimit = 20;

// Background work the pictures wait for: a screen is taken when the model has nothing left to do.
class CountingTasks final : public BackgroundTasks {
public:
    void run(QObject* context, std::function<void()> work, std::function<void()> done) override {
        ++pending_;
        pool_.run(context, std::move(work), [this, done = std::move(done)] {
            done();
            --pending_;
        });
    }
    bool idle() const { return pending_ == 0; }

private:
    ThreadPoolTasks pool_;
    int pending_ = 0;
};

void spin(const std::function<bool()>& done, int timeoutMilliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMilliseconds)
            throw std::runtime_error("timed out waiting for the model");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

void pause(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    spin([&] { return elapsed.elapsed() >= milliseconds; }, milliseconds * 2);
}

void waitIdle(const AppModel& model, const CountingTasks& tasks) {
    spin([&] { return tasks.idle() && !model.library().isRefreshing(); }, kWaitSeconds * 1000);
}

void settle(const AppModel& model, const CountingTasks& tasks) {
    waitIdle(model, tasks);
    pause(kSettleMilliseconds);
}

// The window as the software renderer paints it whole. Between frames it repaints only the parts
// that changed, and a gradient or an antialiased edge repainted in parts differs in its lowest bits
// from one painted at once; which parts a run repainted depends on how many frames the machine's
// load let through. A change of the whole window's opacity makes the renderer repaint every item,
// as in a first frame.
QImage wholeWindow(QQuickWindow& window) {
    QQuickItem* content = window.contentItem();
    content->setOpacity(0.5);
    window.grabWindow();
    content->setOpacity(1);
    return window.grabWindow();
}

struct ShotModel {
    std::shared_ptr<CountingTasks> tasks = std::make_shared<CountingTasks>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(systemClock()->now());
    std::unique_ptr<AppModel> model;
};

// The pictures' present is two hours after the newest conversation, as if the library were in use
// (the generated one is dated from 2025 on): ages and report ranges read as they would then.
constexpr double kHoursAfterNewest = 2;

ShotModel modelFor(const AppRuntimeEnvironment& environment) {
    ShotModel shot;
    shot.model = TolvaApplication::makeModel(environment, shot.tasks, shot.clock);
    shot.model->bootstrap();
    settle(*shot.model, *shot.tasks);
    std::optional<Date> newest;
    for (const ConversationRecord& conversation : shot.model->library().conversations()) {
        if (std::isfinite(conversation.updatedAt) && (!newest || conversation.updatedAt > *newest))
            newest = conversation.updatedAt;
    }
    if (newest) shot.clock->set(*newest + kHoursAfterNewest * 3600);
    return shot;
}

// What views that show a transcript or a composer are given: the fixture conversation, with a
// hand-off's output under it, and its composer.
// The onboarding's steps and the workflow guide start afresh for each picture.
struct ShotFixtures {
    ShotFixtures(ShotLibrary library, AppModel& model) {
        transcript.setDetail(transcriptFixture());
        transcript.setLiveOutput(fixtureLiveOutput());
        composer.setState(composerFixture(library == ShotLibrary::seedPreflightFixture));
        guide.setModel(&model.skills());
    }
    TranscriptModel transcript;
    ComposerModel composer;
    OnboardingFlow onboarding;
    WorkflowGuide guide;
};

// The window once it is still: rows that slide into place after a filter or a closed group are
// caught halfway when the machine is too busy to end their animation within the settling time. A
// script that ends in a function (a move to a list's end) has it called again before each frame:
// a list's rows take their real heights, and a column its layout, only in the frame after they
// are built, so one move lands short of the end by however much the machine's timing left unbuilt.
// A view that never stops moving (a busy indicator) is taken after the longest wait.
QImage stillWindow(QQuickWindow& window, QJSValue& finish, ShotModel& shot) {
    QImage last;
    for (int frame = 0; frame < kStillFrameLimit; ++frame) {
        if (finish.isCallable()) {
            const QJSValue result = finish.call();
            if (result.isError()) throw std::runtime_error(result.toString().toStdString());
        }
        waitIdle(*shot.model, *shot.tasks);
        pause(kFrameMilliseconds);
        QImage next = window.grabWindow();
        if (frame > 0 && next == last) break;
        last = std::move(next);
    }
    return wholeWindow(window);
}

QImage render(const ShotScreen& screen, ShotModel& shot, AppUpdater& updater) {
    std::unique_ptr<AnalysisDashboard> dashboard;  // outlives the view that shows it
    QQmlEngine engine;
    TolvaApplication::prepareEngine(engine);
    ShotPointer pointer;
    engine.rootContext()->setContextProperty(QStringLiteral("pointer"), &pointer);
    ShotFixtures fixtures(screen.library, *shot.model);
    QQmlComponent component(&engine, TolvaApplication::viewURL(screen.view));
    std::unique_ptr<QObject> view(component.isError() ? nullptr
                                                      : component.beginCreate(engine.rootContext()));
    if (!view) throw std::runtime_error(component.errorString().toStdString());
    QVariantMap properties;
    if (view->metaObject()->indexOfProperty("model") >= 0)
        properties["model"] = QVariant::fromValue(shot.model.get());
    if (view->metaObject()->indexOfProperty("updater") >= 0)
        properties["updater"] = QVariant::fromValue(&updater);
    if (view->metaObject()->indexOfProperty("dashboard") >= 0) {
        dashboard = shotDashboard(screen.report);
        properties["dashboard"] = QVariant::fromValue(dashboard.get());
    }
    if (view->metaObject()->indexOfProperty("transcript") >= 0)
        properties["transcript"] = QVariant::fromValue(&fixtures.transcript);
    if (view->metaObject()->indexOfProperty("composer") >= 0)
        properties["composer"] = QVariant::fromValue(&fixtures.composer);
    if (view->metaObject()->indexOfProperty("onboarding") >= 0)
        properties["onboarding"] = QVariant::fromValue(&fixtures.onboarding);
    if (view->metaObject()->indexOfProperty("guide") >= 0)
        properties["guide"] = QVariant::fromValue(&fixtures.guide);
    component.setInitialProperties(view.get(), properties);

    // Items and popups are shown in a window of the theme's background.
    QQuickWindow host;
    auto* window = qobject_cast<QQuickWindow*>(view.get());
    if (!window) {
        host.resize(screen.width, screen.height);
        host.setColor(TolvaVisualTheme(AppearanceSource::shared()).detailBackground());
        if (auto* item = qobject_cast<QQuickItem*>(view.get())) {
            item->setParentItem(host.contentItem());
            item->setSize(host.size());
        } else if (view->metaObject()->indexOfProperty("parent") >= 0) {
            view->setProperty("parent", QVariant::fromValue(host.contentItem()));
        }
        window = &host;
    }
    component.completeCreate();
    if (component.isError()) throw std::runtime_error(component.errorString().toStdString());
    window->show();
    // Lists lay out their rows once shown; a script that scrolls works on that layout.
    settle(*shot.model, *shot.tasks);
    QJSValue finish;
    if (*screen.script) {
        QQmlExpression script(qmlContext(view.get()), view.get(), QString::fromUtf8(screen.script));
        const QVariant value = script.evaluate();
        if (script.hasError()) throw std::runtime_error(script.error().toString().toStdString());
        if (value.canConvert<QJSValue>()) finish = value.value<QJSValue>();
    }
    settle(*shot.model, *shot.tasks);
    return stillWindow(*window, finish, shot);
}

// A home whose library cannot be opened: a file stands where the Cursor import folder must go.
AppRuntimeEnvironment unopenableHome(const QString& folder) {
    AppRuntimeEnvironment environment(folder.toStdString());
    QDir().mkpath(QString::fromStdString(environment.cursorImportDirectory.parent_path().string()));
    QFile blocker(QString::fromStdString(environment.cursorImportDirectory.string()));
    if (!blocker.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + blocker.fileName().toStdString());
    return environment;
}

// A home whose welcome was seen: the main window's pictures show no onboarding sheet.
AppRuntimeEnvironment welcomedHome(const std::string& home) {
    AppRuntimeEnvironment environment(home);
    environment.standardUserDefaults().setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    return environment;
}

// What the settings window shows of a library in use: two conversations and a project folder
// archived, a command path of the user's own, and root overrides, one of them an export folder
// that holds nothing yet (a warning on the Health page).
void archiveAndConfigure(ShotModel& shot) {
    const std::vector<ConversationRecord>& conversations = shot.model->library().conversations();
    const std::filesystem::path home = shot.model->environment().homeDirectory;
    QDir().mkpath(QString::fromStdString((home / "Exports/ChatGPT").string()));
    shot.model->settingsStore().update([&](AppSettingsSnapshot& settings) {
        for (std::size_t i = 1; i < std::min<std::size_t>(3, conversations.size()); ++i)
            settings.archivedConversationIDs.insert(conversations[i].stableID);
        if (conversations.size() > 3) {
            if (auto folder = ConversationProjectGrouping::normalizedProjectPath(conversations.back()))
                settings.archivedProjectPaths.insert(*folder);
        }
        settings.codexBinaryPath = "/opt/codex/bin/codex";
        settings.customRoots["claude"] = (home / ".claude").string();
        settings.customRoots["chatgpt"] = (home / "Exports/ChatGPT").string();
    });
    QCoreApplication::processEvents();  // the model hears of the change, and refreshes
    settle(*shot.model, *shot.tasks);
}

// The skills manager's home: its skills written, the built-in skill installed by the bootstrap,
// every host scanned, and one failed removal.
ShotModel skillsModel(const QString& folder) {
    const AppRuntimeEnvironment environment = welcomedHome(folder.toStdString());
    writeSkillsHome(environment.homeDirectory);
    ShotModel shot = modelFor(environment);
    shot.model->skills().scanSkills();
    settle(*shot.model, *shot.tasks);
    provokeSkillError(*shot.model);
    return shot;
}

// The applications the open-in launcher finds in the pictures: an editor, the desktop's file
// manager and terminal, each a desktop entry of the generated home over a program that does
// nothing (nothing is started), and none of the machine's.
void installLauncherApplications(const QString& home) {
    const QString data = QDir(home).absoluteFilePath(QStringLiteral(".local/share"));
    const QString programs = QDir(home).absoluteFilePath(QStringLiteral(".local/bin"));
    QDir().mkpath(data + QStringLiteral("/applications"));
    QDir().mkpath(programs);
    const QString program = programs + QStringLiteral("/shots-application");
    const auto write = [](const QString& path, const QString& text) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
        file.write(text.toUtf8());
    };
    write(program, QStringLiteral("#!/bin/sh\n"));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (auto [id, name, categories] :
         {std::tuple{"dev.zed.Zed", "Zed", "Development;"},
          std::tuple{"org.gnome.Nautilus", "Files", "Utility;FileManager;"},
          std::tuple{"org.gnome.Terminal", "Terminal", "System;TerminalEmulator;"}}) {
        write(QStringLiteral("%1/applications/%2.desktop").arg(data, QLatin1String(id)),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %F\nCategories=%3\n")
                  .arg(QLatin1String(name), program, QLatin1String(categories)));
    }
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home).absoluteFilePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", QDir(home).absoluteFilePath(QStringLiteral(".config")).toUtf8());
    qputenv("PATH", programs.toUtf8());
}

// An empty home of the given name below OUT/homes, made afresh: the pictures that show a home's
// path show the same one on every run.
QString freshHome(const QString& out, const QString& name) {
    QDir folder(QDir(out).absoluteFilePath(QStringLiteral("homes/") + name));
    if ((folder.exists() && !folder.removeRecursively()) || !QDir().mkpath(folder.path()))
        throw std::runtime_error("cannot make " + folder.path().toStdString());
    return folder.path();
}

int run(const QString& home, const QString& out, const QString& only) {
    QDir().mkpath(out);
    installLauncherApplications(home);
    AppUpdater updater;
    ShotModel generated = modelFor(welcomedHome(QDir(home).absolutePath().toStdString()));
    archiveAndConfigure(generated);
    ShotModel unopened = modelFor(unopenableHome(freshHome(out, QStringLiteral("unopened"))));
    ShotModel empty = modelFor(welcomedHome(freshHome(out, QStringLiteral("empty")).toStdString()));
    ShotModel firstRun =
        modelFor(AppRuntimeEnvironment(freshHome(out, QStringLiteral("first-run")).toStdString()));
    ShotModel skills = skillsModel(freshHome(out, QStringLiteral("skills")));
    const auto modelOf = [&](ShotLibrary library) -> ShotModel& {
        switch (library) {
            case ShotLibrary::unopened:
                return unopened;
            case ShotLibrary::emptyHome:
                return empty;
            case ShotLibrary::firstRun:
                return firstRun;
            case ShotLibrary::skillsHome:
                return skills;
            default:
                return generated;
        }
    };
    for (auto [appearance, suffix] :
         {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
        AppearanceSource::shared().setForcedAppearance(appearance);
        for (const ShotScreen& screen : shotScreens()) {
            if (!QString::fromUtf8(screen.name).startsWith(only)) continue;
            ShotModel& shot = modelOf(screen.library);
            const QString file = QStringLiteral("%1/%2-%3.png").arg(out, screen.name, suffix);
            if (!render(screen, shot, updater).save(file))
                throw std::runtime_error("cannot write " + file.toStdString());
            std::printf("%s\n", file.toUtf8().constData());
        }
    }
    return 0;
}

}  // namespace
}  // namespace tolva::shots

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tolva::TolvaApplication::configureQuick();
    // Numbers and dates read the same on every machine.
    tolva::locale::pinLocaleForTesting("en_US");
    QGuiApplication application(argc, argv);
    // A focused field's cursor shows without blinking: a picture taken once the window is still
    // would otherwise show it or not by the moment the window stopped changing.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const QStringList arguments = QGuiApplication::arguments();
    const auto home = arguments.indexOf("--home"), out = arguments.indexOf("--out");
    const auto only = arguments.indexOf("--only");
    if (home < 0 || out < 0 || home + 1 >= arguments.size() || out + 1 >= arguments.size() ||
        (only >= 0 && only + 1 >= arguments.size())) {
        std::fprintf(stderr, "usage: tolva-shots --home DIR --out DIR [--only NAME-PREFIX]\n");
        return 2;
    }
    try {
        return tolva::shots::run(arguments[home + 1], arguments[out + 1],
                                 only >= 0 ? arguments[only + 1] : QString());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tolva-shots: %s\n", failure.what());
        return 1;
    }
}
