/*
 * Tests the Json layer against the library parser it wraps. Parsing adds a nesting cap and rejects
 * text the parser tolerates. Arrays can be read one element at a time, and long strings are
 * decoded on a separate path. There is a compact writer with byte-ordered keys and an exact size
 * count, and typed member lookups. Most checks either compare a result with Json::parse using
 * exceptions turned off, or write a value and read it back. In that way each rule is held against
 * the library's own reading of the same text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace tolva {
namespace {

// nested(2, "1") gives "[[1]]". With no inner text the innermost array is empty, so
// nested(kMaxJsonDepth) opens exactly kMaxJsonDepth levels.
std::string nested(int depth, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonParse, AcceptsNestingUpToTheCapAndRejectsDeeper) {
    EXPECT_TRUE(parseJsonDocument(nested(kMaxJsonDepth)).has_value());
    EXPECT_FALSE(parseJsonDocument(nested(kMaxJsonDepth + 1)).has_value());
    EXPECT_FALSE(parseJsonValue(nested(kMaxJsonDepth + 1)).has_value());
    // Objects count like arrays.
    std::string objects;
    // Each "{\"a\":" opens one level, so this string reaches exactly the cap. Wrapping it in one
    // more array, two lines down, makes it cap plus one.
    for (int i = 0; i < kMaxJsonDepth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kMaxJsonDepth, '}');
    EXPECT_TRUE(parseJsonDocument(objects).has_value());
    EXPECT_FALSE(parseJsonDocument("[" + objects + "]").has_value());
}

TEST(JsonParse, HugeNestingIsRejectedWithoutCrashing) {
    // Balanced, open-only and brace-only shapes all far exceed the cap. Each must come back empty
    // rather than overflow the stack.
    EXPECT_FALSE(parseJsonDocument(nested(100000)).has_value());
    EXPECT_FALSE(parseJsonDocument(std::string(100000, '[')).has_value());
    EXPECT_FALSE(parseJsonDocument(std::string(100000, '{')).has_value());
}

TEST(JsonParse, BracketsInsideStringsDoNotCountAsNesting) {
    // Size trace: 1000 '[' plus one quote from the \" escape plus 1000 '{' gives the 2001
    // characters checked below.
    const std::string text = "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]";
    const auto parsed = parseJsonDocument(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)[0].get<std::string>().size(), 2001u);
}

TEST(JsonParse, DocumentRequiresObjectOrArrayWhileValueTakesAnything) {
    for (const char* scalar : {"1", "\"text\"", "true", "null", "-0.5"}) {
        EXPECT_FALSE(parseJsonDocument(scalar).has_value()) << scalar;
        // parseJsonDocument refuses a bare scalar at the top, while parseJsonValue accepts the
        // same text.
        EXPECT_TRUE(parseJsonValue(scalar).has_value()) << scalar;
    }
    EXPECT_TRUE(parseJsonDocument(" {\"a\": [1, 2]} \n").has_value());
    EXPECT_TRUE(parseJsonDocument("[]").has_value());
}

TEST(JsonParse, RejectsUnreadableText) {
    const char* cases[] = {
        "",                    // nothing
        "[1,]",                // trailing comma
        "[1] [2]",             // trailing text
        "{\"a\":1",            // truncated
        "[1e400]",             // overflows to infinity
        "[-1e400]",            //
        "[NaN]",               // not JSON
        "[\"\xff\"]",          // invalid UTF-8
        "[\"\xc0\xaf\"]",      // overlong encoding
        "[\"\xed\xa0\x80\"]",  // encoded surrogate
        "[\"\\ud800\"]",       // unpaired surrogate escape
        "[\"a\x01\"]",         // raw control character
        "// note\n[1]",        // comments are not JSON
        "]]]]"
        "[[[[1]]]]",  // unbalanced
    };
    // The last two literals have no comma between them, so they join into a single case,
    // "]]]][[[[1]]]]".
    for (const char* text : cases) EXPECT_FALSE(parseJsonValue(text).has_value()) << text;
}

// An array's elements one at a time give what the whole document gives, and the same texts fail.
TEST(JsonParse, ArrayElementsOneAtATimeFollowTheDocumentsRules) {
    const std::string array = R"([{"a":[1,{"b":2}]}, 3, "x", [[]], {"c":{"d":null}}])";
    std::vector<Json> seen;
    // The callback receives a mutable reference, so it can move each element out instead of
    // copying it.
    EXPECT_TRUE(forEachArrayElement(array, [&](Json& element) { seen.push_back(std::move(element)); }));
    EXPECT_EQ(Json(seen), *parseJsonDocument(array));
    // An empty array, even with spaces around it, succeeds and never calls the callback.
    EXPECT_TRUE(forEachArrayElement(" [ ] ", [](Json&) { ADD_FAILURE(); }));

    // The outer array counts toward the depth, so its elements may nest one level less than a
    // whole document.
    const std::string deep = "[" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "]";
    // In the fourth case a good element comes before a bad one. The call must still return false,
    // even though the callback already ran once.
    for (const std::string& text : {std::string(R"({"a":1})"), std::string("3"), std::string("[1,]"),
                                    std::string("[{\"a\":1}, [1e400]]"), std::string("[\"\xff\"]"), deep}) {
        EXPECT_FALSE(forEachArrayElement(text, [](Json&) {})) << text;
    }
}

// Strings of 64 KiB and more are decoded apart from the parser: every document holding them reads as
// the parser alone reads it, and fails where it fails, through a filter or element by element too.
TEST(JsonParse, LongStringsReadAsTheParserReadsThem) {
    // Each value is two runs of 70000 bytes, over 140000 bytes in all, well past the 64 KiB point
    // where the separate decoding applies.
    const std::string run(70000, 'a');
    const auto value = [&](std::string_view inside) { return "\"" + run + std::string(inside) + run + "\""; };
    const std::vector<std::string> documents = {
        "{\"text\":" + value("") + ",\"n\":1}",
        "[1, " + value("") + " , {\"k\":[" + value("") + ",\"short\"]}, " + value("x") + "]",
        "[" + value(R"(\n\"\\\/\b\f\r\t \u00e9 \ud83d\ude00 \u0000 é 𝄞)") + "]",
        "{" + value("") + " : 1, \"b\":" + value("") + "}",  // a long key, left to the parser
        "[" + value("\x01") + "]",                           // a control character
        "[" + value(R"(\ud83d)") + "]",                      // lone surrogates
        "[" + value(R"(\ude00)") + "]",
        "[" + value(R"(\ud83d\u0041)") + "]",
        "[" + value(R"(\x)") + "]",               // an unknown escape
        "[" + value(R"(\u12)") + "]",             // a short one
        "[" + value("\xc3") + "]",                // a cut UTF-8 sequence
        "[" + value("\xed\xa0\x80") + "]",        // an encoded surrogate
        "[" + value("") + " " + value("") + "]",  // no comma
        "{\"a\":" + value("") + "",               // unclosed
        "[" + value("") + ",]",
    };
    for (const std::string& document : documents) {
        const Json expected = Json::parse(document, nullptr, /*allow_exceptions=*/false);
        const auto parsed = parseJsonDocument(document);
        // Only the first 12 and last 30 bytes are printed, so a failure message does not carry 140
        // KB of text.
        const std::string label = document.substr(0, 12) + "…" + document.substr(document.size() - 30);
        ASSERT_EQ(parsed.has_value(), !expected.is_discarded()) << label;
        if (parsed) {
            EXPECT_EQ(*parsed, expected) << label;
        }

        // A filter sees the values in place, and what it leaves out stays out.
        const Json::parser_callback_t dropShort = [](int, Json::parse_event_t event, Json& parsed) {
            // Returning false drops the value. Strings of 1000 bytes or fewer, such as "short" and
            // "x", are dropped and the long ones kept, so the long-string path has to pass its
            // values through the callback too.
            return event != Json::parse_event_t::value || !parsed.is_string() || parsed.size() == 0 ||
                   parsed.get_ref<const std::string&>().size() > 1000;
        };
        const Json filtered = Json::parse(document, dropShort, /*allow_exceptions=*/false);
        const auto parsedFiltered = parseJsonDocument(document, dropShort);
        ASSERT_EQ(parsedFiltered.has_value(), !filtered.is_discarded()) << label;
        if (parsedFiltered) {
            EXPECT_EQ(*parsedFiltered, filtered) << label;
        }

        // Element-by-element reading applies only to arrays, so documents that open with '{' stop
        // here.
        if (document.front() != '[') continue;
        std::vector<Json> elements;
        const bool read = forEachArrayElement(document, [&](Json& element) { elements.push_back(element); });
        ASSERT_EQ(read, !expected.is_discarded()) << label;
        if (read) {
            EXPECT_EQ(Json(elements), expected) << label;
        }
    }
}

