/*
 * Tests the helpers that turn folder names, front matter names and body headings into skill
 * identifiers: version-folder detection, identifier normalisation, slash command extraction and
 * folder name checks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Skills/Internal/SkillIdentity.h"

namespace tolva {
namespace {

TEST(SkillIdentityTests, VersionLikeNamesAreTwoOrMoreNumericPiecesWithAnOptionalLowerV) {
    // Two or more dot-separated digit runs with an optional lower-case v, after trimming spaces.
    for (const char* name :
         {"1.0.0", "2024.06", "v2.1", " 1.2 ", "\u0661.\u0662", "v\u0663.4", "10.20.30.40"})
        EXPECT_TRUE(isLikelyVersionDirectoryName(name)) << name;
    // A single number, an empty run, an upper-case V or any letter inside makes the name not
    // version-like.
    for (const char* name :
         {"", "  ", "3", "v3", "1..2", "V1.2", "1.2-beta", "v.1", ".1", "1.", "vv1.2", "1.x", "my-skill"})
        EXPECT_FALSE(isLikelyVersionDirectoryName(name)) << name;
}

TEST(SkillIdentityTests, NormalizedIdentifierIsTrimmedAndRefusesPathsDotsAndControls) {
    // Trimmed values pass unless they are empty, contain a slash, backslash or control character,
    // or are "." or "..". Bidirectional and other invisible marks are also refused, while "..." is
    // allowed.
    EXPECT_EQ(normalizedSkillIdentifier(std::nullopt), std::nullopt);
    EXPECT_EQ(normalizedSkillIdentifier("  Tidy Up \n"), "Tidy Up");
    EXPECT_EQ(normalizedSkillIdentifier("v1.2"), "v1.2");
    EXPECT_EQ(normalizedSkillIdentifier("..."), "...");
    EXPECT_EQ(normalizedSkillIdentifier("a.b"), "a.b");
    // "." and ".." joined to a skills folder name that folder and the one above it.
    for (const char* refused :
         {"", "   ", "a/b", "a\\b", "/", ".", "..", " .. ", "a\tb", "a\x7F", "a\u0085b", "\x1B[31mred",
          "tidy\u202Egnp.sh", "\u2067deploy\u2069", "a\u200Fb", "a\u061Cb"})
        EXPECT_EQ(normalizedSkillIdentifier(refused), std::nullopt) << refused;
    // The explicit length 3 makes sure the NUL byte reaches the function instead of ending the
    // string.
    EXPECT_EQ(normalizedSkillIdentifier(std::string_view("a\0b", 3)), std::nullopt);
}

TEST(SkillIdentityTests, SlashCommandIsTheFirstHeadingCommandUpToSpaceDashOrEmDash) {
    struct Case {
        std::string body;
        std::optional<std::string> expected;
    };
    // A heading is a single "#", optionally indented, then " /" and a name. The name ends at a
    // space, tab, dash or em dash, so "/review-pr" gives "review". Empty or invalid names skip to
    // the next heading, and headings must start their line.
    const Case cases[] = {
        {"# /review-pr Review a pull request", "review"},
        {"# /tolva - Tolva analytics CLI", "tolva"},
        {"intro\n   # /deploy\u2014prod\nmore", "deploy"},
        {"# /\nsome text\n# /ship now", "ship"},
        {"# / tolva", std::nullopt},
        {"## /nested", std::nullopt},
        {"#/tight", std::nullopt},
        {"text # /inline", std::nullopt},
        {"# /a\\b\r\n# /clean", "clean"},
        {"# /..\n# /next", "next"},
        {"\u2028# /after-separator", "after"},
        {"# /plan\tnow", "plan"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(slashCommandNameFromBody(c.body), c.expected) << c.body;
}

TEST(SkillIdentityTests, UsableFolderNamesNameOneEntryInsideAFolder) {
    // These only need to name one entry, so backslash, leading dot and outer spaces are allowed,
    // while separators, newlines and bidirectional marks are refused.
    for (const char* name : {"tidy", "  spaced  ", "a\\b", "...", ".hidden"})
        EXPECT_TRUE(isUsableFolderName(name));
    for (const char* name : {"", ".", "..", "a/b", "/", "a\nb", "tidy\u202Egnp.sh", "\u2066x"})
        EXPECT_FALSE(isUsableFolderName(name)) << name;
}

}  // namespace
}  // namespace tolva
