#pragma once
// The built `tolva` executable run as a process of its own with a given HOME, no XDG base folders
// of its own, and the rest of the test's environment, the way an agent calls it: its standard output is
// collected, and it can be waited for or killed.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tolva::testing {

struct CommandRun {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string output;
};

class TolvaProcess {
public:
    TolvaProcess(const std::string& home, const std::vector<std::string>& words);
    // Kills it when it is still running.
    ~TolvaProcess();
    TolvaProcess(const TolvaProcess&) = delete;
    TolvaProcess& operator=(const TolvaProcess&) = delete;

    // Reads its whole output and waits for it to end.
    CommandRun finish();
    // Ends it with SIGKILL, as a crash or a power cut would, and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// Runs the command to its end.
CommandRun runCommand(const std::string& home, const std::vector<std::string>& words);

}  // namespace tolva::testing
