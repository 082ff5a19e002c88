#pragma once
// What the application does once launching has finished: it makes itself the only running copy
// and brings its window to the front.
//
// The other copies are the processes of the same user running the same executable (never another
// user's, never a process that merely has the same name) that serve the same library (they hold
// the same LibraryInstanceMarker) in the same display session (AppInstanceLaunchPolicy): a copy
// started for another home folder, without a display, or on another display, ends nothing. Each is
// asked to quit with SIGTERM, which Tolva turns into a clean quit; one that is still running after
// a grace period, or that could not be asked, is killed. Copies launched after this one are left
// alone: their own launch ends this copy, so two copies started at once do not end each other.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppUI/Desktop/RunningProcesses.h"
#include "AppUI/LiveSync/Timer.h"

class QWindow;

namespace tolva {

class TolvaAppDelegate {
public:
    static constexpr std::chrono::milliseconds kTerminationGracePeriod{3000};

    // `libraryMarker`: the marker this copy holds; without one no copy is ended.
    TolvaAppDelegate(std::shared_ptr<RunningProcesses> processes, std::shared_ptr<Timer> timer,
                     std::optional<FileIdentity> libraryMarker,
                     std::chrono::milliseconds gracePeriod = kTerminationGracePeriod);

    // Ends the other copies, then raises and activates `window` (when given).
    void applicationDidFinishLaunching(QWindow* window);

    // Asks every other copy to quit and schedules the forced end of those that refuse; returns the
    // process identifiers asked, in the order asked (the system's listing order). Waits for nothing.
    std::vector<std::int32_t> coalesceDuplicateLaunches();

private:
    // Serves the same library in the same display session as this copy (`session`)?
    bool sharesScope(const RunningProcess& process, const std::string& session);
    std::optional<std::string> displaySessionOf(const RunningProcess& process);

    std::shared_ptr<RunningProcesses> processes_;
    std::shared_ptr<Timer> timer_;
    std::optional<FileIdentity> libraryMarker_;
    std::chrono::milliseconds gracePeriod_;
};

}  // namespace tolva
