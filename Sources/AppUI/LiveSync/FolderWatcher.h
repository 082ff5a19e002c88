#pragma once
// Tells its owner, once activity has settled, that something changed below a set of folders (over
// Platform's inotify change stream), so the window can sync what a source tool just wrote.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Platform/FolderChangeStream.h"

namespace tolva {

class FolderWatcher {
public:
    // Receives the changed paths of one delivery, sorted by bytes, each once. Called on the
    // watcher's own thread; it must hand work for its owner's thread over by itself, and must not
    // destroy the watcher.
    using Callback = std::function<void(std::vector<std::string> paths)>;

    // Stores both and starts the watcher's own thread; watches nothing yet. `debounceInterval`
    // (seconds) is both the change stream's latency and the quiet time before a delivery. The
    // environment's home folder is only ever watched for its own entries, never recursively, and
    // changes in the application-support folder (the library's own writes) are never reported,
    // except below a folder inside it that is watched by name.
    FolderWatcher(double debounceInterval, Callback callback, const AppRuntimeEnvironment& environment);

    // Stops the watcher and waits for a delivery in progress to end; nothing is delivered after.
    ~FolderWatcher();

    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches the folders (and their subfolders) in place of whatever was watched before, from
    // now on. An empty list leaves the watcher stopped; folders that do not exist are skipped, and
    // a stream the system refuses leaves it silently stopped. Returns at once: the walk of the
    // folders runs on the stream's thread.
    void start(const std::vector<std::string>& paths);

    // Stops watching and drops everything gathered and not yet delivered; safe to call when
    // already stopped. A delivery already running is not waited for.
    void stop();

    // Gathers one batch of changed paths (from the change stream) and restarts the quiet period:
    // the next delivery comes `debounceInterval` after the last batch. An empty batch does
    // nothing. Any thread may call it.
    void receive(const std::vector<std::string>& paths);

private:
    void stopStream();
    void deliverWhenQuiet();

    const std::chrono::steady_clock::duration debounceInterval_;
    const Callback callback_;
    const FolderChangeStream::Options streamOptions_;

    std::mutex streamMutex_;  // held by start and stop throughout
    std::unique_ptr<FolderChangeStream> stream_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::set<std::string> pendingPaths_;
    std::optional<std::chrono::steady_clock::time_point> deliveryTime_;
    bool shuttingDown_ = false;

    std::thread queue_;  // last: started once everything above exists
};

}  // namespace tolva
