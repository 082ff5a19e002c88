#include "AppUI/Desktop/TolvaAppDelegate.h"

#include <QWindow>
#include <set>
#include <string_view>

#include "AppUI/Desktop/AppInstanceLaunchPolicy.h"

namespace tolva {
namespace {

// The kernel marks the executable of a process whose file was replaced (an upgrade or a rebuild)
// with this suffix: such a process still runs the same program.
constexpr std::string_view kReplacedSuffix = " (deleted)";

std::string_view withoutReplacedSuffix(std::string_view path) {
    if (path.ends_with(kReplacedSuffix)) path.remove_suffix(kReplacedSuffix.size());
    return path;
}

bool isCopyOf(const RunningProcess& process, const RunningProcess& self) {
    return process.realUserID == self.realUserID && process.effectiveUserID == self.effectiveUserID &&
           !process.executablePath.empty() &&
           withoutReplacedSuffix(process.executablePath) == withoutReplacedSuffix(self.executablePath);
}

RunningApplicationSnapshot snapshot(const RunningProcess& process) {
    return {process.processIdentifier, process.launchDate};
}

}  // namespace

TolvaAppDelegate::TolvaAppDelegate(std::shared_ptr<RunningProcesses> processes, std::shared_ptr<Timer> timer,
                                   std::optional<FileIdentity> libraryMarker,
                                   std::chrono::milliseconds gracePeriod)
    : processes_(std::move(processes)),
      timer_(std::move(timer)),
      libraryMarker_(libraryMarker),
      gracePeriod_(gracePeriod) {}

std::optional<std::string> TolvaAppDelegate::displaySessionOf(const RunningProcess& process) {
    auto variables =
        processes_->environmentVariables(process, AppInstanceLaunchPolicy::displaySessionVariables());
    if (!variables) return std::nullopt;
    return AppInstanceLaunchPolicy::displaySession(*variables);
}

// A process whose files or environment cannot be read is not known to share anything.
bool TolvaAppDelegate::sharesScope(const RunningProcess& process, const std::string& session) {
    if (!processes_->holdsOpenFile(process, *libraryMarker_)) return false;
    const auto other = displaySessionOf(process);
    return other && *other == session;
}

void TolvaAppDelegate::applicationDidFinishLaunching(QWindow* window) {
    coalesceDuplicateLaunches();
    if (window) {
        window->raise();
        window->requestActivate();
    }
}

std::vector<std::int32_t> TolvaAppDelegate::coalesceDuplicateLaunches() {
    const RunningProcess self = processes_->current();
    if (self.executablePath.empty() || !libraryMarker_) return {};  // nothing to recognise copies by
    const auto session = displaySessionOf(self);
    if (!session) return {};

    std::vector<RunningProcess> copies;
    std::vector<RunningApplicationSnapshot> snapshots;
    for (auto& process : processes_->list()) {
        if (!isCopyOf(process, self)) continue;
        if (process.processIdentifier != self.processIdentifier) {
            // One launched after this copy ends it in turn.
            if (AppInstanceLaunchPolicy::compareApplicationsByLaunchOrder(snapshot(self), snapshot(process)))
                continue;
            if (!sharesScope(process, *session)) continue;
        }
        snapshots.push_back(snapshot(process));
        copies.push_back(std::move(process));
    }
    auto chosen = AppInstanceLaunchPolicy::processIdentifiersToTerminate(self.processIdentifier, snapshots);
    const std::set<std::int32_t> toEnd(chosen.begin(), chosen.end());

    std::vector<std::int32_t> asked;
    for (const auto& copy : copies) {
        if (!toEnd.contains(copy.processIdentifier)) continue;
        asked.push_back(copy.processIdentifier);
        if (!processes_->requestTermination(copy)) {
            processes_->forceTermination(copy);
            continue;
        }
        timer_->schedule(gracePeriod_, [processes = processes_, copy] {
            if (processes->isRunning(copy)) processes->forceTermination(copy);
        });
    }
    return asked;
}

}  // namespace tolva
