#include <gtest/gtest.h>

#include "Analysis/Internal/KeyRedaction.h"

namespace tolva {
namespace {

// A text and what redacting the key from it leaves.
struct Case {
    std::string text;
    std::string expected;
};

TEST(KeyRedactionTests, ReplacesTheSecretHoweverTheTextWritesIt) {
    const std::string key = "sk-ant-api03-AbC_9";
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

// A reply may wrap an echoed key across lines or words, or percent-encode it (a key echoed in an
// address): the whole of it goes, breaks inside it included; breaks around it stay.
TEST(KeyRedactionTests, ReplacesTheSecretSplitByBreaksOrPercentEncoded) {
    const std::string key = "sk-ant-api03-AbC_9";
    const Case cases[] = {
        {"key sk-ant-api03-\nAbC_9 end", "key [redacted] end"},
        {"sk-ant-\r\napi03-AbC_9", "[redacted]"},
        {"sk-ant-api03 -AbC_9", "[redacted]"},
        {"s k - a n t - a p i 0 3 - A b C _ 9", "[redacted]"},
        {"sk-ant-api03-Ab\tC\n  _9", "[redacted]"},
        {"\n sk-ant-api03-AbC_9\n rest", "\n [redacted]\n rest"},
        // Escaped as JSON writes a line break: the "n" of "\n" is not taken for the key's own.
        {R"({"error":"bad key sk-ant-ap\ni03-AbC_9"})", R"({"error":"bad key [redacted]"})"},
        {R"(sk-a\nnt-api03-AbC_9)", "[redacted]"},
        {R"(sk-a\nt-api03-AbC_9)", "[redacted]"},
        {R"(sk-ant-api03-\u000aAbC_9)", "[redacted]"},
        {"sk%2Dant%2Dapi03%2DAbC%5F9", "[redacted]"},
        {"key=%73%6b%2D%61%6E%74-api03-AbC_9&next=1", "key=[redacted]&next=1"},
        {"sk%2Dant-api03%0A-AbC_9", "[redacted]"},
        {"SK%2DANT-API03 -ABC_9", "[redacted]"},
        // Not the whole key, or something else between its characters: left as it is.
        {"sk-ant-api03-AbC_ 8", "sk-ant-api03-AbC_ 8"},
        {"sk-ant-api03-AbC_\n", "sk-ant-api03-AbC_\n"},
        {"sk-ant-api03-Ab.C_9", "sk-ant-api03-Ab.C_9"},
        {"sk%2-ant-api03-AbC_9", "sk%2-ant-api03-AbC_9"},
        {"sk%%2Dant-api03-AbC_9", "sk%%2Dant-api03-AbC_9"},
    };
    for (const Case& c : cases) EXPECT_EQ(redactingSecret(c.text, key), c.expected) << c.text;

    // A secret that holds "%" is matched as written.
    EXPECT_EQ(redactingSecret("a%41b and aAb", "a%41b"), "[redacted] and aAb");
}

// A reply may echo the key encoded as base64 or base64url, alone or inside a longer payload (the
// "user:key" of a Basic header), at any of the three byte offsets: the whole encoded run goes.
TEST(KeyRedactionTests, ReplacesTheSecretsBase64Forms) {
    const std::string key = "sk-ant-api03-AbC_9";
    const Case cases[] = {
        {"key c2stYW50LWFwaTAzLUFiQ185 end", "key [redacted] end"},
        {R"({"auth":"Basic dTpzay1hbnQtYXBpMDMtQWJDXzk="})", R"({"auth":"Basic [redacted]"})"},
        {"YWI6c2stYW50LWFwaTAzLUFiQ185Pz4=", "[redacted]"},
        {"token=dTpzay1hbnQtYXBpMDMtQWJDXzk_Pg==&x=1", "token=[redacted]&x=1"},
        {"eHNrLWFudC1hcGkwMy1BYkNfOT8- and eHNrLWFudC1hcGkwMy1BYkNfOQ==", "[redacted] and [redacted]"},
        // Another key's encoding, or only a piece of this one's: left as it is.
        {"c2stYW50LWFwaTAzLUFiQ184", "c2stYW50LWFwaTAzLUFiQ184"},
        {"c2stYW50LWFwaTAz", "c2stYW50LWFwaTAz"},
    };
    for (const Case& c : cases) EXPECT_EQ(redactingSecret(c.text, key), c.expected) << c.text;
}

TEST(KeyRedactionTests, MatchesCharactersBeyondASCIIAndEscapedSurrogatePairs) {
    const std::string key = "clé😀z";
    EXPECT_EQ(redactingSecret("a clé😀z b", key), "a [redacted] b");
    EXPECT_EQ(redactingSecret(R"(a cl\u00e9\ud83d\ude00z b)", key), "a [redacted] b");
    EXPECT_EQ(redactingSecret(R"(a cl\u00e9\ud83dz b)", key), R"(a cl\u00e9\ud83dz b)");
    EXPECT_EQ(redactingSecret("a cl%C3%A9%F0%9F%98%80z b", key), "a [redacted] b");
    EXPECT_EQ(redactingSecret("a cl%C3%A9%F0%9F%98z b", key), "a cl%C3%A9%F0%9F%98z b");
}

TEST(KeyRedactionTests, ABlankSecretChangesNothing) {
    EXPECT_EQ(redactingSecret("text with  spaces", ""), "text with  spaces");
    EXPECT_EQ(redactingSecret("text with  spaces", "  "), "text with  spaces");
}

}  // namespace
}  // namespace tolva
