#pragma once
// The window as a user meets it: the real main window (Main.qml) loaded offscreen over a real
// library in a temporary home, with the sources' files written where the tools write them, and
// moved only as a user moves it: clicks and keys on the window, items found by their object name
// or by the text they show. Background work runs whenever the test waits (ManualTasks), so a test
// may also look at the window while work is still pending. Time stands still (a fixed wall clock;
// the live sync's clock moves only when a test advances `timer`, and there is no backstop unless a
// test sets `backstopInterval`), the folder watcher hears nothing, and the desktop's save panel,
// clipboard and workspace are stand-ins. The library's reads through the window's seam are counted
// (`libraryReads`). The deep analysis reaches a stand-in messages API on loopback
// (`messagesAPI`), which answers with `messagesAPIReplies`.
//
// A test writes its home (sessions, broken sources, defaults), calls `launch()`, then clicks,
// types and waits; any QML error or warning fails it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppIdentity.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppUI/AppModel.h"
#include "AppUI/Dashboard/AnalysisBinding.h"
#include "AppUI/Desktop/AppUpdater.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "AppUI/Skills/SkillBinding.h"
#include "AppUI/TolvaApplication.h"
#include "AppUIFakes.h"
#include "Platform/SQLiteConnection.h"
#include "TestSupport/LoopbackHttpResponder.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// One line of a Claude Code session log, as the tool writes it.
struct SessionEntry {
    enum class Kind { userText, assistantText, toolCall, toolResult };
    Kind kind;
    std::string text;         // the words, the command of a tool call, or a tool's output
    std::string toolID = {};  // pairs a call with its result

    static SessionEntry user(std::string text) { return {Kind::userText, std::move(text)}; }
    static SessionEntry assistant(std::string text) { return {Kind::assistantText, std::move(text)}; }
    static SessionEntry call(std::string id, std::string command) {
        return {Kind::toolCall, std::move(command), std::move(id)};
    }
    static SessionEntry result(std::string id, std::string output) {
        return {Kind::toolResult, std::move(output), std::move(id)};
    }
};

// The real library, its reads through the window's seam counted.
class CountedLibraryOpener final : public ModelLibraryOpener {
public:
    ModelLibrary open(const AppRuntimeEnvironment& environment) override {
        ModelLibrary library = TolvaLibraryOpener().open(environment);
        library.database = std::make_shared<CountedDatabase>(std::move(library.database), reads);
        if (afterOpening) afterOpening();
        return library;
    }
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    // Runs once the library is open, before the window's first sync.
    std::function<void()> afterOpening;

private:
    class CountedDatabase final : public ModelDatabase {
    public:
        CountedDatabase(std::shared_ptr<ModelDatabase> library, std::shared_ptr<std::atomic<int>> reads)
            : library_(std::move(library)), reads_(std::move(reads)) {}
        std::int64_t contentVersion() override { return library_->contentVersion(); }
        void saveConversationLink(const ConversationLink& link) override {
            library_->saveConversationLink(link);
        }

    protected:
        void readInSnapshot(const std::function<void(LibraryReader&)>& reads) override {
            ++*reads_;
            library_->read(reads);
        }

    private:
        std::shared_ptr<ModelDatabase> library_;
        std::shared_ptr<std::atomic<int>> reads_;
    };
};

class WindowJourneyFixture : public ::testing::Test {
protected:
    // Now, as the window sees it: a day after the sessions below are dated.
    static constexpr Date kNow = 1768132800;  // 2026-01-11T12:00:00Z

    WindowJourneyFixture() {
        // The key the deep analysis uses comes from the settings only.
        if (const char* key = std::getenv("ANTHROPIC_API_KEY")) savedAPIKey_ = key;
        ::unsetenv("ANTHROPIC_API_KEY");
        // The welcome was seen, unless a test keeps it pending.
        defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    }
    ~WindowJourneyFixture() override {
        window_.reset();  // the views go before the model they show
        model.reset();
        if (savedAPIKey_) ::setenv("ANTHROPIC_API_KEY", savedAPIKey_->c_str(), 1);
    }

