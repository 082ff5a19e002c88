// The `tolva` command: hands its words to the command-line front over the user's own library and
// prints what the front returns. Before that it only tunes how memory is handed out: by the C
// library, and by SQLite, whose memory statistics would make the query engine's parallel reads
// wait for each other.
#include <cstdio>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "Platform/SQLiteConnection.h"
#include "TolvaCommand/Internal/TolvaCLI.h"

namespace {

// The command runs once and exits, and a sync allocates and frees buffers of megabytes one after
// the other (cursor payloads, files, the database's records). Each page the system hands out costs
// a fault when first touched, which is dear on virtual machines: freed memory is kept for reuse
// instead of going back to the system, and large buffers come from that same reused memory.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest the C library allows
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();
    tolva::SQLiteConnection::turnOffMemoryStatistics();
    tolva::SQLiteConnection::returnLargeFreedBlocks();
    const tolva::AppRuntimeEnvironment environment = tolva::AppRuntimeEnvironment::current();
    const tolva::TolvaCLI cli(environment, environment.standardUserDefaults());
    const tolva::TolvaCLIExecution execution = cli.run(std::vector<std::string>(argv + 1, argv + argc));
    std::fwrite(execution.output.data(), 1, execution.output.size(), stdout);
    return std::fflush(stdout) == 0 ? execution.exitCode : 1;
}
