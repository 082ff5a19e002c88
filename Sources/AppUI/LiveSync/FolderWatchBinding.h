#pragma once
// The model's folder watching over the real watcher (inotify, with its debounce) and the
// watch-folder resolver. The only place in the window's code that names those two.
#include "AppUI/Library/ModelServices.h"

namespace tolva {

class TolvaFolderWatching final : public ModelFolderWatching {
public:
    // The watcher never reports the environment's own application-support folder (the library's
    // writes) and watches the home folder only for its own entries.
    explicit TolvaFolderWatching(AppRuntimeEnvironment environment) : environment_(std::move(environment)) {}

    std::unique_ptr<ModelFolderWatcher> makeWatcher(double debounceSeconds,
                                                    std::function<void()> changed) override;
    std::set<std::string> watchFolders(const SourceInstallation& installation,
                                       const std::optional<ImportCursor>& cursor,
                                       const AppRuntimeEnvironment& environment) override;

private:
    AppRuntimeEnvironment environment_;
};

}  // namespace tolva
