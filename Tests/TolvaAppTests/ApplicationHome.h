#pragma once
// The environment tolva-app is started with by its tests: a home folder of the test's own, with its
// XDG folders inside it, and nothing else of the test runner's (no display, no session bus).
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::testing {

inline std::vector<std::string> applicationHomeVariables(const std::filesystem::path& home) {
    return {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "PATH=/usr/bin:/bin",
        "LANG=en_US.UTF-8",
    };
}

// The variables as execve takes them: pointers into `variables`, ending in a null pointer.
inline std::vector<char*> environmentBlock(std::vector<std::string>& variables) {
    std::vector<char*> block;
    for (std::string& variable : variables) block.push_back(variable.data());
    block.push_back(nullptr);
    return block;
}

}  // namespace tolva::testing