    // --- The home, before launch ---

    // A Claude Code session of the project folder `project` (a folder of the home, made here, as
    // a project folder exists where the tool ran), its lines a minute apart from `start`, with its
    // first prompt in the tool's prompt history. Returns the session's conversation id.
    std::string writeClaudeSession(const std::string& project, const std::string& sessionID,
                                   const std::vector<SessionEntry>& entries, Date start = kNow - 86400) {
        const std::string projectPath = (home.path() / project).string();
        std::filesystem::create_directories(projectPath);
        std::string folder = projectPath;
        std::replace(folder.begin(), folder.end(), '/', '-');
        std::string log;
        std::string parent;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const SessionEntry& entry = entries[i];
            const std::string uuid = sessionID.substr(0, 8) + "-" + std::to_string(i);
            nlohmann::json line = {{"type", "user"},
                                   {"cwd", projectPath},
                                   {"sessionId", sessionID},
                                   {"uuid", uuid},
                                   {"parentUuid", parent.empty() ? nlohmann::json() : nlohmann::json(parent)},
                                   {"isSidechain", false},
                                   {"timestamp", isoDate(start + 60.0 * static_cast<double>(i))}};
            switch (entry.kind) {
                case SessionEntry::Kind::userText:
                    line["message"] = {{"role", "user"}, {"content", entry.text}};
                    break;
                case SessionEntry::Kind::assistantText:
                    line["type"] = "assistant";
                    line["message"] = {{"role", "assistant"},
                                       {"model", "claude-sonnet-4-5"},
                                       {"content", {{{"type", "text"}, {"text", entry.text}}}}};
                    break;
                case SessionEntry::Kind::toolCall:
                    line["type"] = "assistant";
                    line["message"] = {{"role", "assistant"},
                                       {"model", "claude-sonnet-4-5"},
                                       {"content",
                                        {{{"type", "tool_use"},
                                          {"id", entry.toolID},
                                          {"name", "Bash"},
                                          {"input", {{"command", entry.text}}}}}}};
                    break;
                case SessionEntry::Kind::toolResult:
                    line["message"] = {{"role", "user"},
                                       {"content",
                                        {{{"type", "tool_result"},
                                          {"tool_use_id", entry.toolID},
                                          {"content", entry.text}}}}};
                    break;
            }
            log += line.dump() + "\n";
            parent = uuid;
        }
        const auto file = home.write(".claude/projects/" + folder + "/" + sessionID + ".jsonl", log);
        // Last written when its last line was.
        const Date last = start + 60.0 * static_cast<double>(entries.empty() ? 0 : entries.size() - 1);
        const timespec times[2] = {{static_cast<std::time_t>(last), 0}, {static_cast<std::time_t>(last), 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        // The prompt history names the session's project folder.
        if (!entries.empty()) {
            claudeHistory_ += nlohmann::json{{"display", entries.front().text},
                                             {"pastedContents", nlohmann::json::object()},
                                             {"timestamp", static_cast<std::int64_t>(start * 1000)},
                                             {"project", projectPath},
                                             {"sessionId", sessionID}}
                                  .dump() +
                              "\n";
            home.write(".claude/history.jsonl", claudeHistory_);
        }
        return "claude:" + sessionID;
    }

    // A Goose store whose database holds no sessions table: its import fails at every sync.
    void breakGooseImport() {
        const std::filesystem::path root = home.path() / "broken-goose";
        std::filesystem::create_directories(root);
        SQLiteConnection::Options create;
        create.create = true;
        SQLiteConnection((root / "sessions.db").string(), create).execute("CREATE TABLE other (id TEXT)");
        AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
            .update([&](AppSettingsSnapshot& settings) { settings.customRoots["goose"] = root.string(); });
    }

    // The first launch's welcome will show.
    void keepWelcomePending() { defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, false); }

