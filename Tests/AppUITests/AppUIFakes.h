#pragma once
// Test doubles for what the window's code runs over: background work that runs when the test
// says, a clock and a timer that move when told, the sync and query services (the library itself
// is a real one, TestLibrary), the folder watcher, the writer connectors, the deep analysis, the
// desktop and a process list.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/Desktop/RunningProcesses.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/LiveSync/MonotonicClock.h"
#include "AppUI/LiveSync/Timer.h"
#include "Platform/Channel.h"
#include "Platform/Error.h"
#include "TestLibrary.h"

namespace tolva::testing {

// Background work waits until the test runs it.
class ManualTasks final : public BackgroundTasks {
public:
    void run(QObject* context, std::function<void()> work, std::function<void()> done) override {
        pending_.push_back({QPointer<QObject>(context), std::move(work), std::move(done)});
    }
    std::size_t pendingCount() const { return pending_.size(); }
    // Runs the oldest piece of work and hands its result back; false when none waits.
    bool runNext() {
        if (pending_.empty()) return false;
        Task task = std::move(pending_.front());
        pending_.pop_front();
        task.work();
        if (task.context) task.done();
        return true;
    }
    // Runs work (and whatever it starts) and delivers queued events until nothing is left.
    void runAll() {
        do {
            QCoreApplication::processEvents();
        } while (runNext());
        QCoreApplication::processEvents();
    }

private:
    struct Task {
        QPointer<QObject> context;
        std::function<void()> work;
        std::function<void()> done;
    };
    std::deque<Task> pending_;
};

// Runs `step` (work, events) until the condition holds; false after ten seconds.
inline bool pollUntil(const std::function<bool()>& condition, const std::function<void()>& step) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 10'000) return false;
        step();
    }
    return true;
}

class FakeClock final : public MonotonicClock {
public:
    Instant now() const override { return now_; }
    Instant now_{std::chrono::seconds(1000)};
};

