/*
 * Tests the executable lookup. absoluteExecutablePath takes a name, a colon-separated search path
 * and a working folder, and returns an absolute path or nothing. processSearchPath reads PATH, or
 * falls back to a system default when it is unset.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Internal/ExecutableSearch.h"
#include "TestSupport/FakeTool.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace tolva {
namespace {

using testing::TemporaryDirectory;

TEST(ExecutableSearchTests, FindsABareNameOnlyInAbsoluteFoldersOfTheSearchPath) {
    TemporaryDirectory folder;
    const std::string root = folder.string();
    // A tool in the working folder and in a relative folder, which the search must pass over.
    testing::writeFakeTool(folder, "tool", "true");
    testing::writeFakeTool(folder, "rel/tool", "true");
    folder.write("plain/tool", "not executable");
    std::filesystem::create_directories(folder.path() / "dir/tool");
    const std::string real = testing::writeFakeTool(folder, "bin/tool", "true");
    const std::string second = testing::writeFakeTool(folder, "later/tool", "true");

    struct Case {
        std::string searchPath;
        std::optional<std::string> expected;
    };
    // Empty, '.' and relative entries are skipped even though a tool sits there, and so are a
    // non-executable file and a folder named tool. The first absolute match wins. An entry with a
    // trailing slash still gives the plain joined path.
    const Case cases[] = {
        {":" + root + "/bin", real},
        {"::.:rel:" + root + "/bin:", real},
        {root + "/plain:" + root + "/dir:" + root + "/bin", real},
        {root + "/bin:" + root + "/later", real},
        {root + "/missing:" + root + "/later/", second},
        {"", std::nullopt},
        {":", std::nullopt},
        {".:rel:./rel", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(absoluteExecutablePath("tool", c.searchPath, root), c.expected) << c.searchPath;
    }
}

TEST(ExecutableSearchTests, TakesAPathAsItIsOrFromTheWorkingFolder) {
    // A name holding a slash is not searched. An absolute one is returned as is, and a relative
    // one is appended to the working folder without normalising. ~ is not expanded.
    EXPECT_EQ(absoluteExecutablePath("/opt/tools/codex", "/usr/bin", "/home/me"), "/opt/tools/codex");
    EXPECT_EQ(absoluteExecutablePath("bin/codex", "/usr/bin", "/home/me"), "/home/me/bin/codex");
    EXPECT_EQ(absoluteExecutablePath("./codex", "/usr/bin", "/"), "/./codex");
    EXPECT_EQ(absoluteExecutablePath("~/codex", "/usr/bin", "/home/me"), "/home/me/~/codex");
    EXPECT_EQ(absoluteExecutablePath("", "/usr/bin", "/home/me"), std::nullopt);
}

TEST(ExecutableSearchTests, UsesTheSystemDefaultWhenPATHIsUnset) {
    testing::ScopedEnvironmentVariable unset("PATH", std::nullopt);
    const std::string searchPath = processSearchPath();
    EXPECT_NE(searchPath.find("/bin"), std::string::npos) << searchPath;
    EXPECT_EQ(searchPath.find('\0'), std::string::npos);
    // This is set inside the unset scope, and the destructors restore PATH in reverse order.
    testing::ScopedEnvironmentVariable set("PATH", "/x:/y");
    EXPECT_EQ(processSearchPath(), "/x:/y");
}

}  // namespace
}  // namespace tolva
