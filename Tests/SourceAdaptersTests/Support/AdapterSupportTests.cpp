#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "SourceAdapters/Support/AdapterSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace AS = AdapterSupport;
constexpr Date kFallback = -1;

// Seconds or milliseconds by size; a date outside 1990 to 2100 in its unit dates nothing real.
TEST(AdapterSupportDateTest, NumericRule) {
    struct Case {
        double number;
        Date expected;
    };
    const Case cases[] = {
        {1700000000, 1700000000},
        {1700000000123.5, 1700000000.1235},  // milliseconds; fractions of a millisecond remain
        {631152000, 631152000},              // 1990-01-01T00:00:00Z, the first plausible second
        {631151999.999, kFallback},
        {4133980799.5, 4133980799.5},  // the last moments of 2100
        {4133980800, kFallback},
        {9999999999.0, kFallback},      // the largest count of seconds: 2286
        {10000000000.0, kFallback},     // the smallest of milliseconds: April 1970
        {631152000000, 631152000},      // 1990 in milliseconds
        {4133980800000, kFallback},     // 2101 in milliseconds
        {1700000000123456, kFallback},  // microseconds, read as milliseconds: the year 55,840
        {1e18, kFallback},
        {1e300, kFallback},
        {1.25, kFallback},
        {0, kFallback},
        {-1700000000, kFallback},
        {std::nan(""), kFallback},
        {INFINITY, kFallback},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AS::dateFrom(c.number, kFallback), c.expected) << std::fixed << c.number;
}

TEST(AdapterSupportDateTest, LooseValues) {
    struct Case {
        Json value;
        Date expected;
    };
    const Case cases[] = {
        {1700000000, 1700000000},
        {1700000000500LL, 1700000000.5},
        {1700000000123456LL, kFallback},
        {1e18, kFallback},
        {1e300, kFallback},
        {true, kFallback},  // a boolean is no date
        {false, kFallback},
        {"1700000000", 1700000000},
        {"1.7e9", 1700000000},
        {"1e300", kFallback},
        {" 1700000000", kFallback},
        {"1700000000 ", kFallback},
        {"0", kFallback},
        {"2024-01-02T03:04:05Z", kFallback},
        {Json::array({1700000000}), kFallback},
        {Json::object({{"t", 1700000000}}), kFallback},
        {nullptr, kFallback},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AS::dateFrom(&c.value, kFallback), c.expected) << c.value.dump();
    EXPECT_EQ(AS::dateFrom(nullptr, kFallback), kFallback);
}

