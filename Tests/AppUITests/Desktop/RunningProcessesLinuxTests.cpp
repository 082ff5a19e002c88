#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <thread>

#include "AppUI/Desktop/RunningProcesses.h"
#include "Platform/Date.h"

namespace tolva {
namespace {

// A child of this test: the same executable, the same user. It only ever signals its own child.
class ChildProcess {
public:
    explicit ChildProcess(bool ignoresTermination) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (ignoresTermination) ::signal(SIGTERM, SIG_IGN);
            [[maybe_unused]] auto written = ::write(ready[1], "r", 1);
            for (;;) ::pause();
        }
        char byte;
        [[maybe_unused]] auto read = ::read(ready[0], &byte, 1);  // its signal handling is in place
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ChildProcess() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    std::int32_t pid() const { return pid_; }
    // The signal that ended it.
    int reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    bool hasExited() const { return ::waitpid(pid_, nullptr, WNOHANG) != 0; }

private:
    pid_t pid_;
    bool reaped_ = false;
};

TEST(RunningProcessesLinuxTests, DescribesProcessesFromProc) {
    ProcRunningProcesses processes;
    ChildProcess child(false);
    RunningProcess self = processes.current();
    EXPECT_EQ(self.processIdentifier, ::getpid());
    EXPECT_EQ(self.realUserID, ::getuid());
    EXPECT_EQ(self.effectiveUserID, ::geteuid());
    EXPECT_FALSE(self.executablePath.empty());
    ASSERT_TRUE(self.launchDate.has_value());
    EXPECT_NEAR(*self.launchDate, currentDate(), 600);

    auto all = processes.list();
    auto found = std::find_if(all.begin(), all.end(),
                              [&](const auto& p) { return p.processIdentifier == child.pid(); });
    ASSERT_NE(found, all.end());
    EXPECT_EQ(found->executablePath, self.executablePath);
    EXPECT_EQ(found->realUserID, self.realUserID);
    EXPECT_GE(found->startTicks, self.startTicks);
    EXPECT_FALSE(processes.read(-5).has_value());
}

TEST(RunningProcessesLinuxTests, AsksPolitelyThenForces) {
    ProcRunningProcesses processes;
    ChildProcess polite(false), stubborn(true);
    auto politeProcess = processes.read(polite.pid()), stubbornProcess = processes.read(stubborn.pid());
    ASSERT_TRUE(politeProcess && stubbornProcess);

    EXPECT_TRUE(processes.requestTermination(*politeProcess));
    EXPECT_EQ(polite.reap(), SIGTERM);

    EXPECT_TRUE(processes.requestTermination(*stubbornProcess));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(processes.isRunning(*stubbornProcess));
    processes.forceTermination(*stubbornProcess);
    EXPECT_EQ(stubborn.reap(), SIGKILL);
}

// A description that no longer fits the process under that identifier (as when the identifier was
// reused by another program) is never signalled.
TEST(RunningProcessesLinuxTests, NeverSignalsAProcessThatIsNotTheOneDescribed) {
    ProcRunningProcesses processes;
    ChildProcess child(false);
    auto described = processes.read(child.pid());
    ASSERT_TRUE(described);
    RunningProcess stale = *described;
    stale.startTicks += 1;
    EXPECT_FALSE(processes.requestTermination(stale));
    EXPECT_FALSE(processes.isRunning(stale));
    processes.forceTermination(stale);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(child.hasExited());
}

// What decides whether another copy shares this one's library and display: its environment as it
// was started (only the variables asked for) and the files it holds open.
TEST(RunningProcessesLinuxTests, ReadsAProcesssEnvironmentAndOpenFiles) {
    ProcRunningProcesses processes;
    std::FILE* file = std::tmpfile();  // inherited by the program started below
    ASSERT_NE(file, nullptr);
    const auto heldFile = fileIdentity("/proc/self/fd/" + std::to_string(::fileno(file)));
    ASSERT_TRUE(heldFile);
    char program[] = "/bin/sleep", seconds[] = "30";
    char* arguments[] = {program, seconds, nullptr};
    char session[] = "TOLVA_TEST_SESSION=started", display[] = "DISPLAY=";
    char* environment[] = {session, display, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program, nullptr, nullptr, arguments, environment), 0);
    // The spawn returns while the kernel still sets the new program up: wait until it runs.
    std::optional<RunningProcess> described;
    for (int wait = 0; wait < 200; ++wait) {
        described = processes.read(pid);
        const auto started =
            described ? processes.environmentVariables(*described, {"TOLVA_TEST_SESSION"}) : std::nullopt;
        if (started && started->size() == 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(described);

    auto variables =
        processes.environmentVariables(*described, {"TOLVA_TEST_SESSION", "DISPLAY", "TOLVA_UNSET"});
    ASSERT_TRUE(variables);
    EXPECT_EQ(*variables,
              (std::map<std::string, std::string>{{"DISPLAY", ""}, {"TOLVA_TEST_SESSION", "started"}}));
    EXPECT_TRUE(processes.holdsOpenFile(*described, *heldFile));
    EXPECT_FALSE(processes.holdsOpenFile(*described, FileIdentity{heldFile->device, heldFile->inode + 1}));

    // Nothing is read of a process that is not the one described.
    RunningProcess stale = *described;
    stale.startTicks += 1;
    EXPECT_FALSE(processes.environmentVariables(stale, {"TOLVA_TEST_SESSION"}));
    EXPECT_FALSE(processes.holdsOpenFile(stale, *heldFile));

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(file);
}

}  // namespace
}  // namespace tolva
