// Following the sources while the application runs: the folder watcher with its refreshes, and
// the periodic backstop refresh on the continuous clock.
#include "AppUI/LiveSync/LiveSyncFeature.h"

#include <QPointer>

#include "AppUI/Library/ModelWork.h"

namespace tolva {
namespace {

// The watcher reports once a change has been followed by this much quiet.
constexpr double kWatcherDebounceSeconds = 1.0;

}  // namespace

LiveSyncFeature::LiveSyncFeature(LiveSyncServices services, LiveSyncHost host,
                                 const AppRuntimeEnvironment& environment, QObject* parent)
    : QObject(parent), services_(std::move(services)), host_(std::move(host)), environment_(environment) {}

// Nothing may reach the feature once it is going: the watcher waits for a delivery under way.
LiveSyncFeature::~LiveSyncFeature() { watcher_.reset(); }

void LiveSyncFeature::configureWatcher() {
    const std::uint64_t generation = ++watcherConfigurationGeneration_;
    QPointer<LiveSyncFeature> self(this);
    resolvedWatcherPaths([self, generation](std::vector<std::string> paths) {
        // A newer configuration has begun: it installs the watcher, this one nothing.
        if (self && generation == self->watcherConfigurationGeneration_) self->applyWatcherPaths(paths);
    });
}

void LiveSyncFeature::resolvedWatcherPaths(std::function<void(std::vector<std::string>)> done) {
    if (!services_.database) return done({});
    auto work = [database = services_.database, watching = services_.folderWatching,
                 installations = host_.installations(), environment = environment_] {
        std::set<std::string> paths;
        for (const SourceInstallation& installation : *installations) {
            // A cursor that cannot be read only leaves the cursor's folders out.
            auto cursor = modelwork::attempt([&] {
                return database->read([&](LibraryReader& r) { return r.importCursor(installation.id); });
            });
            paths.merge(
                watching->watchFolders(installation, cursor.value.value_or(std::nullopt), environment));
        }
        return std::vector<std::string>(paths.begin(), paths.end());
    };
    modelwork::inBackground(*services_.tasks, this, std::move(work), std::move(done));
}

void LiveSyncFeature::applyWatcherPaths(const std::vector<std::string>& paths) {
    if (watcher_) watcher_->stop();
    if (paths.empty()) {
        watcher_.reset();
        return;
    }
    // The watcher calls from a thread of its own; the feature destroys the watcher, which waits for
    // a delivery under way, before it goes, and a call still queued then goes with the feature.
    watcher_ = services_.folderWatching->makeWatcher(kWatcherDebounceSeconds, [this] {
        QMetaObject::invokeMethod(
            this, [this] { scheduleWatcherRefresh(); }, Qt::QueuedConnection);
    });
    watcher_->start(paths);
}

void LiveSyncFeature::scheduleWatcherRefresh() {
    if (watcherRefreshRunning_) {
        watcherNeedsAnotherRefresh_ = true;
        return;
    }
    watcherRefreshRunning_ = true;
    runWatcherRefreshes();
}

// Refreshes until no change arrived during the last refresh.
void LiveSyncFeature::runWatcherRefreshes() {
    watcherNeedsAnotherRefresh_ = false;
    QPointer<LiveSyncFeature> self(this);
    host_.refresh([self] {
        if (!self) return;
        if (self->watcherNeedsAnotherRefresh_) {
            self->runWatcherRefreshes();
        } else {
            self->watcherRefreshRunning_ = false;
        }
    });
}

bool LiveSyncFeature::shouldRunLiveSyncBackstop() const {
    for (const SourceInstallation& installation : *host_.installations()) {
        if (installation.isEnabled && installation.accessMode == SourceAccessMode::writable) return true;
    }
    return false;
}

void LiveSyncFeature::configureLiveSyncBackstop() {
    if (!services_.backstopInterval || !shouldRunLiveSyncBackstop()) {
        stopLiveSyncBackstop();
        return;
    }
    if (liveSyncBackstopGeneration_) return;  // already running
    liveSyncBackstopGeneration_ = ++nextBackstopGeneration_;
    scheduleBackstopTick(*liveSyncBackstopGeneration_);
}

void LiveSyncFeature::stopLiveSyncBackstop() { liveSyncBackstopGeneration_.reset(); }

// One tick of the loop: sleep the interval on the continuous clock, then refresh unless there is
// nothing writable, a refresh runs, or one ended less than an interval ago. The next sleep begins
// after the tick's refresh has ended. A stopped loop's pending tick finds another generation.
void LiveSyncFeature::scheduleBackstopTick(std::uint64_t generation) {
    QPointer<LiveSyncFeature> self(this);
    services_.timer->schedule(*services_.backstopInterval, [self, generation] {
        if (!self || self->liveSyncBackstopGeneration_ != generation) return;
        const auto interval = *self->services_.backstopInterval;
        const auto last = self->host_.lastRefreshCompleted();
        const bool skip = !self->shouldRunLiveSyncBackstop() || self->host_.isRefreshing() ||
                          (last && self->services_.clock->now() - *last < interval);
        if (skip) return self->scheduleBackstopTick(generation);
        self->host_.refresh([self, generation] {
            if (self && self->liveSyncBackstopGeneration_ == generation)
                self->scheduleBackstopTick(generation);
        });
    });
}

}  // namespace tolva
