#pragma once
// Test doubles for what the window's code runs over: background work that runs when the test
// says, a clock and a timer that move when told, the library services and a process list.
#include <QCoreApplication>
#include <QPointer>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppUI/BackgroundTasks.h"
#include "AppUI/ModelServices.h"
#include "AppUI/MonotonicClock.h"
#include "AppUI/RunningProcesses.h"
#include "AppUI/Timer.h"
#include "Platform/Error.h"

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

class FakeClock final : public MonotonicClock {
public:
    Instant now() const override { return now_; }
    Instant now_{std::chrono::seconds(1000)};
};

class FakeTimer final : public Timer {
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        scheduled.push_back({delay, std::move(action)});
    }
    void fireAll() {
        auto due = std::move(scheduled);
        scheduled.clear();
        for (auto& entry : due) entry.action();
    }
    struct Entry {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::vector<Entry> scheduled;
};

// A library held in memory; counts the reads, and fails a read when told to.
class FakeDatabase final : public ModelDatabase {
public:
    std::vector<SourceInstallation> listInstallations() override {
        return read("installations", installations);
    }
    std::vector<ConversationRecord> listConversations(const ConversationQuery& query) override {
        queries.push_back(query);
        return read("conversations", conversations);
    }
    std::vector<ConversationRecord> conversationsMatching(const std::set<std::string>& ids) override {
        std::vector<ConversationRecord> matching;
        for (const auto& c : archived) {
            if (ids.contains(c.stableID)) matching.push_back(c);
        }
        return read("archived", matching);
    }
    std::vector<DiagnosticRecord> diagnostics() override { return read("diagnostics", diagnosticRecords); }
    std::optional<ConversationDetail> conversationDetail(const std::string& id) override {
        ++reads["detail"];
        for (const auto& c : conversations) {
            if (c.stableID == id) return ConversationDetail{c, {}, {}, {}, {}};
        }
        return std::nullopt;
    }

    std::vector<SourceInstallation> installations;
    std::vector<ConversationRecord> conversations;
    std::vector<ConversationRecord> archived;
    std::vector<DiagnosticRecord> diagnosticRecords;
    std::vector<ConversationQuery> queries;
    std::map<std::string, int> reads;
    std::string failingRead;  // "conversations", "diagnostics", … fails with "read failed"

private:
    template <class Value>
    Value read(const std::string& what, Value value) {
        ++reads[what];
        if (what == failingRead) throw Error("read failed");
        return value;
    }
};

class FakeSync final : public ModelSyncService {
public:
    ModelSyncResult syncAll(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment&) override {
        syncedSettings.push_back(settings);
        if (!error.empty()) throw Error(error);
        return result;
    }
    std::vector<AppSettingsSnapshot> syncedSettings;
    ModelSyncResult result;
    std::string error;
};

class FakeQuery final : public ModelQueryService {};

// Opens the fakes above, or throws what it is told to.
class FakeOpener final : public ModelLibraryOpener {
public:
    ModelLibrary open(const AppRuntimeEnvironment&) override {
        ++opens;
        if (!error.empty()) throw Error(error);
        return {database, sync, query};
    }
    std::shared_ptr<FakeDatabase> database = std::make_shared<FakeDatabase>();
    std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
    std::shared_ptr<FakeQuery> query = std::make_shared<FakeQuery>();
    std::string error;
    int opens = 0;
};

class FakeSkillInstaller final : public BundledSkillInstaller {
public:
    void ensureInstalled(const AppRuntimeEnvironment&) override {
        ++calls;
        if (!error.empty()) throw Error(error);
    }
    int calls = 0;
    std::string error;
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

    RunningProcess self;
    std::vector<RunningProcess> processes;
    std::set<std::int32_t> refusesRequest;  // the request cannot be delivered
    std::set<std::int32_t> stillRunning;    // ignores the request
    std::vector<std::int32_t> requested;
    std::vector<std::int32_t> forced;
};

}  // namespace tolva::testing
