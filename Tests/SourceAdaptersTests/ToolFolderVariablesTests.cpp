// Claude Code and Codex move their data folders with variables of their own ($CLAUDE_CONFIG_DIR,
// $CODEX_HOME), which the runtime environment carries: their sources look there, the watcher
// follows, and a folder override in the settings still comes first.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/PathText.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"
#include "SourceAdapters/Codex/CodexAdapter.h"
#include "SourceAdapters/WatcherPathResolver.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// One row per adapter. The member pointer picks which environment variable the row sets, so one
// loop covers both tools.
struct MovedFolderCase {
    const ConversationSourceAdapter& adapter;
    std::optional<fs::path> AppRuntimeEnvironment::*variable;
    std::string defaultFolder;  // under the home folder
    // An empty name means the watcher watches the moved folder itself.
    std::string watchedBelow;   // a folder of the store the watcher watches
};

TEST(ToolFolderVariablesTest, AMovedFolderIsTheSourcesFolder) {
    const ClaudeCodeAdapter claudeCode;
    const CodexAdapter codex;
    const std::vector<MovedFolderCase> cases = {
        {claudeCode, &AppRuntimeEnvironment::claudeConfigDirectory, ".claude", "projects"},
        {codex, &AppRuntimeEnvironment::codexHomeDirectory, ".codex", ""},
    };
    // Each case gets its own temporary home, so folders and settings don't leak from one case to
    // the next.
    for (const MovedFolderCase& c : cases) {
        const SourceKind kind = c.adapter.kind();
        testing::AdapterHome home;
        fs::create_directories(home.path(c.defaultFolder));
        // The moved folder drops the default folder's leading dot. For example, `.claude` moves to
        // `moved/claude` under home.
        const fs::path moved = home.path("moved/" + c.defaultFolder.substr(1));
        fs::create_directories(moved / c.watchedBelow);
        home.environment.*c.variable = moved;

        const auto found = c.adapter.discoverInstallations(home.settings, home.environment);
        ASSERT_EQ(found.size(), 1u) << rawValue(kind);
        EXPECT_EQ(found[0].rootPath, moved.string()) << rawValue(kind);
        // Only the moved folder is searched, not the default one.
        EXPECT_EQ(c.adapter.searchedLocations(home.settings, home.environment), std::vector<fs::path>{moved});
        // With an empty `watchedBelow`, the joined path ends in a separator, so trailing slashes
        // are removed before the comparison.
        const std::string watched = paths::removingTrailingSlashes((moved / c.watchedBelow).string());
        EXPECT_TRUE(WatcherPathResolver::paths(found[0], std::nullopt, home.environment).contains(watched))
            << rawValue(kind);

        // Settings overrides are keyed by the source kind's raw value.
        home.settings.customRoots[std::string(rawValue(kind))] = "~/" + c.defaultFolder;
        const auto overridden = c.adapter.discoverInstallations(home.settings, home.environment);
        ASSERT_EQ(overridden.size(), 1u);
        EXPECT_EQ(overridden[0].rootPath, home.path(c.defaultFolder).string()) << "the override comes first";

        home.settings.customRoots.clear();
        // With the moved folder deleted, discovery finds nothing, even though the default folder
        // still exists.
        fs::remove_all(moved);
        EXPECT_TRUE(c.adapter.discoverInstallations(home.settings, home.environment).empty())
            << rawValue(kind) << ": a moved folder that is gone is not replaced by the default";
        (home.environment.*c.variable).reset();
        EXPECT_EQ(c.adapter.discoverInstallations(home.settings, home.environment).at(0).rootPath,
                  home.path(c.defaultFolder).string());
    }
}

}  // namespace
}  // namespace tolva
