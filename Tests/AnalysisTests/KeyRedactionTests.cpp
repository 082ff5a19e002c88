#include <gtest/gtest.h>

#include "Analysis/Internal/KeyRedaction.h"

namespace tolva {
namespace {

TEST(KeyRedactionTests, ReplacesTheSecretHoweverTheTextWritesIt) {
    const std::string key = "sk-ant-api03-AbC_9";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"key " + key + ".", "key [redacted]."},
        {"SK-ANT-API03-ABC_9 and sk-ant-api03-abc_9", "[redacted] and [redacted]"},
        {R"(sk\-ant\-api03\-AbC\_9)", "[redacted]"},
        {R"("\u0073\u006B-ant-api03-AbC_9")", R"("[redacted]")"},
        {R"(\\u0073k-ant-api03-AbC_9 \\\-)", R"([redacted] \\\-)"},
        {key + key, "[redacted][redacted]"},
        {"sk-sk-ant-api03-AbC_9", "sk-[redacted]"},
        // Not the whole key, or not an escape of it: left as it is.
        {"sk-ant-api03-AbC_", "sk-ant-api03-AbC_"},
        {"sk-ant-api03-AbC-9", "sk-ant-api03-AbC-9"},
        {R"(path\to\sk \u00)", R"(path\to\sk \u00)"},
        {"bad \xff byte", "bad \xff byte"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(redactingSecret(c.text, key), c.expected) << c.text;
}

TEST(KeyRedactionTests, MatchesCharactersBeyondASCIIAndEscapedSurrogatePairs) {
    const std::string key = "clé😀z";
    EXPECT_EQ(redactingSecret("a clé😀z b", key), "a [redacted] b");
    EXPECT_EQ(redactingSecret(R"(a cl\u00e9\ud83d\ude00z b)", key), "a [redacted] b");
    EXPECT_EQ(redactingSecret(R"(a cl\u00e9\ud83dz b)", key), R"(a cl\u00e9\ud83dz b)");
}

TEST(KeyRedactionTests, ABlankSecretChangesNothing) {
    EXPECT_EQ(redactingSecret("text with  spaces", ""), "text with  spaces");
    EXPECT_EQ(redactingSecret("text with  spaces", "  "), "text with  spaces");
}

}  // namespace
}  // namespace tolva
