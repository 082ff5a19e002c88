// The runner over posix_spawn, pipes and a process descriptor (Linux).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "Platform/Internal/ExecutableSearch.h"
#include "Platform/ProcessRunner.h"

extern char** environ;

namespace tolva {
namespace {

constexpr const char* kEnvironmentProgram = "/usr/bin/env";
// Without a process descriptor (a kernel older than 5.3) the end of the child is looked for this
// often instead of being waited for.
constexpr int kReapPollMilliseconds = 50;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

// Both ends close on exec, so no other child (of this run or another) inherits them; the child
// gets the write end through dup2, which clears the flag on the copy. Only our read end is
// non-blocking: the tool's writes block as usual when the pipe is full.
Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
    int flags = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    return pipe;
}

std::string launchErrorText(const std::string& executable, const std::optional<std::string>& directory,
                            const std::string& reason) {
    std::string text = "Couldn't launch \"" + executable + "\"";
    if (directory) text += " in \"" + *directory + "\"";
    return text + ": " + reason;
}

// glibc 2.36 declares pidfd_open without C linkage in C++ (fixed in 2.37): call the kernel directly.
int openProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// What the run's thread and the consumer's cancel share.
struct ChildProcess {
    pid_t pid = -1;
    FileDescriptor pidfd;
    std::mutex mutex;
    bool reaped = false;  // guarded by mutex: a pid is only signalled while it cannot be reused

    void terminate() {
        std::lock_guard lock(mutex);
        if (!reaped) ::kill(pid, SIGTERM);
    }

    // The termination status once the child has ended and been reaped; absent while it runs.
    std::optional<std::int32_t> tryReap() {
        std::lock_guard lock(mutex);
        int status = 0;
        pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == 0 || (result < 0 && errno == EINTR)) return std::nullopt;
        reaped = true;
        // -1: another part of the program reaped the child first (SIGCHLD ignored); its status is lost.
        if (result < 0) return -1;
        if (WIFSIGNALED(status)) return WTERMSIG(status);
        return WEXITSTATUS(status);
    }
};

// One pipe of the run, read by the run's thread alone.
struct OutputReader {
    FileDescriptor fd;
    OutputLineSplitter lines;
    ProcessOutputEvent (*event)(std::string);

    void hand(std::string_view bytes, ProcessOutputStream::Events& events) {
        // After a cancel the lines go nowhere; reading goes on so the tool never blocks on a full pipe.
        if (events.isFinished()) return;
        for (std::string& line : lines.append(bytes)) events.send(event(std::move(line)));
    }

    // Reads what one read gives; closes the pipe at its end of file.
    void readAvailable(ProcessOutputStream::Events& events) {
        char buffer[65536];
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count > 0) {
            hand(std::string_view(buffer, static_cast<std::size_t>(count)), events);
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            fd.reset();  // end of file, or a pipe that failed
        }
    }

    // What the child wrote before it ended is in the pipe now: read exactly that much, so that a
    // grandchild holding the pipe open (or still writing) cannot hold the run up.
    void drain(ProcessOutputStream::Events& events) {
        int available = 0;
        if (!fd.isOpen() || ::ioctl(fd.get(), FIONREAD, &available) != 0) return;
        auto left = static_cast<std::size_t>(std::max(available, 0));
        char buffer[65536];
        while (left > 0) {
            ssize_t count = ::read(fd.get(), buffer, std::min(left, sizeof buffer));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            hand(std::string_view(buffer, static_cast<std::size_t>(count)), events);
            left -= static_cast<std::size_t>(count);
        }
    }

    void flush(ProcessOutputStream::Events& events) {
        if (auto line = lines.finish()) events.send(event(std::move(*line)));
    }
};

