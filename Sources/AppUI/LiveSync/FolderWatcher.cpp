#include "AppUI/LiveSync/FolderWatcher.h"

#include <algorithm>

namespace tolva {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Not a number or not above zero: no wait; more than a day is taken as a day, so that the
// conversion to the clock's ticks cannot overflow.
SteadyClock::duration secondsDuration(double seconds) {
    if (!(seconds > 0)) return SteadyClock::duration::zero();
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(std::min(seconds, 86400.0)));
}

FolderChangeStream::Options streamOptions(SteadyClock::duration latency,
                                          const AppRuntimeEnvironment& environment) {
    FolderChangeStream::Options options;
    options.latency = latency;
    // The XDG base folders hold every program's data, like the home folder that usually holds them.
    options.shallowFolders = {environment.homeDirectory.string(), environment.configHomeDirectory.string(),
                              environment.dataHomeDirectory.string()};
    options.ignoredFolders = {environment.applicationSupportDirectory.string(),
                              environment.settingsFileURL.parent_path().string()};
    return options;
}

}  // namespace

FolderWatcher::FolderWatcher(double debounceInterval, Callback callback,
                             const AppRuntimeEnvironment& environment)
    : debounceInterval_(secondsDuration(debounceInterval)),
      callback_(std::move(callback)),
      streamOptions_(streamOptions(debounceInterval_, environment)),
      queue_([this] { deliverWhenQuiet(); }) {}

FolderWatcher::~FolderWatcher() {
    stop();
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
    }
    changed_.notify_all();
    queue_.join();
}

void FolderWatcher::start(const std::vector<std::string>& paths) {
    std::lock_guard streamLock(streamMutex_);
    stopStream();
    if (paths.empty()) return;
    stream_ = FolderChangeStream::start(paths, streamOptions_,
                                        [this](std::vector<std::string> batch) { receive(batch); });
}

void FolderWatcher::stop() {
    std::lock_guard streamLock(streamMutex_);
    stopStream();
}

// The stream goes first, so that no batch it gathered before the stop arrives after it.
void FolderWatcher::stopStream() {
    stream_.reset();
    {
        std::lock_guard lock(mutex_);
        pendingPaths_.clear();
        deliveryTime_.reset();
    }
    changed_.notify_all();
}

void FolderWatcher::receive(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    {
        std::lock_guard lock(mutex_);
        pendingPaths_.insert(paths.begin(), paths.end());
        deliveryTime_ = SteadyClock::now() + debounceInterval_;
    }
    changed_.notify_all();
}

void FolderWatcher::deliverWhenQuiet() {
    std::unique_lock lock(mutex_);
    while (!shuttingDown_) {
        if (!deliveryTime_) {
            changed_.wait(lock);
            continue;
        }
        if (SteadyClock::now() < *deliveryTime_) {
            changed_.wait_until(lock, *deliveryTime_);
            continue;
        }
        std::vector<std::string> paths(pendingPaths_.begin(), pendingPaths_.end());
        pendingPaths_.clear();
        deliveryTime_.reset();
        lock.unlock();
        if (!paths.empty()) callback_(std::move(paths));
        lock.lock();
    }
}

}  // namespace tolva
