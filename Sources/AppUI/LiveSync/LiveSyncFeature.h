#pragma once
// Following the sources while the application runs: the folder watcher over every installation's
// folders, which refreshes after changes, and the periodic backstop refresh on the continuous
// clock while an enabled installation can be written to.
//
// Lives on the GUI thread, built by the application model; the refreshes themselves are the
// model's (`LiveSyncHost`). Destroying the feature stops the watcher (waiting for a delivery under
// way) and the backstop; a pending timer or result then finds it gone.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/ImportValues.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/LiveSync/MonotonicClock.h"
#include "AppUI/LiveSync/Timer.h"

namespace tolva {

// What live sync asks of the rest of the window.
struct LiveSyncHost {
    // The installations the window shows now.
    std::function<std::shared_ptr<const std::vector<SourceInstallation>>()> installations;
    // Starts a refresh (or joins the one queued) and calls back when it has ended.
    std::function<void(std::function<void()>)> refresh;
    std::function<bool()> isRefreshing;
    // When the last refresh run ended (on the live-sync clock); absent before the first.
    std::function<std::optional<MonotonicClock::Instant>()> lastRefreshCompleted;
};

// What live sync is built over; the services outlive the feature. `database` is null without a
// library; an absent backstop interval means no backstop.
struct LiveSyncServices {
    std::shared_ptr<BackgroundTasks> tasks;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<const MonotonicClock> clock;
    std::shared_ptr<ModelFolderWatching> folderWatching;
    std::shared_ptr<ModelDatabase> database;
    std::optional<std::chrono::milliseconds> backstopInterval;
};

class LiveSyncFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the live sync.")

public:
    // `environment` outlives the feature.
    LiveSyncFeature(LiveSyncServices services, LiveSyncHost host, const AppRuntimeEnvironment& environment,
                    QObject* parent = nullptr);
    ~LiveSyncFeature() override;

    // Resolves the folders to watch in the background, then replaces the watcher; a newer call
    // overtakes one still resolving, which then installs nothing.
    void configureWatcher();
    // The folders to watch for every installation (from its cursor and its source's fixed places),
    // each once, in ascending text order; empty without a library.
    void resolvedWatcherPaths(std::function<void(std::vector<std::string>)> done);
    // Stops the watcher and starts a new one over the paths (none for an empty list).
    void applyWatcherPaths(const std::vector<std::string>& paths);
    // A change below a watched folder: starts a refresh, or notes that one more must follow the
    // one that the watcher started and that still runs.
    void scheduleWatcherRefresh();
    // Starts the periodic backstop refresh while an enabled installation can be written to (and
    // an interval is set), else stops it.
    void configureLiveSyncBackstop();
    bool shouldRunLiveSyncBackstop() const;

    std::optional<std::chrono::milliseconds> liveSyncBackstopInterval() const {
        return services_.backstopInterval;
    }
    // Whether a folder watcher runs, and whether the backstop loop runs.
    bool isWatching() const { return watcher_ != nullptr; }
    bool isLiveSyncBackstopRunning() const { return liveSyncBackstopGeneration_.has_value(); }

private:
    void scheduleBackstopTick(std::uint64_t generation);
    void stopLiveSyncBackstop();
    void runWatcherRefreshes();

    LiveSyncServices services_;
    LiveSyncHost host_;
    const AppRuntimeEnvironment& environment_;

    std::unique_ptr<ModelFolderWatcher> watcher_;
    std::uint64_t watcherConfigurationGeneration_ = 0;
    bool watcherRefreshRunning_ = false;
    bool watcherNeedsAnotherRefresh_ = false;
    std::uint64_t nextBackstopGeneration_ = 0;
    std::optional<std::uint64_t> liveSyncBackstopGeneration_;  // the running loop's
};

}  // namespace tolva
