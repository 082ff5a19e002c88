// The `tolva` command: hands its words to the command-line front over the user's own library and
// prints what the front returns. Nothing else happens at start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "LibraryServices/TolvaCLI.h"

int main(int argc, char** argv) {
    const tolva::AppRuntimeEnvironment environment = tolva::AppRuntimeEnvironment::current();
    const tolva::TolvaCLI cli(environment, environment.standardUserDefaults());
    const tolva::TolvaCLIExecution execution = cli.run(std::vector<std::string>(argv + 1, argv + argc));
    std::fwrite(execution.output.data(), 1, execution.output.size(), stdout);
    return std::fflush(stdout) == 0 ? execution.exitCode : 1;
}
