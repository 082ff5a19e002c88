/*
 * Pins the exact JSON text TolvaCLIEnvelope produces. This covers the filters object built from
 * AnalyticsFilters, the truncation warning derived from a payload's next_cursor, the success and
 * failure envelopes with their exit codes, and a hand-built fallback failure text. Expectations
 * are exact strings in the renderer's pretty style: sorted keys, " : " separators and two-space
 * indentation. indented re-nests a separately rendered block so it can be spliced into a larger
 * expected text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Platform/Json.h"
#include "TolvaCommand/Internal/TolvaCLIEnvelope.h"

namespace tolva {
namespace {

using Texts = std::vector<std::string>;

// A pretty text nested one level deeper.
std::string indented(const std::string& text) {
    // Every newline gains two spaces after it, and the first line gets none because it follows its
    // key on the same line; "{\n  a\n}" becomes "{\n    a\n  }".
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\n  ") : std::string(1, c);
    return out;
}

TEST(TolvaCLIEnvelopeTests, EmptyFiltersShowEveryKey) {
    // Default filters still render every key, each as an empty array, null or false, in
    // alphabetical order.
    EXPECT_EQ(JSONRendering::render(TolvaCLIEnvelope::filtersJSON({}), true),
              "{\n"
              "  \"client\" : [],\n"
              "  \"conversation\" : [],\n"
              "  \"include_hidden\" : false,\n"
              "  \"installation\" : [],\n"
              "  \"model\" : [],\n"
              "  \"project\" : [],\n"
              "  \"since\" : null,\n"
              "  \"skill\" : [],\n"
              "  \"tool\" : [],\n"
              "  \"until\" : null\n"
              "}");
}

// The sets are filled out of order so the rendering must sort them.
TEST(TolvaCLIEnvelopeTests, FilterSetsAreSortedByCodePoint) {
    AnalyticsFilters filters;
    filters.sourceKinds = {SourceKind::cursor,  SourceKind::claude,      SourceKind::codex,
                           SourceKind::rooCode, SourceKind::claudeChats, SourceKind::cline};
    filters.models = {"b", "B", "a", "e\xCC\x81", "\xC3\xA9x"};  // decomposed é sorts as composed é
    filters.projectPaths = {"/w/b", "/w/a"};
    filters.since = 0;
    filters.includeHidden = true;
    const JSONValue json = TolvaCLIEnvelope::filtersJSON(filters);
    // Source kinds sort by their raw names, so the mixed-case ones fall between the all-lowercase
    // ones exactly where a byte comparison puts them.
    EXPECT_EQ(*json.member("client"),
              (JSONValue::Array{"claude", "claudeChats", "cline", "codex", "cursor", "rooCode"}));
    // Rendered to text rather than compared as values, so the byte order of the array is what is
    // checked; uppercase "B" comes before lowercase "a".
    EXPECT_EQ(JSONRendering::render(*json.member("model"), false),
              "[\"B\",\"a\",\"b\",\"e\xCC\x81\",\"\xC3\xA9x\"]");
    EXPECT_EQ(*json.member("project"), (JSONValue::Array{"/w/a", "/w/b"}));
    // A since of 0 renders as the epoch in UTC with millisecond precision.
    EXPECT_EQ(*json.member("since"), JSONValue("1970-01-01T00:00:00.000Z"));
    EXPECT_TRUE(json.member("until")->isNull());
    EXPECT_EQ(*json.member("include_hidden"), JSONValue(true));
}

// A warning is added only when the payload is an object whose next_cursor is a non-empty string. A
// null, numeric, empty or missing cursor adds none, as does an array payload. An identical warning
// already present is not added again, while unrelated warnings do not block it. Only the new
// warnings are returned.
TEST(TolvaCLIEnvelopeTests, TruncationWarningOnlyForANonEmptyCursorText) {
    const std::string warning =
        "Results truncated. Re-run with --cursor 100 or a larger --limit to see more.";
    struct Case {
        JSONValue data;
        Texts existing;
        Texts added;
    };
    const Case cases[] = {
        {JSONValue::Object{{"next_cursor", "100"}}, {}, {warning}},
        {JSONValue::Object{{"next_cursor", "100"}}, {"other"}, {warning}},
        {JSONValue::Object{{"next_cursor", "100"}}, {warning}, {}},
        {JSONValue::Object{{"next_cursor", nullptr}}, {}, {}},
        {JSONValue::Object{{"next_cursor", 100}}, {}, {}},
        {JSONValue::Object{{"next_cursor", ""}}, {}, {}},
        {JSONValue::Object{{"items", JSONValue::Array{}}}, {}, {}},
        {JSONValue::Array{JSONValue::Object{{"next_cursor", "100"}}}, {}, {}},
    };
    for (const Case& c : cases) {
        // Each case is labelled with its payload rendered compactly.
        EXPECT_EQ(TolvaCLIEnvelope::automaticWarnings(c.data, c.existing), c.added)
            << JSONRendering::render(c.data, false);
    }
}

TEST(TolvaCLIEnvelopeTests, SuccessEnvelopeInSortedOrderWithWarningsAppended) {
    // The second argument shows up as "synced". Warnings from the caller come first and the
    // automatic truncation warning is appended after them.
    const TolvaCLIExecution execution = TolvaCLIEnvelope::success(
        "list models", true, {}, {"from the query"}, JSONValue::Object{{"next_cursor", "2"}, {"count", 3}},
        TolvaOutputFormat::json);
    EXPECT_EQ(execution.exitCode, 0);
    // The success text ends with exactly one newline after the closing brace.
    EXPECT_EQ(execution.output,
              "{\n"
              "  \"command\" : \"list models\",\n"
              "  \"data\" : {\n"
              "    \"count\" : 3,\n"
              "    \"next_cursor\" : \"2\"\n"
              "  },\n"
              "  \"filters\" : " +
                  indented(JSONRendering::render(TolvaCLIEnvelope::filtersJSON({}), true)) +
                  ",\n"
                  "  \"ok\" : true,\n"
                  "  \"synced\" : true,\n"
                  "  \"warnings\" : [\n"
                  "    \"from the query\",\n"
                  "    \"Results truncated. Re-run with --cursor 2 or a larger --limit to see more.\"\n"
                  "  ]\n"
                  "}\n");
}

// A text override replaces the envelope only in text format. In json format the same override is
// ignored and the output is the normal envelope. Without an override, text format prints the json
// envelope.
TEST(TolvaCLIEnvelopeTests, TextOverrideOnlyInTextFormat) {
    const JSONValue data = JSONValue::Object{{"text", "hello"}};
    EXPECT_EQ(
        TolvaCLIEnvelope::success("instructions", false, {}, {}, data, TolvaOutputFormat::text, "hello\n"),
        (TolvaCLIExecution{0, "hello\n"}));
    const TolvaCLIExecution asJson =
        TolvaCLIEnvelope::success("instructions", false, {}, {}, data, TolvaOutputFormat::json, "hello\n");
    EXPECT_EQ(asJson,
              TolvaCLIEnvelope::success("instructions", false, {}, {}, data, TolvaOutputFormat::json));
    EXPECT_TRUE(parseJsonDocument(asJson.output));
    EXPECT_EQ(TolvaCLIEnvelope::success("schema", false, {}, {}, data, TolvaOutputFormat::text),
              TolvaCLIEnvelope::success("schema", false, {}, {}, data, TolvaOutputFormat::json));
}

// A non-finite number cannot be written as JSON, so rendering throws JSONRenderingError instead of
// printing an envelope.
TEST(TolvaCLIEnvelopeTests, SuccessWithANonFiniteNumberThrows) {
    const JSONValue data = JSONValue::Object{{"x", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(TolvaCLIEnvelope::success("analyze trend", false, {}, {}, data, TolvaOutputFormat::json),
                 JSONRenderingError);
}

// Failures exit with 1 and use "error" as the command. Their filters are an empty object rather
// than the full empty filter set, and data is null. Quotes and newlines in the message are escaped
// inside the JSON string.
TEST(TolvaCLIEnvelopeTests, FailureEnvelope) {
    const TolvaCLIExecution execution = TolvaCLIEnvelope::failure("Unknown command: \"x\"\nsecond line");
    EXPECT_EQ(execution.exitCode, 1);
    EXPECT_EQ(execution.output,
              "{\n"
              "  \"command\" : \"error\",\n"
              "  \"data\" : null,\n"
              "  \"error\" : \"Unknown command: \\\"x\\\"\\nsecond line\",\n"
              "  \"filters\" : {},\n"
              "  \"ok\" : false,\n"
              "  \"synced\" : false,\n"
              "  \"warnings\" : []\n"
              "}\n");
}

// The hand-written failure text must stay one JSON document whatever the message holds.
TEST(TolvaCLIEnvelopeTests, FallbackFailureEscapesTheMessage) {
    // The message mixes quotes, slashes, a backslash, a newline, a tab and a control character, so
    // each escape path is exercised.
    const std::string message = "path \"/tmp/a\\b\"\nline two\ttab \x01 end";
    const std::string output = TolvaCLIEnvelope::fallbackFailureOutput(message);
    EXPECT_EQ(output,
              "{\n"
              "  \"ok\" : false,\n"
              "  \"error\" : \"path \\\"\\/tmp\\/a\\\\b\\\"\\nline two\\ttab \\u0001 end\"\n"
              "}\n");
    // Parsing the output back must return the original message, proving the escaping is lossless.
    const auto parsed = parseJsonDocument(output);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(jsonString(*parsed, "error"), message);
    EXPECT_EQ(jsonBool(*parsed, "ok"), false);
}

}  // namespace
}  // namespace tolva
