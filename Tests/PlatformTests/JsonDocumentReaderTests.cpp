#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/Internal/JsonDocumentReader.h"

namespace tolva {
namespace {

// The value the full parser makes of the text under the depth cap, or absent where it refuses it.
std::optional<Json> parsedByTheParser(std::string_view text) {
    if (!parseJsonValue(text)) return std::nullopt;  // the cap, which the parser alone does not apply
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

// Equal types all the way down (Json's own == takes 1, 1u and 1.0 for one another), and doubles
// equal to the bit, so that -0.0 is not 0.0.
bool sameValue(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
                if (x.key() != y.key() || !sameValue(*x, *y)) return false;
            return true;
        }
        case Json::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!sameValue(a[i], b[i])) return false;
            return true;
        case Json::value_t::number_float: {
            const double x = a.get<double>(), y = b.get<double>();
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        default:
            return a == b;
    }
}

// Where the reader decides, it decides as the parser does.
void expectAgreement(std::string_view text) {
    const std::optional<Json> read = JsonDocumentReader::read(text);
    if (!read) return;
    const std::optional<Json> parsed = parsedByTheParser(text);
    ASSERT_TRUE(parsed.has_value()) << "the reader took what the parser refuses: " << text;
    EXPECT_TRUE(sameValue(*read, *parsed))
        << text << "\nread:   " << read->dump() << "\nparsed: " << parsed->dump();
}

TEST(JsonDocumentReader, ReadsPlainJsonAsTheParserDoes) {
    const std::string longText(70000, 'x');
    const std::vector<std::string> texts = {
        R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"hi"}]},"n":3})",
        " [1, -2, 0, -0, 18446744073709551615, -9223372036854775808, 9223372036854775807] ",
        R"([0.5, -0.0, 1e2, 1E-2, 2.5e+3, 4.9e-324, 2.2250738585072011e-308, 1.7976931348623157e308])",
        R"([0.1, 0.30000000000000004, 123456789012345678901234567890.0, 1e22, 5e-300])",
        R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d\ud83d\ude00", "\u0000", "é中😀", "\u001f", "a\u0041b"])",
        R"({"a":1,"a":{"b":2},"b":[],"c":{}, "":null, "t":true, "f":false})",  // the last "a" wins
        "{\"key\":\"" + longText + "\\n" + longText + "\",\"other\":\"\\u00e9" + longText + "\"}",
        "[\"\x7f\", \"\xf4\x8f\xbf\xbf\", \"\xc2\x80\"]",
        "\"just a string\"",
        "42",
        "-3.5",
        "true",
        "null",
        std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        const std::optional<Json> read = JsonDocumentReader::read(text);
        ASSERT_TRUE(read.has_value()) << "left to the parser";
        const std::optional<Json> parsed = parsedByTheParser(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_TRUE(sameValue(*read, *parsed)) << read->dump() << "\n" << parsed->dump();
    }
}

// Whatever the parser refuses, or reads by rules of its own, is left to it; the public parse still
// gives the parser's answer for each.
TEST(JsonDocumentReader, LeavesToTheParserWhatItReadsByItsOwnRules) {
    const std::vector<std::string> texts = {
        "\xef\xbb\xbf{\"a\":1}",   // a byte-order mark, which the parser skips
        "[18446744073709551616]",  // past 64 bits: the parser makes a double
        "[-9223372036854775809]",  //
        "[1e400]",
        "[-1e400]",
        "[1e-400]",  // to infinity (refused) or to zero (read)
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
        "",
        "   ",
        "[1,]",
        "[1] [2]",
        "{\"a\":1",
        "{\"a\" 1}",
        "{a:1}",
        "[01]",
        "[1.]",
        "[.5]",
        "[-]",
        "[1e]",
        "[+1]",
        "[tru]",
        "[nulls]",
        "[\"\xff\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        R"(["\ud800"])",
        R"(["\udc00"])",
        R"(["\ud800\u0041"])",
        R"(["\x"])",
        R"(["\u12"])",
        "[\"a\x01\"]",
        "[\"open]",
        "{\"a\":1,}",
        "[NaN]",
        "// c\n[1]",
        "[1]x",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_FALSE(JsonDocumentReader::read(text).has_value());
        const std::optional<Json> parsed = parsedByTheParser(text);
        const std::optional<Json> public_ = parseJsonValue(text);
        ASSERT_EQ(public_.has_value(), parsed.has_value());
        if (parsed) {
            EXPECT_TRUE(sameValue(*public_, *parsed));
        }
    }
}

// Texts a byte or two away from real documents: the reader and the parser never disagree.
TEST(JsonDocumentReader, AgreesWithTheParserOnDamagedTexts) {
    const std::vector<std::string> seeds = {
        R"({"uuid":"a-1","message":{"content":[{"type":"tool_result","content":"ok\n\"x\""}],"usage":{"input_tokens":12,"cache":0.5}},"ts":-1e-3})",
        R"([{"a":[1,2,{"b":null}]},true,false,"\u00e9\ud83d\ude00",-0,0.25e+2,[]])",
        "{\"text\":\"caf\xc3\xa9 \xe4\xb8\xad\",\"n\":18446744073709551615,\"m\":-9223372036854775808}",
    };
    const std::string alphabet = "{}[]\",:\\-+.0123456789eEu \t\nabfnrt\x01\x7f\xc3\xa9\xed\xff";
    std::mt19937 random(7);
    for (const std::string& seed : seeds) {
        for (int round = 0; round < 4000; ++round) {
            std::string text = seed;
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = random() % text.size();
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                    case 0:
                        text[at] = c;
                        break;
                    case 1:
                        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                        break;
                    default:
                        text.erase(at, 1);
                        break;
                }
            }
            expectAgreement(text);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tolva
