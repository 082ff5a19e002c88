#pragma once
// The large generated library of the benchmarks (see QueryLibrary.cpp).
#include <cstddef>
#include <filesystem>
#include <vector>

namespace tolva::bench {

// The day the library's first conversation begins (2024-01-01); its conversations span the two
// years after it.
inline constexpr double kStart = 1704067200;

// A word that about one message in fifty holds.
inline constexpr const char* kSearchWord = "deploy";

// Writes the library of `conversations` conversations into the home folder `home` (its
// application-support folder), unless a marker there says it holds that library already.
void ensureQueryLibrary(const std::filesystem::path& home, std::size_t conversations);

// Where the library is and how large: --library=DIR (default bench/cache/query-library) and
// --scale=F (default 1: 100,000 conversations).
struct QueryLibraryOptions {
    std::filesystem::path home = "bench/cache/query-library";
    double scale = 1;

    std::size_t conversations() const;
};

// Takes those two flags out of the command line; the other arguments stay in `rest` in order.
QueryLibraryOptions takeQueryLibraryOptions(int argc, char** argv, std::vector<char*>& rest);

// Runs the registered benchmarks with the arguments `rest` once the library of `library` is
// written; the program's application object, if any, exists already. Returns the exit code.
int runOverQueryLibrary(const QueryLibraryOptions& library, std::vector<char*>& rest);

}  // namespace tolva::bench
