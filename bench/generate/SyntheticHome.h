#pragma once
// A synthetic home folder holding the stores of every source tool that Tolva reads, at chosen
// sizes, for benchmarks and for tests that need realistic input. Deterministic: the same options
// give the same files, contents and modification times (paths inside the stores name the home's
// absolute path, so a home made elsewhere differs only there).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "StoreContext.h"

namespace tolva::bench {

struct SyntheticHomeOptions {
    std::filesystem::path home;
    std::uint64_t seed = 1;
    // Megabytes (1,000,000 bytes) per source, by the names of `sourceNames()`; a missing or zero
    // entry writes nothing for that source.
    std::map<std::string, double> megabytes;
    int projects = 40;
    unsigned workers = 1;
};

struct SyntheticHomeReport {
    std::vector<StoreReport> stores;  // in the order of sourceNames()
    std::vector<SyntheticProject> projects;
};

// "claude", "codex", "gemini", "copilot", "aider", "opencode", "goose", "conductor".
std::vector<std::string> sourceNames();

// Writes the home (creating its folder; files already there are overwritten or left alone, so
// give an empty or missing folder). Throws std::runtime_error when a file can't be written.
SyntheticHomeReport generateSyntheticHome(const SyntheticHomeOptions& options);

// The report as shell assignments (NAME=value, values single-quoted), for the benchmark script.
std::string manifestText(const SyntheticHomeReport& report);

}  // namespace tolva::bench
