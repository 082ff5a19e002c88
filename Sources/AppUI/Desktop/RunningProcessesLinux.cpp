#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "AppUI/Desktop/RunningProcesses.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The field after the command name in /proc/<pid>/stat: the name may hold blanks and parentheses,
// so fields are counted from the last ")". Field 22 (starttime) is the 20th after it.
std::optional<std::uint64_t> startTicks(const std::string& stat) {
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 0; i < 20 && fields >> field; ++i) {
    }
    return fields ? number(field) : std::nullopt;
}

// "Uid:\treal\teffective\tsaved\tfilesystem"
bool readUserIDs(const std::string& status, RunningProcess& process) {
    auto at = status.find("\nUid:");
    if (at == std::string::npos) return false;
    std::istringstream line(status.substr(at + 5, status.find('\n', at + 1) - at - 5));
    std::uint64_t real = 0, effective = 0;
    if (!(line >> real >> effective)) return false;
    process.realUserID = static_cast<std::uint32_t>(real);
    process.effectiveUserID = static_cast<std::uint32_t>(effective);
    return true;
}

std::string linkTarget(const std::string& path) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

std::optional<Date> bootTime(const std::string& procRoot) {
    auto stat = files::readRegularFile(procRoot + "/stat");
    if (!stat) return std::nullopt;
    auto at = stat->find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    auto end = stat->find('\n', at + 1);
    auto value = number(std::string_view(*stat).substr(at + 7, end - at - 7));
    return value ? std::optional<Date>(static_cast<Date>(*value)) : std::nullopt;
}

int openProcessDescriptor(std::int32_t processIdentifier) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, processIdentifier, 0));
#else
    (void)processIdentifier;
    errno = ENOSYS;
    return -1;
#endif
}

bool sendSignal(int descriptor, int signal) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, descriptor, signal, nullptr, 0) == 0;
#else
    (void)descriptor;
    (void)signal;
    return false;
#endif
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

ProcRunningProcesses::ProcRunningProcesses(std::string procRoot) : procRoot_(std::move(procRoot)) {}

ProcRunningProcesses::~ProcRunningProcesses() {
    for (const auto& [pid, descriptor] : handles_) ::close(descriptor);
}

std::optional<RunningProcess> ProcRunningProcesses::read(std::int32_t processIdentifier) const {
    const std::string folder = procRoot_ + "/" + std::to_string(processIdentifier);
    auto status = files::readRegularFile(folder + "/status");
    auto stat = files::readRegularFile(folder + "/stat");
    if (!status || !stat) return std::nullopt;
    RunningProcess process;
    process.processIdentifier = processIdentifier;
    auto ticks = startTicks(*stat);
    if (!ticks || !readUserIDs(*status, process)) return std::nullopt;
    process.startTicks = *ticks;
    process.executablePath = linkTarget(folder + "/exe");
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (auto boot = bootTime(procRoot_); boot && ticksPerSecond > 0) {
        process.launchDate = *boot + static_cast<Date>(*ticks) / static_cast<Date>(ticksPerSecond);
    }
    return process;
}

RunningProcess ProcRunningProcesses::current() {
    auto self = read(static_cast<std::int32_t>(::getpid()));
    if (self) return *self;
    RunningProcess fallback;
    fallback.processIdentifier = static_cast<std::int32_t>(::getpid());
    fallback.realUserID = ::getuid();
    fallback.effectiveUserID = ::geteuid();
    return fallback;
}

std::vector<RunningProcess> ProcRunningProcesses::list() {
    std::vector<RunningProcess> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot_, error)) {
        auto pid = number(entry.path().filename().string());
        if (!pid || *pid > INT32_MAX) continue;
        if (auto process = read(static_cast<std::int32_t>(*pid))) processes.push_back(std::move(*process));
    }
    return processes;
}

bool ProcRunningProcesses::isSameProcess(const RunningProcess& process) const {
    auto now = read(process.processIdentifier);
    return now && now->startTicks == process.startTicks && now->realUserID == process.realUserID &&
           now->effectiveUserID == process.effectiveUserID && now->executablePath == process.executablePath;
}

int ProcRunningProcesses::handle(const RunningProcess& process) {
    if (auto known = handles_.find(process.processIdentifier); known != handles_.end()) return known->second;
    const int descriptor = openProcessDescriptor(process.processIdentifier);
    if (descriptor < 0) return -1;
    // Opened first, identified second: if the identifier still names the process described, the
    // descriptor refers to that process for as long as it is kept.
    if (!isSameProcess(process)) {
        ::close(descriptor);
        return -1;
    }
    handles_.emplace(process.processIdentifier, descriptor);
    return descriptor;
}

bool ProcRunningProcesses::requestTermination(const RunningProcess& process) {
    const int descriptor = handle(process);
    return descriptor >= 0 && sendSignal(descriptor, SIGTERM);
}

bool ProcRunningProcesses::isRunning(const RunningProcess& process) {
    const int descriptor = handle(process);
    return descriptor >= 0 && sendSignal(descriptor, 0);
}

void ProcRunningProcesses::forceTermination(const RunningProcess& process) {
    const int descriptor = handle(process);
    if (descriptor >= 0) sendSignal(descriptor, SIGKILL);
}

// Read first, identified second: what was read belongs to the process described only if the
// identifier still names it afterwards.
std::optional<std::map<std::string, std::string>> ProcRunningProcesses::environmentVariables(
    const RunningProcess& process, const std::vector<std::string>& names) {
    auto environ =
        files::readRegularFile(procRoot_ + "/" + std::to_string(process.processIdentifier) + "/environ");
    if (!environ || !isSameProcess(process)) return std::nullopt;
    std::map<std::string, std::string> variables;
    std::string_view rest(*environ);
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find('\0'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name(entry.substr(0, equals));
        if (std::find(names.begin(), names.end(), name) != names.end())
            variables.insert_or_assign(name, std::string(entry.substr(equals + 1)));
    }
    return variables;
}

bool ProcRunningProcesses::holdsOpenFile(const RunningProcess& process, const FileIdentity& file) {
    std::error_code error;
    const std::string folder = procRoot_ + "/" + std::to_string(process.processIdentifier) + "/fd";
    bool holds = false;
    // The process may close descriptors or end meanwhile: a failing step ends the walk.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (fileIdentity(entry->path()) == file) {
            holds = true;
            break;
        }
    }
    return holds && isSameProcess(process);
}

}  // namespace tolva
