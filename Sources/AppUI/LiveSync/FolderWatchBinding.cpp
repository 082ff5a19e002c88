/*
 * Adapts the model's folder-watching interface to a FolderWatcher and to WatcherPathResolver.
 * makeWatcher wraps a FolderWatcher in WatcherBinding, built with the environment stored at
 * construction; watchFolders passes its own arguments straight to the resolver.
 */
#include "AppUI/LiveSync/FolderWatchBinding.h"

#include "AppUI/LiveSync/FolderWatcher.h"
#include "SourceAdapters/WatcherPathResolver.h"

namespace tolva {
namespace {

class WatcherBinding final : public ModelFolderWatcher {
public:
    // The watcher's batch of changed paths is dropped, so `changed` learns only that something
    // changed, not what.
    WatcherBinding(double debounceSeconds, std::function<void()> changed,
                   const AppRuntimeEnvironment& environment)
        : watcher_(
              debounceSeconds, [changed = std::move(changed)](std::vector<std::string>) { changed(); },
              environment) {}

    void start(const std::vector<std::string>& paths) override { watcher_.start(paths); }
    void stop() override { watcher_.stop(); }

private:
    FolderWatcher watcher_;
};

}  // namespace

std::unique_ptr<ModelFolderWatcher> TolvaFolderWatching::makeWatcher(double debounceSeconds,
                                                                     std::function<void()> changed) {
    // The stored environment decides which folders the stream watches shallowly and which it
    // ignores.
    return std::make_unique<WatcherBinding>(debounceSeconds, std::move(changed), environment_);
}

std::set<std::string> TolvaFolderWatching::watchFolders(const SourceInstallation& installation,
                                                        const std::optional<ImportCursor>& cursor,
                                                        const AppRuntimeEnvironment& environment) {
    return WatcherPathResolver::paths(installation, cursor, environment);
}

}  // namespace tolva