TEST(AdapterSupportDateTest, ISO8601) {
    const Date base = 1704164645;  // 2024-01-02T03:04:05Z
    EXPECT_EQ(AS::dateFromISO8601("2024-01-02T03:04:05Z"), base);
    EXPECT_EQ(AS::dateFromISO8601("2024-01-02T03:04:05.250Z"), base + 0.25);
    EXPECT_EQ(AS::dateFromISO8601("2024-01-02T05:04:05+02:00"), base);
    EXPECT_EQ(AS::dateFromISO8601("2024-01-02 03:04:05"), base);  // zone-less texts are UTC
    EXPECT_EQ(AS::dateFromISO8601("2024-01-02 03:04:05.500"), base + 0.5);
    EXPECT_EQ(AS::dateFromISO8601("1990-01-01T00:00:00Z"), 631152000);
    for (const char* bad : {"2024-01-02", " 2024-01-02T03:04:05Z", "2024-01-02 03:04:05Z", "2024-01-02 03:04",
                            "2024-13-02 03:04:05", "2024-01-02 03:04:05.5", "yesterday", "",
                            // well formed, but outside 1990 to 2100
                            "1989-12-31T23:59:59Z", "2101-01-01T00:00:00.000Z", "0001-01-01 00:00:00",
                            "9999-12-31T23:59:59Z"}) {
        EXPECT_EQ(AS::dateFromISO8601(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(AS::dateFromISO8601(std::nullopt), std::nullopt);
}

// The date a log line carries, in either form: absent when it has none.
TEST(AdapterSupportDateTest, CarriedDates) {
    struct Case {
        Json value;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {1700000000, 1700000000},
        {1700000000500LL, 1700000000.5},
        {"1700000000", 1700000000},
        {"2024-01-02T03:04:05.250Z", 1704164645.25},
        {"2024-01-02 03:04:05", 1704164645},
        {0, std::nullopt},
        {"0", std::nullopt},
        {-3, std::nullopt},
        {true, std::nullopt},
        {1e18, std::nullopt},
        {1e300, std::nullopt},
        {1700000000123456LL, std::nullopt},
        {"1700000000123456", std::nullopt},
        {"1970-01-01T00:00:01Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {Json::object({{"t", 1700000000}}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AS::carriedDate(&c.value), c.expected) << c.value.dump();
    EXPECT_EQ(AS::carriedDate(nullptr), std::nullopt);
}

TEST(AdapterSupportTextTest, ExtractText) {
    struct Case {
        Json value;
        std::string expected;
    };
    const Case cases[] = {
        {"  as is  ", "  as is  "},
        {Json::array({"one", " \n", "two"}), "one\n\ntwo"},
        {Json::array({" ", ""}), ""},
        {Json::object({{"text", 5}, {"value", "from value"}}), "from value"},
        {Json::object({{"content", "c"}, {"text", "t"}}), "t"},
        // A present key of the second list ends the search, even when it gives nothing.
        {Json::object({{"input_text", Json::array()}, {"message", "m"}}), ""},
        {Json::object({{"content", Json::array({Json::object({{"text", "a"}}), "b"})}}), "a\n\nb"},
        {Json::object({{"delta", Json::object({{"text", "d"}})}, {"message", "m"}}), "m"},
        {Json::object({{"x", "first"}, {"y", Json::object({{"z", "second"}})}, {"w", " "}}),
         "first\n\nsecond"},
        {Json::object(), ""},
        // A picture is never text: its block says where it stood, whatever holds its payload.
        {Json::array(
             {Json::object(
                  {{"type", "image"},
                   {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", "iVBORw0KGgo"}}}}),
              Json::object({{"type", "text"}, {"text", "what is this?"}})}),
         "[Image]\n\nwhat is this?"},
        {Json::object({{"type", "input_image"}, {"image_url", "data:image/png;base64,iVBORw0KGgo"}}),
         "[Image]"},
        {Json::object({{"type", "image_url"}, {"image_url", {{"url", "https://example.com/a.png"}}}}),
         "[Image]"},
        {Json::array({Json::object({{"inlineData", {{"mimeType", "image/png"}, {"data", "iVBORw0KGgo"}}}}),
                      Json::object({{"text", "and this?"}})}),
         "[Image]\n\nand this?"},
        {Json::object({{"inline_data", {{"mime_type", "IMAGE/JPEG"}, {"data", "/9j/4AAQ"}}}}), "[Image]"},
        // Inline data that is no picture keeps the general rule.
        {Json::object({{"inlineData", {{"mimeType", "text/plain"}, {"data", "aGk="}}}}),
         "aGk=\n\ntext/plain"},
        {42, "42"},
        {1.5, "1.5"},
        {true, "true"},
        {nullptr, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(AS::extractText(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(AS::extractText(nullptr), "");
}

TEST(AdapterSupportTextTest, Role) {
    using R = ConversationRole;
    struct Case {
        std::optional<std::string> text;
        R expected;
    };
    const Case cases[] = {
        {" Assistant\n", R::assistant}, {"Tool_Result", R::tool},   {"HUMAN", R::user},
        {"roo code", R::assistant},     {"model", R::assistant},    {"warning", R::system},
        {"developer", R::unknown},      {"bot", R::unknown},        {"", R::unknown},
        {"user_x", R::unknown},         {std::nullopt, R::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AS::roleFrom(c.text, R::unknown), c.expected) << c.text.value_or("nil");
    EXPECT_EQ(AS::roleFrom("bot", R::assistant), R::assistant);
    const Json line = Json::parse(R"({"role":"model"})");
    EXPECT_EQ(AS::roleFrom(jsonString(line, "role"), R::unknown), R::assistant);
    EXPECT_EQ(AS::roleFrom(jsonString(line, "missing"), R::user), R::user);
}

TEST(AdapterSupportTextTest, Title) {
    const std::vector<std::optional<std::string>> candidates = {std::nullopt, " \n", "  Fix the build  ",
                                                                "later"};
    EXPECT_EQ(AS::titleFrom(candidates, "Untitled", 100), "Fix the build");
    EXPECT_EQ(AS::titleFrom(candidates, "Untitled", 3), "Fix");
    EXPECT_EQ(AS::titleFrom({" ", std::nullopt}, " Untitled ", 4), " Unt");
    EXPECT_EQ(AS::titleFrom({}, "", 10), "");
    // Characters as the user perceives them: e + combining acute counts once.
    EXPECT_EQ(AS::titleFrom({"e\u0301te\u0301"}, "", 2), "e\u0301t");
}

// Gemini CLI's "/init", Aider's "/add", Copilot's "/model" say what the tool was told, not what
// the conversation is about.
TEST(AdapterSupportTextTest, TitlesPassOverSlashCommands) {
    const auto message = [](ConversationRole role, std::string text) {
        MessageRecord record;
        record.role = role;
        record.text = std::move(text);
        return record;
    };
    using R = ConversationRole;
    const struct {
        std::vector<MessageRecord> messages;
        std::optional<std::string> expected;
    } cases[] = {
        {{message(R::assistant, "hello"), message(R::user, "fix the build")}, "fix the build"},
        {{message(R::user, "/init"), message(R::assistant, "ok"), message(R::user, "add a test")},
         "add a test"},
        {{message(R::user, "  /model x"), message(R::user, "/exit")}, "  /model x"},
        {{message(R::assistant, "only the model spoke")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AS::firstUserText(c.messages), c.expected) << c.messages.size();
}

TEST(AdapterSupportIdentifierTest, StableIdentifiers) {
    EXPECT_EQ(AS::stableConversationID(SourceKind::rooCode, "/a b/c:d"), "rooCode:/a b/c:d");
    EXPECT_EQ(AS::stableConversationID(SourceKind::codex, ""), "codex:");
    EXPECT_EQ(AS::stableMessageID(SourceKind::claudeDesktop, "x", 12), "claudeDesktop:x:message:12");
    EXPECT_EQ(AS::stableMessageID(SourceKind::claudeDesktop, "x", -1), "claudeDesktop:x:message:-1");
    const std::string conversation = AS::stableConversationID(SourceKind::cursor, "/p.md");
    EXPECT_EQ(AS::stableMessageID(SourceKind::cursor, conversation, 0), "cursor:cursor:/p.md:message:0");
}

TEST(AdapterSupportJsonTest, JsonStringWritesSortedCompactText) {
    EXPECT_EQ(AS::jsonString(Json::object({{"b", 1}, {"a", "/x/y"}})), R"({"a":"\/x\/y","b":1})");
    EXPECT_EQ(AS::jsonString(Json::array({1.5, 300.0, nullptr, true})), "[1.5,300,null,true]");
    EXPECT_EQ(AS::jsonString(Json::object()), "{}");
    EXPECT_EQ(AS::jsonString(Json("bare")), std::nullopt);
    EXPECT_EQ(AS::jsonString(Json(3)), std::nullopt);
    EXPECT_EQ(AS::jsonString(Json::object({{"n", std::nan("")}})), std::nullopt);
    EXPECT_EQ(AS::jsonString(Json::array({Json::array({INFINITY})})), std::nullopt);

    Json deep = Json::array();
    for (int i = 0; i < 2000; ++i) deep = Json::array({std::move(deep)});
    EXPECT_EQ(AS::jsonString(deep), std::nullopt);
}

class AdapterSupportLoaderTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory;
};

TEST_F(AdapterSupportLoaderTest, TextAndJsonLoaders) {
    const auto object = directory.write("o.json", R"({"a":[1,2]})");
    const auto array = directory.write("a.json", "[1, {\"b\": 2}]");
    const auto latin1 = directory.write("l.txt", "caf\xe9");
    const auto broken = directory.write("b.json", "{\"a\":");
    const auto missing = directory.path() / "missing.json";

    EXPECT_EQ(AS::loadTextFile(object), R"({"a":[1,2]})");
    EXPECT_EQ(AS::loadDataFile(latin1), "caf\xe9");
    EXPECT_EQ(AS::loadTextFile(latin1), std::nullopt);
    EXPECT_EQ(AS::loadTextFile(missing), std::nullopt);
    EXPECT_EQ(AS::loadTextFile(directory.path()), std::nullopt);  // a folder is no file

    EXPECT_EQ(AS::loadJSONObject(object), Json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(AS::loadJSONObject(array), std::nullopt);
    EXPECT_EQ(AS::loadJSONArray(array), Json::parse("[1,{\"b\":2}]"));
    EXPECT_EQ(AS::loadJSONArray(object), std::nullopt);
    EXPECT_EQ(AS::loadJSONObject(broken), std::nullopt);
    EXPECT_EQ(AS::loadJSONObject(missing), std::nullopt);

    // Nesting far beyond any real document is unreadable, not a crash.
    const auto deep = directory.write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_EQ(AS::loadJSONArray(deep), std::nullopt);
}

TEST_F(AdapterSupportLoaderTest, RefusesHugeFilesAndFifos) {
    const auto big = directory.write("big.txt", std::string(1000, 'x'));
    EXPECT_EQ(AS::loadDataFile(big, 999), std::nullopt);
    EXPECT_EQ(AS::loadDataFile(big, 1000)->size(), 1000u);

    const auto fifo = directory.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(AS::loadDataFile(fifo), std::nullopt);  // returns at once: no writer is waited for
}

}  // namespace
}  // namespace tolva
