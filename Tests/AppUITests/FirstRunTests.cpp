// The application's first run on a home where no tool was ever used: it writes its own folders
// and nothing else (no tool's folder, no skills folder of a tool that is absent).
#include <gtest/gtest.h>

#include <filesystem>

#include "AppUI/TolvaApplication.h"
#include "AppUIFakes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// Whether `path` is `folder`, lies inside it, or is a folder on the way to it.
bool within(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    if (!relative.empty() && *relative.begin() != "..") return true;
    const fs::path up = folder.lexically_relative(path);
    return !up.empty() && *up.begin() != "..";
}

TEST(FirstRunTests, AnEmptyHomeGainsOnlyTolvasOwnFolders) {
    testing::TemporaryDirectory home;
    const AppRuntimeEnvironment environment(home.path());
    auto tasks = std::make_shared<testing::ManualTasks>();
    auto model = TolvaApplication::makeModel(environment, tasks);
    ASSERT_FALSE(model->startupError());
    model->bootstrap();  // the built-in skill, the first sync, the watcher
    tasks->runAll();
    ASSERT_FALSE(model->library().isRefreshing());
    ASSERT_TRUE(model->library().lastRefreshCompletedInstant());

    const std::vector<fs::path> own = {environment.applicationSupportDirectory,
                                       environment.settingsFileURL.parent_path()};
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        const bool ours = std::any_of(own.begin(), own.end(),
                                      [&](const fs::path& folder) { return within(entry.path(), folder); });
        if (!ours) written.push_back(entry.path().lexically_relative(home.path()).string());
    }
    EXPECT_TRUE(written.empty()) << "written outside Tolva's folders: " << ::testing::PrintToString(written);
    // Its own copy of the built-in skill is there.
    EXPECT_TRUE(fs::exists(environment.applicationSupportDirectory / "BundledSkills/tolva/SKILL.md"));
}

}  // namespace
}  // namespace tolva
