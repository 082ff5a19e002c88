// tolva-bench-measure: runs a command several times and prints its median wall time and peak
// memory, measured from outside the process (start-up included).
//
//   tolva-bench-measure [--repeat N] [--warmup N] [--output FILE] -- COMMAND [ARG ...]
//
// Prints one line "<median milliseconds> <median peak KiB>". The command's output is discarded,
// or the last run's output is kept in FILE. Peak memory is the largest resident size of the command
// or of any process it waited for (the kernel's account of the reaped child). Exits 1, naming the
// status, when a run fails: a figure from a failed run would mislead.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double millis = 0;
    long peakKiB = 0;
    int status = 0;
};

Run runOnce(char** command, const char* outputPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* target = outputPath != nullptr ? outputPath : "/dev/null";
    posix_spawn_file_actions_addopen(&actions, 1, target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int error = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "tolva-bench-measure: cannot start %s\n", command[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
    }
    auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss, status};
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1, warmup = 0;
    const char* outputPath = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) break;
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--warmup") {
            warmup = std::max(0, std::atoi(argv[++i]));
        } else if (option == "--output") {
            outputPath = argv[++i];
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(
            stderr,
            "usage: tolva-bench-measure [--repeat N] [--warmup N] [--output FILE] -- COMMAND [ARG ...]\n");
        return 2;
    }
    std::vector<double> times;
    std::vector<long> peaks;
    for (int run = 0; run < warmup + repeat; ++run) {
        Run result = runOnce(argv + i, outputPath);
        if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0) {
            std::fprintf(stderr, "tolva-bench-measure: %s failed (%s %d)\n", argv[i],
                         WIFEXITED(result.status) ? "exit status" : "signal",
                         WIFEXITED(result.status) ? WEXITSTATUS(result.status) : WTERMSIG(result.status));
            return 1;
        }
        if (run < warmup) continue;
        times.push_back(result.millis);
        peaks.push_back(result.peakKiB);
    }
    std::printf("%.3f %ld\n", median(times), median(peaks));
    return 0;
}
