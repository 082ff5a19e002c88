// The built application started where no display can be had: it says so in one line and exits 1,
// before it writes anything, instead of being ended by Qt's platform plugin (SIGABRT).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"
#include "TolvaAppTests/ApplicationHome.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;  // as waitpid gives it
    std::string standardError;
};

// Runs tolva-app for the home folder with the environment's other variables as given (no display
// unless they name one), and waits for it to end.
Finished runApplication(const fs::path& home, const std::vector<std::string>& extraVariables) {
    std::vector<std::string> variables = testing::applicationHomeVariables(home);
    variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
    std::vector<char*> environment = testing::environmentBlock(variables);
    std::string program = TOLVA_PROGRAM_PATH;
    char* arguments[] = {program.data(), nullptr};

    Finished finished;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return finished;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t read = 0;
        while ((read = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            finished.standardError.append(buffer, static_cast<std::size_t>(read));
        ::waitpid(pid, &finished.status, 0);
    }
    ::close(pipeEnds[0]);
    return finished;
}

TEST(NoDisplayTests, WithoutADisplayTheApplicationSaysSoInOneLineAndExits1) {
    struct Case {
        const char* name;
        std::vector<std::string> variables;
        std::string mentions;
    };
    const Case cases[] = {
        {"nothing set", {}, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"X11 asked for, no DISPLAY",
         {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"},
         "DISPLAY is unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory home;
        const Finished finished = runApplication(home.path(), c.variables);
        ASSERT_TRUE(WIFEXITED(finished.status))
            << "ended by signal " << WTERMSIG(finished.status) << ": " << finished.standardError;
        EXPECT_EQ(WEXITSTATUS(finished.status), 1);
        ASSERT_FALSE(finished.standardError.empty());
        EXPECT_EQ(finished.standardError.find('\n'), finished.standardError.size() - 1)
            << finished.standardError;
        EXPECT_EQ(finished.standardError.rfind("tolva-app: no display", 0), 0u) << finished.standardError;
        EXPECT_NE(finished.standardError.find(c.mentions), std::string::npos) << finished.standardError;
        EXPECT_TRUE(fs::is_empty(home.path()));  // nothing was written before the check
    }
}

}  // namespace
}  // namespace tolva
