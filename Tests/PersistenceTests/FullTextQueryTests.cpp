#include <gtest/gtest.h>

#include "Persistence/Internal/FullTextQuery.h"

namespace tolva::FullTextQuery {
namespace {

TEST(FullTextQueryTests, BuildsQuotedPrefixPhrasesJoinedByAnd) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"fix the sign-in page, please!", R"("fix"* AND "the"* AND "sign-in"* AND "page"* AND "please"*)"},
        {"  log  ", R"("log"*)"},
        {"a\u3000b\u2028c\td", R"("a"* AND "b"* AND "c"* AND "d"*)"},
        // Symbols stay; punctuation at the ends goes, inner punctuation stays.
        {"$price +++x (list), a.b. _x_ @me #tag -dash-",
         R"("$price"* AND "+++x"* AND "list"* AND "a.b"* AND "x"* AND "me"* AND "tag"* AND "dash"*)"},
        // Quotes are removed, so user operators are plain words and the expression stays well-formed.
        {R"q(say "NEAR(a b)" OR x)q", R"("say"* AND "NEAR(a"* AND "b"* AND "OR"* AND "x"*)"},
        {R"(ab"cd)", R"("abcd"*)"},
        {"...", std::nullopt},
        {R"(" "" ")", std::nullopt},
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
        // Words without a letter, number or private-use character could never match: dropped.
        {"→", std::nullopt},
        {"→ login", R"("login"*)"},
        {"login ✅ 🚀 $ ++", R"("login"*)"},
        {"→login 42 \uE000", "\"→login\"* AND \"42\"* AND \"\uE000\"*"},
        {"Ünïcödé", R"("Ünïcödé"*)"},
    };
    for (const auto& c : cases) EXPECT_EQ(makeFTSQuery(c.text), c.expected) << "text: " << c.text;
}

}  // namespace
}  // namespace tolva::FullTextQuery
