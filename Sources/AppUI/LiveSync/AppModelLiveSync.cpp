// Following the sources while the application runs: the folder watcher with its refreshes, and
// the periodic backstop refresh on the continuous clock.
#include <QPointer>

#include "AppUI/AppModel.h"
#include "AppUI/Library/ModelWork.h"

namespace tolva {
namespace {

// The watcher reports once a change has been followed by this much quiet.
constexpr double kWatcherDebounceSeconds = 1.0;

}  // namespace

void AppModel::configureWatcher() {
    const std::uint64_t generation = ++watcherConfigurationGeneration_;
    QPointer<AppModel> self(this);
    resolvedWatcherPaths([self, generation](std::vector<std::string> paths) {
        // A newer configuration has begun: it installs the watcher, this one nothing.
        if (self && generation == self->watcherConfigurationGeneration_) self->applyWatcherPaths(paths);
    });
}

void AppModel::resolvedWatcherPaths(std::function<void(std::vector<std::string>)> done) {
    if (!database_) return done({});
    auto work = [database = database_, watching = services_.folderWatching, installations = installations_,
                 environment = environment_] {
        std::set<std::string> paths;
        for (const SourceInstallation& installation : *installations) {
            // A cursor that cannot be read only leaves the cursor's folders out.
            auto cursor = modelwork::attempt([&] { return database->importCursor(installation.id); });
            paths.merge(
                watching->watchFolders(installation, cursor.value.value_or(std::nullopt), environment));
        }
        return std::vector<std::string>(paths.begin(), paths.end());
    };
    modelwork::inBackground(*services_.tasks, this, std::move(work), std::move(done));
}

void AppModel::applyWatcherPaths(const std::vector<std::string>& paths) {
    if (watcher_) watcher_->stop();
    if (paths.empty()) {
        watcher_.reset();
        return;
    }
    // The watcher calls from a thread of its own; the model destroys the watcher, which waits for
    // a delivery under way, before it goes, and a call still queued then goes with the model.
    watcher_ = services_.folderWatching->makeWatcher(kWatcherDebounceSeconds, [this] {
        QMetaObject::invokeMethod(
            this, [this] { scheduleWatcherRefresh(); }, Qt::QueuedConnection);
    });
    watcher_->start(paths);
}

void AppModel::scheduleWatcherRefresh() {
    if (watcherRefreshRunning_) {
        watcherNeedsAnotherRefresh_ = true;
        return;
    }
    watcherRefreshRunning_ = true;
    runWatcherRefreshes();
}

// Refreshes until no change arrived during the last refresh.
void AppModel::runWatcherRefreshes() {
    watcherNeedsAnotherRefresh_ = false;
    QPointer<AppModel> self(this);
    refreshAll([self] {
        if (!self) return;
        if (self->watcherNeedsAnotherRefresh_) {
            self->runWatcherRefreshes();
        } else {
            self->watcherRefreshRunning_ = false;
        }
    });
}

bool AppModel::shouldRunLiveSyncBackstop() const {
    for (const SourceInstallation& installation : *installations_) {
        if (installation.isEnabled && installation.accessMode == SourceAccessMode::writable) return true;
    }
    return false;
}

void AppModel::configureLiveSyncBackstop() {
    if (!liveSyncBackstopInterval_ || !shouldRunLiveSyncBackstop()) {
        stopLiveSyncBackstop();
        return;
    }
    if (liveSyncBackstopGeneration_) return;  // already running
    liveSyncBackstopGeneration_ = ++nextBackstopGeneration_;
    scheduleBackstopTick(*liveSyncBackstopGeneration_);
}

void AppModel::stopLiveSyncBackstop() { liveSyncBackstopGeneration_.reset(); }

// One tick of the loop: sleep the interval on the continuous clock, then refresh unless there is
// nothing writable, a refresh runs, or one ended less than an interval ago. The next sleep begins
// after the tick's refresh has ended. A stopped loop's pending tick finds another generation.
void AppModel::scheduleBackstopTick(std::uint64_t generation) {
    QPointer<AppModel> self(this);
    services_.timer->schedule(*liveSyncBackstopInterval_, [self, generation] {
        if (!self || self->liveSyncBackstopGeneration_ != generation) return;
        const auto interval = *self->liveSyncBackstopInterval_;
        const auto& last = self->lastRefreshCompletedInstant_;
        const bool skip = !self->shouldRunLiveSyncBackstop() || self->isRefreshing_ ||
                          (last && self->services_.liveSyncClock->now() - *last < interval);
        if (skip) return self->scheduleBackstopTick(generation);
        self->refreshAll([self, generation] {
            if (self && self->liveSyncBackstopGeneration_ == generation)
                self->scheduleBackstopTick(generation);
        });
    });
}

}  // namespace tolva
