/*
 * Tests parseFrontmatter, a line-based reader that splits skill text into the block between "---"
 * lines and the remaining body, and parseBool. It is no full YAML parser. Only exact keys count,
 * and scalars lose one pair of quotes. Block scalars fold until a blank or key line, and
 * allowed-tools is either a dash list or a comma list. Text with no recognised block comes back
 * unchanged as body with an empty frontmatter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Skills/SkillFrontmatter.h"

namespace tolva {
namespace {

using Tools = std::vector<std::string>;

// Wraps key lines in delimiters and a body; each lines string must end in a newline because "---"
// is appended straight after it.
SkillFrontmatter frontmatterOf(const std::string& lines) {
    return parseFrontmatter("---\n" + lines + "---\nBody").frontmatter;
}

TEST(SkillFrontmatterTests, SplitsTheBlockBetweenDelimitersFromTheTrimmedBody) {
    // Delimiters may carry trailing spaces or tabs ("--- \t") or a leading tab ("\t---"). The body
    // loses its blank lines at both ends and its leading spaces, leaving "# /tidy\n\nSteps.".
    const ParsedSkillText parsed =
        parseFrontmatter("--- \t\nname: tidy\ndescription: Cleans up\n\t---\n\n  # /tidy\n\nSteps.\n\n");
    EXPECT_EQ(parsed.frontmatter.name, "tidy");
    EXPECT_EQ(parsed.frontmatter.description, "Cleans up");
    EXPECT_EQ(parsed.body, "# /tidy\n\nSteps.");

    // A closing "---" at the very end, with no newline, still closes the block and gives an empty
    // body.
    const ParsedSkillText bodyless = parseFrontmatter("---\nname: x\n---");
    EXPECT_EQ(bodyless.frontmatter.name, "x");
    EXPECT_EQ(bodyless.body, "");
}

TEST(SkillFrontmatterTests, TextWithoutARecognisedBlockIsAllBody) {
    const std::string texts[] = {
        "# Just markdown\n",
        "\n---\nname: late\n---\nBody\n",           // the opening line is blank
        "---x\nname: x\n---\n",                     // the first line is not "---"
        "---\nname: unclosed\nBody\n",              // no closing line
        "---\r\nname: windows\r\n---\r\nBody\r\n",  // CR is not trimmed from a delimiter
        "----\nname: x\n----\n",                    // four dashes
        "",
    };
    for (const std::string& text : texts) {
        const ParsedSkillText parsed = parseFrontmatter(text);
        // In each of these cases, including the CRLF one, the body is the exact input and every
        // field stays unset.
        EXPECT_EQ(parsed.frontmatter, SkillFrontmatter{}) << text;
        EXPECT_EQ(parsed.body, text);
    }
}

// "\"'1.0'\"" strips double quotes, then single, giving 1.0. Mismatched or lone quotes stay, "#
// note" is kept as text, and backslashes are not treated as escapes.
TEST(SkillFrontmatterTests, ScalarsLoseOnePairOfDoubleThenOfSingleQuotes) {
    const SkillFrontmatter f = frontmatterOf(
        "name: \"tidy\"\ndescription: 'Cleans up'\nversion: \"'1.0'\"\ntype: 'a\"\nauthor: \"\nhomepage: "
        "\"x' \n"
        "repository:  https://github.com/acme/tidy # note\nargument-hint: \"\"\n");
    EXPECT_EQ(f.name, "tidy");
    EXPECT_EQ(f.description, "Cleans up");
    EXPECT_EQ(f.version, "1.0");
    EXPECT_EQ(f.type, "'a\"");
    EXPECT_EQ(f.author, "\"");
    EXPECT_EQ(f.homepage, "\"x'");
    EXPECT_EQ(f.repository, "https://github.com/acme/tidy # note");
    EXPECT_EQ(f.argumentHint, "");
    EXPECT_EQ(frontmatterOf("name: \"a\\\"b\"\n").name, "a\\\"b");
}

TEST(SkillFrontmatterTests, OnlyTheElevenKeysSpelledExactlyAreRead) {
    // "Name" and "allowed_tools" differ in case or spelling and are ignored. The indented key is
    // trimmed and read, while the "#" line is not a key.
    const SkillFrontmatter f =
        frontmatterOf("Name: A\nallowed_tools: Read\n  name: indented\nunknown: x\n# name: no\n");
    EXPECT_EQ(f.name, "indented");
    EXPECT_EQ(f.allowedTools, std::nullopt);
    // A repeated key overwrites, so the last value wins.
    EXPECT_EQ(frontmatterOf("name: first\nname: second\n").name, "second");
    // A line splits at its first colon: an empty key is dropped and "name: a: b" keeps "a: b".
    EXPECT_EQ(frontmatterOf(": orphan\nname: a: b\n").name, "a: b");
}

TEST(SkillFrontmatterTests, BlockScalarsFoldIndentedLinesUntilABlankOrKeyLine) {
    struct Case {
        std::string lines;
        std::optional<std::string> description;
    };
    // ">" and "|" both fold with spaces and stop at a blank line. A bare "|" at the end leaves the
    // value unset, but before a key line it gives "". An indented "see: this" counts as a key
    // line, while "a:b" without a space does not. ">-" is not a block marker and is kept as text.
    const Case cases[] = {
        {"description: >\n  first line\n  second line\n", "first line second line"},
        {"description: |\n  kept\n\n  skipped\n", "kept"},
        {"description: |\n", std::nullopt},
        {"description: |\nname: next\n", ""},
        {"description: >\n  see: this\n", ""},
        {"description: >\n  see\n  https://example.com/a:b\n", "see https://example.com/a:b"},
        {"description: >\nunindented\n", ""},
        {"description: >-\n  modifier\n", ">-"},
        {"description: >\n\t tabbed \n", "tabbed"},
    };
    for (const Case& c : cases) EXPECT_EQ(frontmatterOf(c.lines).description, c.description) << c.lines;
}

TEST(SkillFrontmatterTests, AllowedToolsIsADashListElseACommaSeparatedScalar) {
    struct Case {
        std::string lines;
        std::optional<Tools> tools;
    };
    // Splitting drops empty pieces (",,") but trims after, so " " becomes a kept "". Brackets are
    // not parsed, dash items need "- ", and quotes on list items are kept. Two dash lists for the
    // key add up, and "\"\"" gives an empty list rather than none.
    const Case cases[] = {
        {"allowed-tools:\n  - Read\n  - Bash(git:*)\n", Tools{"Read", "Bash(git:*)"}},
        {"allowed-tools: Read, Grep,, Write\n", Tools{"Read", "Grep", "Write"}},
        {"allowed-tools: a, ,b\n", Tools{"a", "", "b"}},
        {"allowed-tools: [Read, Grep]\n", Tools{"[Read", "Grep]"}},
        {"allowed-tools:\nallowed-tools: Read\n", Tools{"Read"}},
        {"allowed-tools:\n- A\nname: x\nallowed-tools:\n- \"B\"\n", Tools{"A", "\"B\""}},
        {"allowed-tools: \"\"\n", Tools{}},
        {"allowed-tools:\n-A\n", std::nullopt},
        {"allowed-tools:\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frontmatterOf(c.lines).allowedTools, c.tools) << c.lines;
}

TEST(SkillFrontmatterTests, PreambleTierIsASignedDecimalWithinSixtyFourBits) {
    struct Case {
        std::string value;
        std::optional<std::int64_t> tier;
    };
    // Accepts one optional sign, leading zeros and the full int64 range. Overflow, fractions,
    // exponents, a second sign, a lone sign, non-ASCII input and empty quotes give no value.
    const Case cases[] = {
        {"2", 2},
        {"+3", 3},
        {"-4", -4},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"2.5", std::nullopt},
        {"\"\"", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {"\u0663", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontmatterOf("preamble-tier: " + c.value + "\n").preambleTier, c.tier) << c.value;
    EXPECT_EQ(frontmatterOf("preamble-tier:\n").preambleTier, std::nullopt);
}

TEST(SkillFrontmatterTests, TruthValuesAreThreeWordsEachWayInAnyCase) {
    // Matching ignores case and surrounding whitespace. "off" and "" are not recognised and give
    // no value.
    EXPECT_EQ(frontmatterOf("user-invocable: Yes\n").userInvocable, true);
    EXPECT_EQ(frontmatterOf("user-invocable: FALSE\n").userInvocable, false);
    EXPECT_EQ(frontmatterOf("user-invocable: off\n").userInvocable, std::nullopt);
    EXPECT_EQ(parseBool(std::nullopt), std::nullopt);
    EXPECT_EQ(parseBool(" 1\n"), true);
    EXPECT_EQ(parseBool("no"), false);
    EXPECT_EQ(parseBool("0"), false);
    EXPECT_EQ(parseBool(""), std::nullopt);
}

// Invalid UTF-8, NUL bytes, stray markers, a 100000-dash line and a 1000-space indent after 1000
// blank lines must all parse without throwing.
TEST(SkillFrontmatterTests, BadBytesNeverFailTheReader) {
    const std::string inputs[] = {
        std::string("---\nname: \xFF\xFE\n---\n\xC3"),
        std::string("---\n\0\0: \0\n---\n", 14),
        "---\n:\n-\n- \n|\n>\n---\n",
        "---\n" + std::string(100000, '-') + "\n---\n",
        "---\n" + std::string(1000, '\n') + "description: >\n" + std::string(1000, ' ') + "x\n---",
    };
    for (const std::string& input : inputs) {
        const ParsedSkillText parsed = parseFrontmatter(input);
        EXPECT_LE(parsed.body.size(), input.size());
    }
    // Invalid bytes in a value are kept as they are, not replaced or rejected.
    EXPECT_EQ(parseFrontmatter(inputs[0]).frontmatter.name, "\xFF\xFE");
    EXPECT_EQ(parseFrontmatter(inputs[4]).frontmatter.description, "x");
}

}  // namespace
}  // namespace tolva
