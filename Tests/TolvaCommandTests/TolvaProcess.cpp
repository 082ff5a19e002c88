#include "TolvaCommandTests/TolvaProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

extern char** environ;

namespace tolva::testing {
namespace {

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

TolvaProcess::TolvaProcess(const std::string& home, const std::vector<std::string>& words) {
    // The home is the whole world: the base folders follow it, whatever the test's own are.
    std::vector<std::string> environment{"HOME=" + home};
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable = *entry;
        if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_CONFIG_HOME=") &&
            !variable.starts_with("XDG_DATA_HOME="))
            environment.emplace_back(variable);
    }
    std::vector<std::string> arguments{TOLVA_PROGRAM_PATH};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv = pointersTo(arguments), envp = pointersTo(environment);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
}

TolvaProcess::~TolvaProcess() {
    if (pid_ > 0) kill();
    if (output_ >= 0) close(output_);
}

CommandRun TolvaProcess::finish() {
    CommandRun run;
    char buffer[4096];
    ssize_t count;
    while (output_ >= 0 && (count = read(output_, buffer, sizeof buffer)) > 0)
        run.output.append(buffer, count);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    pid_ = -1;
    return run;
}

void TolvaProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

CommandRun runCommand(const std::string& home, const std::vector<std::string>& words) {
    return TolvaProcess(home, words).finish();
}

}  // namespace tolva::testing
