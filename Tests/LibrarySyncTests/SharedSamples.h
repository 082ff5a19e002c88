#pragma once
// The shared folder of real files other tools wrote, which lies beside the source tree (one level
// further up for a worktree) on a developer's machine and is absent in CI.
#include <filesystem>
#include <optional>

namespace tolva::testing {

inline std::optional<std::filesystem::path> samplesFolder() {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(TOLVA_FIXTURES_DIR).parent_path().parent_path();
    for (const fs::path& candidate :
         {source / ".." / "shared" / "samples", source / ".." / ".." / "shared" / "samples"}) {
        if (fs::is_directory(candidate / "claude-code")) return fs::canonical(candidate);
    }
    return std::nullopt;
}

}  // namespace tolva::testing
