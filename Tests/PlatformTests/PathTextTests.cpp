/*
 * Tests the string-based path helpers in tolva::paths: join, the component functions, tilde
 * expansion, the home-folder lookup and standardize. The tilde and home tests set HOME through
 * ScopedHome, which restores it on scope exit, so one test's environment does not leak into the
 * next. The last test writes into a TemporaryDirectory so that standardize has a real folder whose
 * existence decides whether a leading /private is dropped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Platform/PathText.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::paths {
namespace {

// One input and its expected output, shared by the string-to-string tables below.
struct Case {
    std::string input;
    std::string expected;
};

// Points $HOME somewhere else for one test and puts it back afterwards.
class ScopedHome : public testing::ScopedEnvironmentVariable {
public:
    explicit ScopedHome(const std::string& home) : ScopedEnvironmentVariable("HOME", home) {}
};

// Slashes on both sides of the seam collapse to one, and an empty or "/" component adds nothing.
// An empty base leaves the component as it is, and a trailing slash in the component is kept.
TEST(PathJoin, PutsExactlyOneSlashBetween) {
    const struct {
        const char* base;
        const char* component;
        const char* expected;
    } cases[] = {
        {"/home/me", "x", "/home/me/x"},
        {"/home/me/", "x", "/home/me/x"},
        {"/home/me", "/x", "/home/me/x"},  // std::filesystem would give "/x"
        {"/home/me//", "//x/y", "/home/me/x/y"},
        {"/home/me", "", "/home/me"},  // std::filesystem would add a "/"
        {"/home/me", "/", "/home/me"},
        {"/", "x", "/x"},
        {"", "x", "x"},
        {"a", "b/c/", "a/b/c/"},
    };
    for (const auto& [base, component, expected] : cases) {
        EXPECT_EQ(join(base, component), expected) << base << " + " << component;
    }
}

// A path made only of slashes keeps a single slash, and trailing slashes are stripped before the
// last component is taken.
TEST(PathComponents, FollowThePlatformsRules) {
    const Case trailing[] = {{"/a/b/", "/a/b"}, {"/a//", "/a"}, {"/", "/"},
                             {"///", "/"},      {"a", "a"},     {"", ""}};
    for (const auto& [input, expected] : trailing)
        EXPECT_EQ(removingTrailingSlashes(input), expected) << input;

    const Case last[] = {{"/tmp/scratch.tiff", "scratch.tiff"},
                         {"/tmp/scratch/", "scratch"},
                         {"/", "/"},
                         {"//", "/"},
                         {"scratch", "scratch"},
                         {"", ""}};
    for (const auto& [input, expected] : last) EXPECT_EQ(lastComponent(input), expected) << input;

    // Removing the last component of a top-level entry gives "/", while a bare name gives the
    // empty string. Repeated slashes before the removed name go with it, so "a//b" gives "a".
    const Case deleting[] = {
        {"/tmp/scratch.tiff", "/tmp"}, {"/tmp/lock/", "/tmp"}, {"/tmp/", "/"}, {"/tmp", "/"}, {"/", "/"},
        {"scratch.tiff", ""},          {"a//b", "a"},          {"", ""}};
    for (const auto& [input, expected] : deleting) EXPECT_EQ(deletingLastComponent(input), expected) << input;

    // Only the text after the last dot of the last component counts. A leading dot with no other
    // dot gives no extension, a trailing dot gives an empty one, and a dot in a folder name is
    // ignored.
    const Case extensions[] = {{"/tmp/scratch.tiff", "tiff"},
                               {".scratch.tiff", "tiff"},
                               {"/tmp/scratch", ""},
                               {"/tmp/", ""},
                               {"/scratch..tiff", "tiff"},
                               {"/tmp/.hidden", ""},
                               {"a.tar.gz", "gz"},
                               {"dir.d/file", ""},
                               {"file.", ""},
                               {"/a/b.json/", "json"}};
    for (const auto& [input, expected] : extensions) EXPECT_EQ(extension(input), expected) << input;
}

// Only a tilde in the first character expands. "~/" loses its slash, so the result has no trailing
// slash.
TEST(ExpandTilde, ReplacesALeadingTildeWithTheHomeFolder) {
    ScopedHome home("/home/tester");
    const Case cases[] = {
        {"~", "/home/tester"},
        {"~/", "/home/tester"},
        {"~/work/app", "/home/tester/work/app"},
        {"~root/x", "/root/x"},                                      // another user's home folder
        {"~no-such-user-for-tolva/x", "~no-such-user-for-tolva/x"},  // unknown user: unchanged
        {" ~/x", " ~/x"},
        {"/a/~/b", "/a/~/b"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(expandTilde(input), expected) << input;
}

TEST(ProcessHomeDirectory, PrefersHomeAndFallsBackToThePasswordDatabase) {
    {
        ScopedHome home("/home/tester");
        EXPECT_EQ(processHomeDirectory(), "/home/tester");
    }
    // An empty HOME is treated as unset, so the lookup falls back and must still produce an
    // absolute path.
    ScopedHome empty("");
    EXPECT_FALSE(processHomeDirectory().empty());
    EXPECT_EQ(processHomeDirectory().front(), '/');
}

// In absolute paths "." and ".." are resolved, and ".." above the root stays at the root. A
// relative path keeps its ".." but drops "." components, so "." alone becomes empty. A tilde is
// not expanded.
TEST(Standardize, RemovesRedundantComponents) {
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"//a//b/", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/../a", "/a"},
        {"a/../b", "a/../b"},  // relative: nothing to resolve against
        {"./a/./", "a"},
        {".", ""},
        {"~/x/", "~/x"},
        {"/x/unassigned", "/x/unassigned"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(standardize(input), expected) << input;
}

// "/private" is dropped only when the path after it exists, so the missing path keeps the prefix.
// "/privateer" is left alone because the prefix must end at a component boundary.
TEST(Standardize, DropsALeadingPrivateOnlyWhenTheRestExists) {
    testing::TemporaryDirectory dir;
    dir.write("project/file", "x");
    const std::string existing = dir.string() + "/project";
    EXPECT_EQ(standardize("/private" + existing), existing);
    // The doubled slash and the trailing "./" are cleaned up as well, so this form reduces to the
    // same existing path.
    EXPECT_EQ(standardize("/private/" + existing + "/./"), existing);
    EXPECT_EQ(standardize("/private" + dir.string() + "/missing"), "/private" + dir.string() + "/missing");
    EXPECT_EQ(standardize("/private"), "/private");
    EXPECT_EQ(standardize("/privateer" + existing), "/privateer" + existing);
}

}  // namespace
}  // namespace tolva::paths
