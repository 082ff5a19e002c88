/*
 * Tests FileURI::localPath, which turns a file URI naming this machine into a decoded path and
 * returns nothing for anything else.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Platform/FileURI.h"

namespace tolva {
namespace {

TEST(FileURITest, DecodesLocalFileURIsAndRejectsTheRest) {
    // Scheme and localhost match without case, and one slash after the scheme is enough. Query and
    // fragment are dropped, and %2f decodes to a slash. Broken escapes, NUL, invalid UTF-8, other
    // hosts, other schemes and relative forms are refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"file:///Users/me/My%20App", "/Users/me/My App"},
        {"FILE:///Users/me/app", "/Users/me/app"},
        {"File://localhost/Users/me/app", "/Users/me/app"},
        {"file://LOCALHOST/srv", "/srv"},
        {"file:/Users/me/app", "/Users/me/app"},
        {"file:///Users/me/with space", "/Users/me/with space"},
        {"file:///caf%C3%A9?query#fragment", "/caf\u00e9"},
        {"file:///a%2fb", "/a/b"},
        {"file:///bad%zz", std::nullopt},
        {"file:///short%4", std::nullopt},
        {"file:///trailing%", std::nullopt},
        {"file:///nul%00byte", std::nullopt},
        {"file:///not-utf8%FF", std::nullopt},
        {"file://server/share/x", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:relative/path", std::nullopt},
        {"vscode-remote://ssh-remote+box/home/me", std::nullopt},
        {"https://example.com/a", std::nullopt},
        {"fil", std::nullopt},
    };
    for (const auto& [uri, expected] : cases) EXPECT_EQ(FileURI::localPath(uri), expected) << uri;
}

}  // namespace
}  // namespace tolva
