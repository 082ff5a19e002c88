/*
 * Checks two readings of a single log line, `sessionID` and `sessionIDByParsing`, against each
 * other and against a written expected session for every case. Each table case is a JSON line
 * paired with the session it should yield, or none. The tables cover plain object lines, repeated
 * and nested members, side-chain lines, escaped keys, malformed JSON, malformed UTF-8 and nesting
 * depth. A final seeded fuzz loop mutates realistic lines and reports any line on which the two
 * readings differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SourceAdapters/ClaudeCode/ClaudeCodeFirstLine.h"

namespace tolva::ClaudeCodeFirstLine {
namespace {

// One table row; an empty `session` means the line must yield no session at all.
struct Case {
    std::string line;
    std::optional<std::string> session;
};

// A `times` of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The whole literal, NUL bytes included.
template <std::size_t N>
std::string withNul(const char (&literal)[N]) {
    // `N - 1` drops only the literal's closing terminator, and passing the length keeps embedded
    // NUL bytes that a plain C-string constructor would cut at.
    return std::string(literal, N - 1);
}

// Every answer is the full parse's answer; `session` states it once more in plain words.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Streaming `c.line` into the failure puts the offending input in the report.
        EXPECT_EQ(sessionID(c.line), c.session) << c.line;
        EXPECT_EQ(sessionIDByParsing(c.line), c.session) << c.line;
    }
}

// A 400-digit integer exceeds the double range (about 1.8e308) and so does 1e400, so both lines
// give none; 301 digits stay below 1e301 and still read. A leading byte-order mark is accepted,
// and the NUL case shows reading stops at the first NUL.
TEST(ClaudeCodeFirstLine, ReadsTheTopLevelSessionOfAnObjectLine) {
    expectAll({
        {R"({"type":"permission-mode","permissionMode":"default","sessionId":"d28ce029"})", "d28ce029"},
        {R"({"parentUuid":null,"isSidechain":false,"message":{"role":"user","content":"hi"},"sessionId":"S"})",
         "S"},
        {" \t{ \"sessionId\" : \"S\" , \"n\" : -0.5 }\r ", "S"},
        {R"({"sessionId":""})", ""},
        {R"({"sessionId":"caf\u00e9"})", "caf\u00e9"},
        {"{\"sessionId\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {R"({"a":[1,2.5,-3,0,true,false,null,{},[]],"sessionId":"S","b":{"c":[{"d":"e"}]}})", "S"},
        {R"({"x":"a\"b\\c\/d\b\f\n\r\t","sessionId":"S"})", "S"},
        {R"({"x":"\u0041\ud83d\ude00","sessionId":"S"})", "S"},
        {R"({"n":1e5,"sessionId":"S"})", "S"},
        {"{\"n\":" + repeated("9", 400) + ",\"sessionId\":\"S\"}", std::nullopt},
        {"{\"n\":" + repeated("9", 301) + ",\"sessionId\":\"S\"}", "S"},
        {R"({"n":1e400,"sessionId":"S"})", std::nullopt},
        {"\xEF\xBB\xBF{\"sessionId\":\"S\"}", "S"},
        {withNul("{\"sessionId\":\"S\"}\0 what follows a NUL byte is not read"), "S"},
    });
}

// A later member replaces an earlier one even when it is of the wrong kind: a trailing
// `"sessionId":7` or a trailing `"isSidechain":true` turns the answer to none.
TEST(ClaudeCodeFirstLine, TheLastOfRepeatedMembersCountsAndNestedOnesDoNot) {
    expectAll({
        {R"({"sessionId":"A","sessionId":"B"})", "B"},
        {R"({"sessionId":"A","sessionId":7})", std::nullopt},
        {R"({"sessionId":7,"sessionId":"B"})", "B"},
        {R"({"isSidechain":true,"isSidechain":false,"sessionId":"S"})", "S"},
        {R"({"isSidechain":false,"isSidechain":true,"sessionId":"S"})", std::nullopt},
        {R"({"inner":{"sessionId":"N","isSidechain":true},"sessionId":"S"})", "S"},
        {R"({"inner":{"sessionId":"N"}})", std::nullopt},
        {R"([{"sessionId":"S"}])", std::nullopt},
    });
}

// Only the JSON literal `true` marks a side chain, wherever it sits; the string "true" or the
// number 1 do not.
TEST(ClaudeCodeFirstLine, SideChainsAndOtherSessionValuesGiveNone) {
    expectAll({
        {R"({"isSidechain":true,"sessionId":"S"})", std::nullopt},
        {R"({"sessionId":"S","isSidechain":true})", std::nullopt},
        {R"({"isSidechain":"true","sessionId":"S"})", "S"},
        {R"({"isSidechain":1,"sessionId":"S"})", "S"},
        {R"({"sessionId":null})", std::nullopt},
        {R"({"sessionId":["S"]})", std::nullopt},
        {R"({"sessionId":{"id":"S"}})", std::nullopt},
        {R"({"type":"summary"})", std::nullopt},
        {"{}", std::nullopt},
    });
}

TEST(ClaudeCodeFirstLine, EscapedKeysAndValuesAreReadAsTheParseReadsThem) {
    expectAll({
        {R"({"session\u0049d":"S"})", "S"},
        {R"({"is\u0053idechain":true,"sessionId":"S"})", std::nullopt},
        {R"({"sessionId":"a\/b"})", "a/b"},
        {R"({"sessionId":"a\u0041"})", "aA"},
        {R"({"sessionId":"tab\there"})", "tab\there"},
        {R"({"session\/Id":"S"})", std::nullopt},
    });
}

// Any syntax error anywhere in the line gives none, even when a valid top-level `sessionId`
// appears earlier. A raw tab inside a string is rejected although an escaped `\t` reads, and
// malformed UTF-8 in any string also gives none.
TEST(ClaudeCodeFirstLine, LinesThatAreNotWhollyOneValidObjectGiveNone) {
    expectAll({
        {"", std::nullopt},
        {"   ", std::nullopt},
        {R"("sessionId")", std::nullopt},
        {"42", std::nullopt},
        {R"({"sessionId":"S"} x)", std::nullopt},
        {R"({"sessionId":"S"}{})", std::nullopt},
        {R"({"sessionId":"S",})", std::nullopt},
        {R"({"sessionId":"S")", std::nullopt},
        {R"({"sessionId":"S)", std::nullopt},
        {R"({"sessionId" "S"})", std::nullopt},
        {R"({sessionId:"S"})", std::nullopt},
        {R"({'sessionId':'S'})", std::nullopt},
        {R"({"a":[1,],"sessionId":"S"})", std::nullopt},
        {R"({"a":01,"sessionId":"S"})", std::nullopt},
        {R"({"a":1.,"sessionId":"S"})", std::nullopt},
        {R"({"a":.5,"sessionId":"S"})", std::nullopt},
        {R"({"a":-,"sessionId":"S"})", std::nullopt},
        {R"({"a":+1,"sessionId":"S"})", std::nullopt},
        {R"({"a":tru,"sessionId":"S"})", std::nullopt},
        {R"({"a":True,"sessionId":"S"})", std::nullopt},
        {R"({"a":nulll,"sessionId":"S"})", std::nullopt},
        {R"({"a":"\x","sessionId":"S"})", std::nullopt},
        {R"({"a":"\ud800","sessionId":"S"})", std::nullopt},
        {R"({"a":"\u12","sessionId":"S"})", std::nullopt},
        {"{\"a\":\"tab\there\",\"sessionId\":\"S\"}", std::nullopt},
        {withNul("{\"a\":\"nul\0\",\"sessionId\":\"S\"}"), std::nullopt},
        {withNul("{\"a\":1\0,\"sessionId\":\"S\"}"), std::nullopt},
        {"{\"sessionId\":\"\xC3\"}", std::nullopt},
        {"{\"sessionId\":\"\xC0\xAF\"}", std::nullopt},
        {"{\"sessionId\":\"\xED\xA0\x80\"}", std::nullopt},
        {"{\"sessionId\":\"\xF4\x90\x80\x80\"}", std::nullopt},
        {"{\"a\":\"\xFF\",\"sessionId\":\"S\"}", std::nullopt},
        {"{\"a\":1,\xC3\xA9:2}", std::nullopt},
        {R"({"message":{"content":"cut off by the 4096-byte limit)", std::nullopt},
    });
}

TEST(ClaudeCodeFirstLine, NestingIsReadToTheParsersOwnLimit) {
    // The outer object counts as one level, so depth 3 builds `{"a":[[]],"sessionId":"S"}`, three
    // levels deep.
    const auto nested = [](int depth) {
        return "{\"a\":" + repeated("[", depth - 1) + repeated("]", depth - 1) + ",\"sessionId\":\"S\"}";
    };
    // Depth 512 still reads and 513 gives none, so both readings must share the same cutoff.
    expectAll({
        {nested(64), "S"},
        {nested(65), "S"},
        {nested(512), "S"},
        {nested(513), std::nullopt},
    });
}

// Lines one to three edits away from real first lines, the edits drawn from the bytes that matter
// to JSON: both readings must agree on each.
TEST(ClaudeCodeFirstLine, AgreesWithTheParseOnMangledLines) {
    // Each seed is a valid line, so the mutations start from input that both readings accept.
    const std::vector<std::string> seeds = {
        R"({"parentUuid":null,"isSidechain":false,"message":{"role":"user","content":[{"type":"text","text":"x"}]},"sessionId":"84a3b7fd","n":-12.5})",
        R"({"isSidechain":true,"agentId":"a1","sessionId":"S","cwd":"\/home\/dev","t":[0,1.25,true,null]})",
        "{\"sessionId\":\"caf\xC3\xA9\",\"e\":\"\\n\\t\\/\\\"\xF0\x9F\x98\x80\",\"k\":{\"sessionId\":\"N\"}}",
    };
    // The NUL is appended separately because inside the literal it would end the string at
    // construction.
    const std::string alphabet =
        std::string("{}[]\":,\\/ \t\r0123456789.eE+-tfnul\x7F\x80\xBF\xC3\xE0\xED\xF0\xFF") +
        std::string(1, '\0') + "\x01";
    // A fixed seed makes every run mutate the same lines, so a reported disagreement can be
    // reproduced.
    std::uint32_t state = 12345;
    const auto next = [&](std::size_t bound) {
        state = state * 1664525u + 1013904223u;
        // Shifting off the low 8 bits discards this generator's least random bits before taking
        // the modulus.
        return static_cast<std::size_t>(state >> 8) % bound;
    };
    int disagreements = 0;
    // Stopping after five disagreements keeps the failure output short.
    for (int round = 0; round < 30000 && disagreements < 5; ++round) {
        std::string line = seeds[next(seeds.size())];
        // Between 1 and 3 edits per round.
        const std::size_t edits = 1 + next(3);
        for (std::size_t e = 0; e < edits; ++e) {
            // `at` may equal the size so an insert can append; erase and replace skip that
            // position.
            const std::size_t at = next(line.size() + 1);
            const char c = alphabet[next(alphabet.size())];
            // Choices 0, 1 and 2 select insert, erase and replace.
            switch (next(3)) {
                case 0:
                    line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                case 1:
                    if (at < line.size()) line.erase(at, 1);
                    break;
                default:
                    if (at < line.size()) line[at] = c;
                    break;
            }
        }
        // Only agreement is checked here, since a mutated line has no known expected session.
        if (sessionID(line) != sessionIDByParsing(line)) {
            ++disagreements;
            ADD_FAILURE() << "disagreement on: " << line;
        }
    }
}

}  // namespace
}  // namespace tolva::ClaudeCodeFirstLine
