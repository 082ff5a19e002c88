#pragma once
// The running processes of the machine, as far as this user may see them, and the two ways of
// ending one. Behind an interface so that the choice of which copies to end is tested over a fake
// process list; the real one reads /proc.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Date.h"

namespace tolva {

struct RunningProcess {
    std::int32_t processIdentifier = 0;
    std::uint32_t realUserID = 0;
    std::uint32_t effectiveUserID = 0;
    // The resolved executable; empty when it cannot be read (another user's process). The kernel
    // appends " (deleted)" when the file was replaced or removed since the process started.
    std::string executablePath;
    // Clock ticks from boot to the start of the process: with the identifier, it tells this process
    // apart from a later one that reuses the identifier.
    std::uint64_t startTicks = 0;
    std::optional<Date> launchDate;

    bool operator==(const RunningProcess&) const = default;
};

// One file, whatever path names it: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (links followed), or absent when it cannot be read.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

class RunningProcesses {
public:
    virtual ~RunningProcesses() = default;

    // This process.
    virtual RunningProcess current() = 0;
    // Every process that can be read, in the system's listing order.
    virtual std::vector<RunningProcess> list() = 0;
    // Asks the process to quit (SIGTERM). False when the request was not delivered, also when the
    // identifier now names another process (the process is identified again first).
    virtual bool requestTermination(const RunningProcess& process) = 0;
    // Is that same process still running?
    virtual bool isRunning(const RunningProcess& process) = 0;
    // Ends that same process at once (SIGKILL); nothing happens when it is gone.
    virtual void forceTermination(const RunningProcess& process) = 0;
    // The named variables of that same process's environment as it was started (an unset one is
    // left out; nothing else is read); absent when the environment cannot be read.
    virtual std::optional<std::map<std::string, std::string>> environmentVariables(
        const RunningProcess& process, const std::vector<std::string>& names) = 0;
    // Whether that same process holds the file open.
    virtual bool holdsOpenFile(const RunningProcess& process, const FileIdentity& file) = 0;
};

// The processes of /proc. Signals go through a process file descriptor opened after the process
// was identified again, so a process that exited meanwhile and whose identifier was reused is
// never signalled.
class ProcRunningProcesses final : public RunningProcesses {
public:
    explicit ProcRunningProcesses(std::string procRoot = "/proc");
    ~ProcRunningProcesses() override;

    RunningProcess current() override;
    std::vector<RunningProcess> list() override;
    bool requestTermination(const RunningProcess& process) override;
    bool isRunning(const RunningProcess& process) override;
    void forceTermination(const RunningProcess& process) override;
    std::optional<std::map<std::string, std::string>> environmentVariables(
        const RunningProcess& process, const std::vector<std::string>& names) override;
    bool holdsOpenFile(const RunningProcess& process, const FileIdentity& file) override;

    // The process with this identifier, or absent when it cannot be read.
    std::optional<RunningProcess> read(std::int32_t processIdentifier) const;

private:
    // A descriptor of the very process described, or -1.
    int handle(const RunningProcess& process);
    // Is the identifier still the process described (not a later one that reuses it)?
    bool isSameProcess(const RunningProcess& process) const;

    std::string procRoot_;
    std::map<std::int32_t, int> handles_;
};

}  // namespace tolva