    // The library cannot be opened: a file stands where the Cursor import folder must go.
    void makeLibraryUnopenable() {
        home.write(environment.cursorImportDirectory.lexically_relative(home.path()).string(), "");
    }

    // --- Launch ---

    // Builds the model over the home and shows the main window; waits until its first sync ended.
    void launch() {
        model =
            std::make_unique<AppModel>(nullptr, environment, services(), defaults, 1800, backstopInterval);
        TolvaApplication::prepareEngine(engine_);
        engine_.setOutputWarningsToStandardError(false);
        QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const auto& warning : list) warnings << warning.toString();
        });
        QQmlComponent component(&engine_, TolvaApplication::viewURL("Main.qml"));
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        window_.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            {{"model", QVariant::fromValue(model.get())}, {"updater", QVariant::fromValue(&updater_)}})));
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(
            waitUntil([&] { return !model->library().isRefreshing() && tasks->pendingCount() == 0; }));
    }

    QQuickWindow* window() const { return window_.get(); }

    // --- Finding what the window shows ---

    // Is the item drawn where a user can see it: visible, not transparent, of some size and, in
    // every clipping ancestor (a list, a scroll view), at least partly inside it?
    bool isShown(QQuickItem* item) const {
        if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (at->opacity() <= 0) return false;
            if (at->clip() && at != item &&
                !rect.intersects(at->mapRectToScene(QRectF(0, 0, at->width(), at->height()))))
                return false;
        }
        return rect.intersects(QRectF(0, 0, window_->width(), window_->height()));
    }
    // Every shown item that satisfies the predicate, in tree order (popups included).
    QList<QQuickItem*> shownItems(const std::function<bool(QQuickItem*)>& matches) const {
        QList<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (matches(item) && isShown(item)) found << item;
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        walk(window_->contentItem());
        return found;
    }
    QList<QQuickItem*> shownNamed(const QString& objectName) const {
        return shownItems([&](QQuickItem* item) { return item->objectName() == objectName; });
    }
    // The first shown item of the name, or null.
    QQuickItem* named(const QString& objectName) const {
        const auto found = shownNamed(objectName);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The first shown item whose text is exactly `text`, or null.
    QQuickItem* showingText(const QString& text) const {
        const auto found =
            shownItems([&](QQuickItem* item) { return item->property("text").toString() == text; });
        return found.isEmpty() ? nullptr : found.first();
    }
    // The value of the shown dashboard tile of that title ("" when none is shown).
    QString tileValue(const QString& title) const {
        const auto found = shownItems([&](QQuickItem* item) {
            return item->property("title").toString() == title && item->property("value").isValid();
        });
        return found.isEmpty() ? QString() : found.first()->property("value").toString();
    }

    // --- Acting as the user ---

    // Clicks the middle of the item (it must be shown); then lets the window and, unless told
    // to hold it, the background work settle.
    enum class Work { run, hold };
    void click(QQuickItem* item, Work work = Work::run) {
        ASSERT_TRUE(isShown(item)) << (item ? item->objectName().toStdString() : "no item");
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        if (work == Work::run) {
            settle();
        } else {
            deliverEventsOnly();
        }
        drawFrame();
    }
    void clickText(const QString& text, Work work = Work::run) {
        QQuickItem* item = showingText(text);
        ASSERT_NE(item, nullptr) << "nothing shows " << text.toStdString();
        click(item, work);
    }
    void clickNamed(const QString& objectName, Work work = Work::run) {
        QQuickItem* item = named(objectName);
        ASSERT_NE(item, nullptr) << "no " << objectName.toStdString() << " is shown";
        click(item, work);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_.get(), key, modifiers);
        settle();
        drawFrame();
    }
    // Types (ASCII) into the item that has the keyboard focus.
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(window_.get(), c.toLatin1());
        settle();
        drawFrame();
    }

    // --- Waiting ---

    // Runs the pending background work and delivers events until nothing is left; items the
    // views released are deleted, as the application's event loop deletes them.
    void settle() {
        tasks->runAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Delivers events (animations, queued calls) without running background work, for `ms`.
    void deliverEventsOnly(int ms = 50) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Draws one frame as the screen would show it: the views lay out what changed first.
    void drawFrame() {
        window_->grabWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs work and delivers events until the condition holds; false after ten seconds.
    bool waitUntil(const std::function<bool()>& condition) {
        return pollUntil(condition, [this] {
            settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            drawFrame();
        });
    }

    // Lets one backstop interval pass and waits until the refresh it started has ended.
    bool letABackstopRefreshPass() {
        const auto before = model->library().lastRefreshCompletedInstant();
        timer->advance(*backstopInterval);
        return waitUntil([&] {
            return model->library().lastRefreshCompletedInstant() != before &&
                   !model->library().isRefreshing();
        });
    }

    // --- Checking the layout ---

    // The rows of the list that are built and shown, top to bottom, each as its span in the list's
    // content; two of them overlap when one starts above the other's end (half a point allowed).
    static std::optional<std::pair<int, int>> overlappingRows(QQuickItem* list) {
        std::vector<std::pair<qreal, qreal>> spans;
        for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (row->isVisible() && row->height() > 0 && row->property("index").isValid())
                spans.emplace_back(row->y(), row->y() + row->height());
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first < spans[i - 1].second - 0.5)
                return std::pair{static_cast<int>(i - 1), static_cast<int>(i)};
        }
        return std::nullopt;
    }

    // --- What the window runs on ---

    TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    UserDefaults defaults = environment.standardUserDefaults();
    std::shared_ptr<ManualTasks> tasks = std::make_shared<ManualTasks>();
    std::shared_ptr<FakeSavePanel> savePanel = std::make_shared<FakeSavePanel>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    // The stand-in messages API: each request takes the next reply.
    std::vector<ScriptedReply> messagesAPIReplies;
    std::unique_ptr<LoopbackHttpResponder> messagesAPI;
    // The live sync's continuous clock, and the timer whose delays it measures.
    std::shared_ptr<FakeClock> liveSyncClock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>(liveSyncClock);
    std::optional<std::chrono::milliseconds> backstopInterval;
    std::unique_ptr<AppModel> model;
    QStringList warnings;

    // The reads of the library since it was opened.
    int libraryReads() const { return *opener_->reads; }
    // Changes the home once the model has opened its library, before its first sync.
    void whenLibraryOpened(std::function<void()> change) { opener_->afterOpening = std::move(change); }

private:
    static std::string isoDate(Date date) {
        const auto seconds = static_cast<std::time_t>(date);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&seconds));
        return text;
    }
    AppModelServices services() {
        messagesAPI = std::make_unique<LoopbackHttpResponder>(messagesAPIReplies);
        AppModelServices s;
        s.libraryOpener = opener_;
        s.bundledSkillInstaller = std::make_shared<TolvaBundledSkillInstaller>();
        s.tasks = tasks;
        s.liveSyncClock = liveSyncClock;
        s.timer = timer;
        s.wallClock = std::make_shared<FixedClock>(kNow);
        s.folderWatching = std::make_shared<FakeFolderWatching>();
        s.deepAnalysis = std::make_shared<TolvaDeepAnalysis>(environment, messagesAPI->endpoint());
        s.clipboard = clipboard;
        s.savePanel = savePanel;
        s.workspace = std::make_shared<FakeWorkspace>();
        return s;
    }

    std::shared_ptr<CountedLibraryOpener> opener_ = std::make_shared<CountedLibraryOpener>();
    std::optional<std::string> savedAPIKey_;
    std::string claudeHistory_;
    QQmlEngine engine_;
    AppUpdater updater_;
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace tolva::testing