// Holds scheduled actions. With a clock, advance() moves the clock and fires what falls due, in
// order of due time; without one, the test fires them itself.
class FakeTimer final : public Timer {
public:
    FakeTimer() = default;
    explicit FakeTimer(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        const MonotonicClock::Instant start = clock_ ? clock_->now_ : MonotonicClock::Instant{};
        scheduled.push_back({delay, start + delay, std::move(action)});
    }
    void fireAll() {
        auto due = std::move(scheduled);
        scheduled.clear();
        for (auto& entry : due) entry.action();
    }
    // Moves the clock on by `duration`, firing each action as its time comes (also actions that
    // the fired ones schedule within the duration).
    void advance(std::chrono::milliseconds duration) {
        const MonotonicClock::Instant target = clock_->now_ + duration;
        for (;;) {
            auto next = std::min_element(scheduled.begin(), scheduled.end(),
                                         [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (next == scheduled.end() || next->due > target) break;
            Entry entry = std::move(*next);
            scheduled.erase(next);
            clock_->now_ = std::max(clock_->now_, entry.due);
            entry.action();
        }
        clock_->now_ = target;
    }

    struct Entry {
        std::chrono::milliseconds delay;
        MonotonicClock::Instant due;
        std::function<void()> action;
    };
    std::vector<Entry> scheduled;

private:
    std::shared_ptr<FakeClock> clock_;
};

class FakeSync final : public ModelSyncService {
public:
    ModelSyncResult syncAll(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment&,
                            const std::set<SourceKind>& rerootedKinds) override {
        syncedSettings.push_back(settings);
        syncedRerootedKinds.push_back(rerootedKinds);
        if (duringSync) duringSync();
        if (!error.empty()) throw Error(error);
        return result;
    }
    std::vector<AppSettingsSnapshot> syncedSettings;
    std::vector<std::set<SourceKind>> syncedRerootedKinds;
    ModelSyncResult result;
    std::string error;
    std::function<void()> duringSync;  // e.g. a tool's new conversation arriving in the library
};

// Answers each report request with `summary` (its conversation count set from `nextCount`) or
// `error`; records the queries.
class FakeQuery final : public ModelQueryService {
public:
    RetroSummary retroSummary(const ConversationQuery& query, const std::filesystem::path& home,
                              std::stop_token stop) override {
        queries.push_back(query);
        homes.push_back(home);
        if (stop.stop_requested()) throw Error("cancelled");
        if (!error.empty()) throw Error(error);
        RetroSummary summary;
        summary.conversationCount = nextCount++;
        return summary;
    }
    std::vector<ConversationQuery> queries;
    std::vector<std::filesystem::path> homes;
    std::int64_t nextCount = 1;
    std::string error;
};

// Opens the test library and the fakes above, or throws what it is told to.
class FakeOpener final : public ModelLibraryOpener {
public:
    ModelLibrary open(const AppRuntimeEnvironment&) override {
        ++opens;
        if (!error.empty()) throw Error(error);
        return {database, sync, query};
    }
    std::shared_ptr<TestLibrary> database = std::make_shared<TestLibrary>();
    std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
    std::shared_ptr<FakeQuery> query = std::make_shared<FakeQuery>();
    std::string error;
    int opens = 0;
};

class FakeSkillInstaller final : public BundledSkillInstaller {
public:
    std::vector<SkillHostKind> presentHosts(const AppRuntimeEnvironment&) override { return present; }
    void ensureInstalled(const AppRuntimeEnvironment&, const std::vector<SkillHostKind>& hosts) override {
        ++calls;
        if (!error.empty()) throw Error(error);
        installed.push_back(hosts);
    }
    int calls = 0;
    std::string error;
    std::vector<SkillHostKind> present;
    std::vector<std::vector<SkillHostKind>> installed;  // the hosts of each successful call
};

// Watchers that report when the test says; folders per installation id as the test sets them.
class FakeFolderWatching final : public ModelFolderWatching {
public:
    struct Watcher final : ModelFolderWatcher {
        void start(const std::vector<std::string>& paths) override { started.push_back(paths); }
        void stop() override { ++*stops; }
        std::vector<std::vector<std::string>> started;
        // Outlives the watcher (see `stopCounts`).
        std::shared_ptr<int> stops = std::make_shared<int>(0);
        std::function<void()> changed;
    };

    std::unique_ptr<ModelFolderWatcher> makeWatcher(double debounceSeconds,
                                                    std::function<void()> changed) override {
        debounces.push_back(debounceSeconds);
        auto watcher = std::make_unique<Watcher>();
        watcher->changed = std::move(changed);
        watchers.push_back(watcher.get());
        stopCounts.push_back(watcher->stops);
        return watcher;
    }
    std::set<std::string> watchFolders(const SourceInstallation& installation,
                                       const std::optional<ImportCursor>& cursor,
                                       const AppRuntimeEnvironment&) override {
        std::set<std::string> paths = folders[installation.id];
        if (cursor) paths.insert(cursor->payloadJSON);  // the tests' cursors hold one folder
        return paths;
    }
    // The newest watcher (the live one, unless the model dropped it).
    Watcher& latest() { return *watchers.back(); }

    std::map<std::string, std::set<std::string>> folders;
    std::vector<Watcher*> watchers;  // owned by the model: only the live one may be read
    // How often each watcher made was stopped, in the order they were made, also once it is gone.
    std::vector<std::shared_ptr<const int>> stopCounts;
    std::vector<double> debounces;
};

// A connector whose runs yield the events the test queued, then end (with `error` when set).
class FakeConnector final : public WritableConversationConnector {
public:
    explicit FakeConnector(ConnectorKind kind) : kind_(kind) {}
    ConnectorKind kind() const override { return kind_; }
    WriterEventStream continueConversation(const ConversationRecord& conversation, const std::string& prompt,
                                           const AppSettingsSnapshot&) const override {
        runs.push_back({"continue", prompt, std::nullopt, conversation.stableID});
        return stream();
    }
    WriterEventStream startConversation(const std::string& prompt, const std::optional<ComposerSeed>& seed,
                                        const AppSettingsSnapshot&) const override {
        runs.push_back({"start", prompt, seed, {}});
        return stream();
    }

    struct Run {
        std::string how;  // "continue" or "start"
        std::string prompt;
        std::optional<ComposerSeed> seed;
        std::string conversationID;
    };
    mutable std::vector<Run> runs;
    std::vector<WriterEvent> events;
    std::string error;

private:
    WriterEventStream stream() const {
        auto channel = std::make_shared<Channel<WriterEvent>>();
        for (const auto& event : events) channel->send(event);
        if (error.empty()) {
            channel->finish();
        } else {
            channel->fail(std::make_exception_ptr(Error(error)));
        }
        return channel;
    }
    ConnectorKind kind_;
};

class FakeConnectorRegistry final : public ModelConnectorRegistry {
public:
    FakeConnectorRegistry() {
        for (auto kind : {ConnectorKind::codex, ConnectorKind::claude, ConnectorKind::gemini,
                          ConnectorKind::copilot, ConnectorKind::opencode}) {
            connectors.emplace(kind, std::make_unique<FakeConnector>(kind));
        }
    }
    const WritableConversationConnector& connector(ConnectorKind kind) const override {
        return *connectors.at(kind);
    }
    FakeConnector& operator[](ConnectorKind kind) { return *connectors.at(kind); }
    std::map<ConnectorKind, std::unique_ptr<FakeConnector>> connectors;
};

class FakeDeepAnalysis final : public ModelDeepAnalysis {
public:
    std::optional<std::string> resolveAPIKey(const std::string& settingsKey) override {
        if (!settingsKey.empty()) return settingsKey;
        return fallbackKey;
    }
    DeepQualityAnalysis analyzeConversations(const std::string& apiKey,
                                             const std::vector<AnalysisConversation>& conversations,
                                             const FactsByConversation& facts,
                                             const std::function<void(double)>& progress,
                                             std::stop_token stop) override {
        keys.push_back(apiKey);
        inputs.push_back(conversations);
        factInputs.push_back(facts);
        if (runsUntilStopped) {
            running = true;
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any().wait(lock, stop, [] { return false; });
            running = false;
        }
        if (progress) {
            progress(0.5);
            progress(1.0);
        }
        if (!error.empty()) throw Error(error);
        return result;
    }
    std::optional<std::string> fallbackKey;
    // Each analysis waits for its stop, as one waiting on the messages API does.
    bool runsUntilStopped = false;
    std::atomic<bool> running = false;
    DeepQualityAnalysis result;
    std::string error;
    std::vector<std::string> keys;
    std::vector<std::vector<AnalysisConversation>> inputs;
    std::vector<FactsByConversation> factInputs;
};

class FakeClipboard final : public Clipboard {
public:
    bool setText(const std::string& value) override {
        ++sets;
        if (refuses) return false;
        text = value;
        return true;
    }
    std::string text = "before";
    int sets = 0;
    bool refuses = false;
};

// Answers with `answer` (absent: cancelled); records the requests.
class FakeSavePanel final : public SavePanel {
public:
    void present(const SavePanelRequest& request,
                 std::function<void(std::optional<std::filesystem::path>)> done) override {
        requests.push_back(request);
        done(answer);
    }
    std::optional<std::filesystem::path> answer;
    std::vector<SavePanelRequest> requests;
};

class FakeWorkspace final : public Workspace {
public:
    void revealInFileManager(const std::filesystem::path& item,
                             std::function<void(std::string reason)> failed) override {
        revealed.push_back(item);
        if (revealFailure) failed(*revealFailure);
    }
    void openAddress(const std::string& address, std::function<void(std::string reason)> failed) override {
        opened.push_back(address);
        if (openFailure) failed(*openFailure);
    }
    void openFile(const std::filesystem::path& file,
                  std::function<void(std::string reason)> failed) override {
        opened.push_back(file.string());
        if (openFailure) failed(*openFailure);
    }
    std::vector<std::filesystem::path> revealed;
    std::optional<std::string> revealFailure;  // the reason every reveal fails with
    std::vector<std::string> opened;           // addresses and files
    std::optional<std::string> openFailure;    // the reason every address or file fails with
};

class FakeDestination final : public OpenInDestination {
public:
    std::optional<std::string> open(const std::filesystem::path& folder) const override {
        opened.push_back(folder);
        return failure;
    }
    std::optional<std::string> failure;  // what every open answers
    mutable std::vector<std::filesystem::path> opened;
};

// A process list the test writes; records what was signalled.
class FakeRunningProcesses final : public RunningProcesses {
public:
    RunningProcess current() override { return self; }
    std::vector<RunningProcess> list() override { return processes; }
    bool requestTermination(const RunningProcess& process) override {
        requested.push_back(process.processIdentifier);
        return !refusesRequest.contains(process.processIdentifier);
    }
    bool isRunning(const RunningProcess& process) override {
        return stillRunning.contains(process.processIdentifier);
    }
    void forceTermination(const RunningProcess& process) override {
        forced.push_back(process.processIdentifier);
    }
    std::optional<std::map<std::string, std::string>> environmentVariables(
        const RunningProcess& process, const std::vector<std::string>& names) override {
        const auto found = environments.find(process.processIdentifier);
        if (found == environments.end()) return std::nullopt;
        std::map<std::string, std::string> variables;
        for (const auto& [name, value] : found->second)
            if (std::find(names.begin(), names.end(), name) != names.end()) variables[name] = value;
        return variables;
    }
    bool holdsOpenFile(const RunningProcess& process, const FileIdentity& file) override {
        const auto found = heldFiles.find(process.processIdentifier);
        return found != heldFiles.end() && found->second == file;
    }

    RunningProcess self;
    std::vector<RunningProcess> processes;
    std::set<std::int32_t> refusesRequest;  // the request cannot be delivered
    std::set<std::int32_t> stillRunning;    // ignores the request
    // Each process's environment (absent: unreadable) and the marker it holds (absent: none).
    std::map<std::int32_t, std::map<std::string, std::string>> environments;
    std::map<std::int32_t, FileIdentity> heldFiles;
    std::vector<std::int32_t> requested;
    std::vector<std::int32_t> forced;
};

}  // namespace tolva::testing