TEST(JsonParse, KeepsNumbersAndTextExact) {
    // 9007199254740993 is 2^53 + 1, which no double can hold, so equality shows the value was kept
    // as an integer.
    const auto parsed = parseJsonDocument(R"({"big":9007199254740993,"neg":-12,"f":0.1,"s":"é\/\u00e9"})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["big"].get<std::int64_t>(), 9007199254740993);
    EXPECT_EQ((*parsed)["neg"].get<std::int64_t>(), -12);
    EXPECT_DOUBLE_EQ((*parsed)["f"].get<double>(), 0.1);
    EXPECT_EQ((*parsed)["s"].get<std::string>(), "é/é");
}

TEST(JsonStringBody, DecodesWhatJSONKnowsAndKeepsTheRest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(plain)", "plain"},
        {R"(say \"hi\" \\ \/ \b\f\n\r\t.)", "say \"hi\" \\ / \b\f\n\r\t."},
        {R"(caf\u00e9 \uD83D\uDE00)", "caf\u00e9 \U0001F600"},
        {R"(\ud83d alone, \ude00 alone, \ud83d\u0041)", "\uFFFD alone, \uFFFD alone, \uFFFDA"},
        {R"(\x \u12 \)", R"(\x \u12 \)"},
        {"a\nraw line break", "a\nraw line break"},
        {R"(\\n)", R"(\n)"},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(decodedJsonStringBody(body), text) << body;
}

struct WriterCase {
    Json value;
    std::string expected;
};

TEST(JsonWriter, WritesTheSystemsCompactForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WriterCase cases[] = {
        {300.0, "300"},
        {-2.0, "-2"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {1e300, "1e+300"},
        {1e-7, "1e-07"},
        {9007199254740991.0, "9007199254740991"},
        {12000.5, "12000.5"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
        {Json(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
        {true, "true"},
        {nullptr, "null"},
        {"a/b", "\"a\\/b\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        {"é 日本 😀", "\"é 日本 😀\""},
        {Json::array(), "[]"},
        {Json::object(), "{}"},
        {Json{{"b", 1}, {"a", Json::array({1, "x", nullptr})}, {"B", false}},
         "{\"B\":false,\"a\":[1,\"x\",null],\"b\":1}"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(writeJsonCompact(value), expected) << expected;
}

TEST(JsonWriter, KeysComeOutInByteOrder) {
    const Json value{{"é", 1}, {"z", 2}, {"Z", 3}, {"", 4}};
    // Byte order puts "" before "Z" (0x5A), "Z" before "z" (0x7A), and "z" before "é", whose first
    // byte is 0xC3.
    EXPECT_EQ(writeJsonCompact(value), "{\"\":4,\"Z\":3,\"z\":2,\"é\":1}");
}

TEST(JsonWriter, ReplacesEachInvalidUtf8SequenceWithOneReplacementCharacter) {
    // A valid but cut-off prefix is replaced by one character, as with "\xe6\x97". Each byte that
    // cannot continue its sequence gets its own: "\xed\xa0\x80" fails at 0xA0, giving three.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"a\xff"
         "b",
         "a\uFFFDb"},
        {"\xc3", "\uFFFD"},  // truncated at the end
        {"\xe6\x97"
         "x",
         "\uFFFDx"},                                       // truncated three-byte sequence
        {"\xc0\xaf", "\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xf0\x9f\x98\x80", "😀"},
    };
    for (const auto& [input, expected] : cases) {
        std::string out;
        appendJsonString(out, input);
        EXPECT_EQ(out, "\"" + expected + "\"");
    }
}

TEST(JsonWriter, OutputReadsBackAsTheSameValue) {
    const auto parsed = parseJsonDocument(
        R"({"n":[0.30000000000000004,1e-300,-123456789.125,4503599627370497.5],"s":"\/\u0000\u00ff\ud83d\ude00","o":{"k":[true,null]}})");
    ASSERT_TRUE(parsed.has_value());
    // Json's == takes 1 and 1.0 as equal, so this checks values only. Types are checked in the
    // next test.
    const auto reparsed = parseJsonDocument(writeJsonCompact(*parsed));
    ASSERT_TRUE(reparsed.has_value());
    EXPECT_EQ(*reparsed, *parsed);
}

// Equal values of the same types all the way down (1 and 1.0 compare equal, but read differently).
bool sameValueAndTypes(const Json& a, const Json& b) {
    // Json's == already compares the whole value, so the walk below only adds type checks on each
    // member and element.
    if (a.type() != b.type() || a != b) return false;
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameValueAndTypes(a[i], b[i])) return false;
        }
    }
    if (a.is_object()) {
        for (const auto& [key, member] : a.items()) {
            if (!sameValueAndTypes(member, b.at(key))) return false;
        }
    }
    return true;
}

TEST(JsonWriter, TellsWhetherAValueReadsBackAsItselfFromItsText) {
    const Json atCap = *parseJsonDocument(nested(kMaxJsonDepth));
    // 3.0 is written "3" and reads back as an integer. -0.0 becomes "0", and NaN becomes null. A
    // signed 5 reads back unsigned, while -5 stays signed. Invalid UTF-8 is replaced, in a value
    // or in a key.
    const std::vector<std::pair<Json, bool>> cases = {
        {*parseJsonDocument(R"({"a":[1,-2,2.5,1e300,"x\u00e9\/",null,true,{"b":[]}],"":""})"), true},
        {atCap, true},
        {Json::array({atCap}), false},  // one level past the cap
        {Json::array({3.0}), false},    // a whole float comes back an integer
        {Json::array({-0.0}), false},
        {Json::array({std::numeric_limits<double>::quiet_NaN()}), false},
        {Json::array({std::int64_t{5}}), false},  // a signed integer comes back unsigned
        {Json::array({std::int64_t{-5}}), true},
        {Json::array({std::string("bad \xff byte")}), false},
        {Json{{std::string("\xfe"), 1u}}, false},
    };
    for (const auto& [value, readsBack] : cases) {
        // The replace handler keeps dump from throwing on the invalid UTF-8 in some cases.
        SCOPED_TRACE(value.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 80));
        EXPECT_EQ(readsBackAsItself(value), readsBack);
        const auto reread = parseJsonValue(writeJsonCompact(value));
        // The predicate and an actual write-then-parse must give the same answer for every case.
        EXPECT_EQ(reread && sameValueAndTypes(*reread, value), readsBack);
    }
}

TEST(JsonWriter, AppendsToExistingText) {
    std::string out = "x=";
    // The append helpers add to the end of the string and keep what it already holds.
    appendJsonNumber(out, 2.5);
    out += ',';
    appendJsonString(out, "/");
    EXPECT_EQ(out, "x=2.5,\"\\/\"");
}

// The counted size is the written text's, whatever the value holds; appended, the text is the same.
TEST(JsonWriter, CountsTheSizeItWrites) {
    // These include invalid UTF-8, whose replacement characters change the length, and NaN written
    // as null, so the count must follow what is actually written rather than the input bytes.
    const Json values[] = {
        Json::parse(
            R"({"a":[1,-2,2.5,1e300,1.0,-0.0,18446744073709551615,"x\u00e9\/\n\u0001",null,true,false,{"b":[]}],"":""})"),
        Json("\xff\xc3 cut and \xed\xa0\x80 invalid UTF-8 \xf0\x9f\x98\x80"),
        Json(std::nan("")),
        Json::array(),
        Json::binary({1, 2}),
    };
    for (const Json& value : values) {
        const std::string written = writeJsonCompact(value);
        EXPECT_EQ(compactJsonSize(value), written.size()) << written;
        std::string appended = "[";
        appendJsonCompact(appended, value);
        EXPECT_EQ(appended, "[" + written) << written;
    }
}

TEST(JsonAccessors, ReturnTheMemberOnlyWhenItHasTheType) {
    // jsonNumber accepts both the integer 3 and the float 2.5. jsonMember returns a pointer: null
    // when the key is missing, and non-null for a member whose value is null.
    const Json object{{"s", "text"}, {"n", 3}, {"f", 2.5}, {"b", true}, {"z", nullptr}};
    EXPECT_EQ(jsonString(object, "s"), "text");
    EXPECT_EQ(jsonNumber(object, "n"), 3.0);
    EXPECT_EQ(jsonNumber(object, "f"), 2.5);
    EXPECT_EQ(jsonBool(object, "b"), true);
    EXPECT_EQ(jsonString(object, "n"), std::nullopt);
    EXPECT_EQ(jsonNumber(object, "s"), std::nullopt);
    EXPECT_EQ(jsonBool(object, "n"), std::nullopt);
    EXPECT_EQ(jsonString(object, "missing"), std::nullopt);
    ASSERT_NE(jsonMember(object, "z"), nullptr);
    EXPECT_TRUE(jsonMember(object, "z")->is_null());
    // Not an object: nothing, and no exception.
    for (const Json& other : {Json::array({1}), Json("s"), Json(nullptr)}) {
        EXPECT_EQ(jsonMember(other, "s"), nullptr);
        EXPECT_EQ(jsonString(other, "s"), std::nullopt);
    }
}

}  // namespace
}  // namespace tolva
