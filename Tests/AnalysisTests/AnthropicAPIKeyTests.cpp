#include <gtest/gtest.h>

#include "Analysis/AnthropicAPIKey.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using testing::TemporaryDirectory;

// Resolution with a temporary home folder holding the given credentials file (none when absent).
std::optional<std::string> resolved(std::string_view settingsKey, std::optional<std::string> environmentKey,
                                    std::optional<std::string> credentials) {
    TemporaryDirectory home;
    if (credentials) home.write(".claude/.credentials", *credentials);
    return resolveAPIKey(settingsKey, APIKeySources{std::move(environmentKey), home.path()});
}

TEST(AnthropicAPIKeyTests, TheSettingsKeyWinsThenTheEnvironmentThenTheCredentialsFile) {
    const std::string file = "sk-ant-file";
    EXPECT_EQ(resolved("sk-ant-settings", "sk-ant-env", file), "sk-ant-settings");
    EXPECT_EQ(resolved("   ", "sk-ant-env", file), "   ");  // blanks count as a key, untrimmed
    EXPECT_EQ(resolved("", " sk-ant-env ", file), " sk-ant-env ");
    EXPECT_EQ(resolved("", "", file), "sk-ant-file");  // an empty variable is skipped
    EXPECT_EQ(resolved("", std::nullopt, file), "sk-ant-file");
    EXPECT_EQ(resolved("", std::nullopt, std::nullopt), std::nullopt);
}

TEST(AnthropicAPIKeyTests, ReadsEveryFormOfTheCredentialsFile) {
    struct Case {
        std::string content;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {"\n\n  sk-ant-api03-bare \n\n", "sk-ant-api03-bare"},
        {R"({"claudeAiOauth":"oauth-token","api_key":"sk-ant-other"})", "oauth-token"},
        {R"({"claudeAiOauth":{"accessToken":"x"},"api_key":"sk-ant-fallback"})", "sk-ant-fallback"},
        {R"(  {"api_key":"sk-ant-only"}  )", "sk-ant-only"},
        {R"({"claudeAiOauth":"","api_key":"sk-ant-unused"})",
         std::nullopt},  // no fall-back from an empty text
        {R"({"claudeAiOauth":null,"api_key":""})", std::nullopt},
        {R"({"api_key":42})", std::nullopt},
        {R"(["sk-ant-in-array"])", std::nullopt},
        {R"({"other":"sk-ant-x"})", std::nullopt},
        {"not json", std::nullopt},
        {"\"sk-ant-quoted-scalar\"", std::nullopt},
        {"", std::nullopt},
        {"sk-ant-\xff\xfe", std::nullopt},  // not UTF-8: unreadable
    };
    for (const Case& c : cases) EXPECT_EQ(resolved("", std::nullopt, c.content), c.key) << c.content;
}

TEST(AnthropicAPIKeyTests, ACredentialsPathThatIsNotAFileGivesNothing) {
    TemporaryDirectory home;
    home.write(".claude/.credentials/inside", "sk-ant-in-a-folder");
    EXPECT_EQ(resolveAPIKey("", APIKeySources{std::nullopt, home.path()}), std::nullopt);
}

}  // namespace
}  // namespace tolva
