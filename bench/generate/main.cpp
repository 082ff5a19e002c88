// tolva-bench-generate: writes a synthetic home folder with every source tool's store.
//
//   tolva-bench-generate --out DIR [--seed N] [--projects N] [--workers N] [--manifest FILE]
//                        [--claude-mb MB] [--codex-mb MB] [--gemini-mb MB] [--copilot-mb MB]
//                        [--aider-mb MB] [--opencode-mb MB] [--goose-mb MB] [--conductor-mb MB]
//
// Sizes are megabytes (1,000,000 bytes) and may be fractions; a source left out is not written.
// The manifest (default DIR/../manifest.env) lists sizes, counts and sample ids as shell assignments.
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "SyntheticHome.h"

namespace {

// Accepts fractions such as "0.5" for the megabyte options, but only when the whole text is a
// number and it is not negative.
double parseNumber(std::string_view option, std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument("invalid value for " + std::string(option) + ": " + std::string(text));
    }
    return value;
}

tolva::bench::SyntheticHomeOptions parseOptions(int argc, char** argv, std::string& manifestPath) {
    tolva::bench::SyntheticHomeOptions options;
    // hardware_concurrency may report 0, so there is always at least one worker.
    options.workers = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Every option takes a value, so each loop turn consumes two arguments; an option given
        // last without its value is an error.
        if (i + 1 >= argc) throw std::invalid_argument("missing value for " + std::string(option));
        std::string_view value = argv[++i];
        if (option == "--out") {
            options.home = std::string(value);
        } else if (option == "--manifest") {
            manifestPath = value;
        } else if (option == "--seed") {
            options.seed = static_cast<std::uint64_t>(parseNumber(option, value));
        } else if (option == "--projects") {
            options.projects = static_cast<int>(parseNumber(option, value));
        } else if (option == "--workers") {
            options.workers = static_cast<unsigned>(parseNumber(option, value));
        } else if (option.starts_with("--") && option.ends_with("-mb")) {
            // Strips "--" and "-mb" to get the source name; "--claude-mb" is 11 characters, so
            // substr(2, 6) gives "claude". Only names that sourceNames lists are accepted.
            std::string name(option.substr(2, option.size() - 5));
            bool known = false;
            for (const auto& source : tolva::bench::sourceNames()) known = known || source == name;
            if (!known) throw std::invalid_argument("unknown source in " + std::string(option));
            // A source missing from this map is not written at all.
            options.megabytes[name] = parseNumber(option, value);
        } else {
            throw std::invalid_argument("unknown option " + std::string(option));
        }
    }
    if (options.home.empty()) throw std::invalid_argument("--out DIR is required");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string manifestPath;
        auto options = parseOptions(argc, argv, manifestPath);
        // The manifest goes beside DIR by default: "--out /tmp/x/home" gives
        // "/tmp/x/manifest.env". With a trailing slash the parent path is DIR itself, so the
        // manifest lands inside it.
        if (manifestPath.empty())
            manifestPath = (std::filesystem::absolute(options.home).parent_path() / "manifest.env").string();
        auto report = tolva::bench::generateSyntheticHome(options);
        std::ofstream manifest(manifestPath, std::ios::binary);
        manifest << tolva::bench::manifestText(report);
        // Checked after writing, so this catches both a file that could not be opened and a write
        // that failed.
        if (!manifest) throw std::runtime_error("cannot write " + manifestPath);
        for (const auto& store : report.stores) {
            // Sources that were left out produce no files and are skipped in the summary.
            if (store.files == 0) continue;
            std::printf("%-10s %9.1f MB %7llu files %7llu conversations\n", store.source.c_str(),
                        static_cast<double>(store.bytes) / 1e6, static_cast<unsigned long long>(store.files),
                        static_cast<unsigned long long>(store.conversations));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tolva-bench-generate: %s\n", error.what());
        return 1;
    }
}