// The run's thread: reads both pipes as they become readable until the child has ended, drains
// them, then hands over the last lines, `terminated` and the end of the stream.
void runUntilReaped(ChildProcess& child, std::array<OutputReader, 2>& readers,
                    ProcessOutputStream::Events& events) {
    std::optional<std::int32_t> status;
    while (!status) {
        pollfd fds[3];
        OutputReader* polled[2] = {nullptr, nullptr};
        nfds_t count = 0;
        for (OutputReader& reader : readers) {
            if (!reader.fd.isOpen()) continue;
            polled[count] = &reader;
            fds[count++] = {reader.fd.get(), POLLIN, 0};
        }
        const nfds_t pidfdIndex = count;
        if (child.pidfd.isOpen()) fds[count++] = {child.pidfd.get(), POLLIN, 0};
        int ready = ::poll(fds, count, child.pidfd.isOpen() ? -1 : kReapPollMilliseconds);
        if (ready < 0) continue;  // EINTR, or a transient shortage: try again
        for (nfds_t i = 0; i < pidfdIndex; ++i) {
            if (fds[i].revents) polled[i]->readAvailable(events);
        }
        if (!child.pidfd.isOpen() || fds[pidfdIndex].revents) status = child.tryReap();
    }
    for (OutputReader& reader : readers) reader.drain(events);
    for (OutputReader& reader : readers) reader.flush(events);
    events.send(ProcessOutputEvent::terminated(*status));
    events.finish();
}

std::vector<char*> argumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the child with standard output and standard error on the pipes' write ends. Returns the
// errno value of a failed launch, 0 on success.
int spawnChild(pid_t& pid, std::vector<std::string> arguments, const std::optional<std::string>& directory,
               const Pipe& out, const Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd.get(), STDERR_FILENO);
    if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());

    // The application's threads may block or catch signals; the tool starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv = argumentVector(arguments);
    int result = ::posix_spawn(&pid, kEnvironmentProgram, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

std::unique_ptr<ProcessOutputStream> failedStream(std::shared_ptr<ProcessOutputStream::Events> events,
                                                  std::string description) {
    events->fail(std::make_exception_ptr(ProcessLaunchError(description)));
    return std::make_unique<ProcessOutputStream>(std::move(events));
}

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A program receives its arguments as C strings: a NUL would silently cut one short.
bool anyHoldsNul(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::optional<std::string>& directory) {
    return holdsNul(executable) || (directory && holdsNul(*directory)) ||
           std::any_of(arguments.begin(), arguments.end(), holdsNul);
}

std::string currentWorkingFolder() {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    return error ? "/" : folder;
}

}  // namespace

std::unique_ptr<ProcessOutputStream> ProcessCommandRunner::stream(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::optional<std::string>& currentDirectory) const {
    auto events = std::make_shared<ProcessOutputStream::Events>();
    if (anyHoldsNul(executable, arguments, currentDirectory)) {
        return failedStream(events,
                            launchErrorText(executable, currentDirectory,
                                            "an argument holds a NUL character, which would cut it short"));
    }
    // Found before the child changes folder, so a relative path or a relative PATH element never
    // names a file of the folder the tool is started in.
    std::optional<std::string> program =
        absoluteExecutablePath(executable, processSearchPath(), currentWorkingFolder());
    if (!program) {
        return failedStream(events, launchErrorText(executable, currentDirectory,
                                                    "no such program in the absolute folders of PATH"));
    }
    Pipe out, err;
    try {
        out = makePipe();
        err = makePipe();
    } catch (const std::system_error& error) {
        return failedStream(events, launchErrorText(executable, currentDirectory, error.code().message()));
    }

    // "--" ends env's options: an executable that starts with "-" is run, not parsed.
    std::vector<std::string> argv = {kEnvironmentProgram, "--", *program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = std::make_shared<ChildProcess>();
    if (int error = spawnChild(child->pid, std::move(argv), currentDirectory, out, err)) {
        return failedStream(
            events, launchErrorText(executable, currentDirectory, std::generic_category().message(error)));
    }
    out.writeEnd.reset();
    err.writeEnd.reset();
    child->pidfd.reset(openProcessDescriptor(child->pid));

    std::array<OutputReader, 2> readers = {
        OutputReader{std::move(out.readEnd), {}, &ProcessOutputEvent::stdOut},
        OutputReader{std::move(err.readEnd), {}, &ProcessOutputEvent::stdErr}};
    try {
        std::thread([child, events, readers = std::move(readers)]() mutable {
            runUntilReaped(*child, readers, *events);
        }).detach();
    } catch (const std::system_error& error) {
        // No thread to read the pipes: the tool must not run unread.
        ::kill(child->pid, SIGKILL);
        ::waitpid(child->pid, nullptr, 0);
        return failedStream(events, launchErrorText(executable, currentDirectory, error.code().message()));
    }
    return std::make_unique<ProcessOutputStream>(events, [child] { child->terminate(); });
}

}  // namespace tolva
