/*
 * Pins how CLIArgumentParser turns command-line words into a ParsedCommand or a CLIError. The
 * tests cover the defaults each command fills in, the exact text of each failure, how raw options
 * split into positionals, valued options and flags, and how filter options become
 * AnalyticsFilters. Every parse goes through parse(), which builds a parser with a FixedClock at
 * kNow, so relative date keywords resolve to the same instants on every run. failureOf reduces a
 * failure to its message. filtersOf puts "list models" in front so only the filter options vary.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Calendar.h"
#include "TolvaCommand/Internal/CLIArgumentParser.h"

namespace tolva {
namespace {

using Words = std::vector<std::string>;
using PC = ParsedCommand;
// Short aliases so the case tables below can name the output format in one word.
constexpr auto json = TolvaOutputFormat::json;
constexpr auto text = TolvaOutputFormat::text;

// Calls value() on the result, so a mistyped expected instant throws and fails the test instead of
// quietly comparing against nothing.
Date at(const char* text) { return calendar::parseISO8601(text, true).value(); }

// Wednesday 2025-03-12, 15:30:45.250 in New York (daylight saving time began on Sunday).
const Date kNow = at("2025-03-12T15:30:45.250-04:00");

// Used only as the label printed beside a failed expectation, so the failing case shows its
// command line; {"list", "models"} becomes "list models".
std::string joined(const Words& words) {
    std::string out;
    // A space goes in only once something has been written, so the text never starts with a
    // separator.
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Each call gets its own parser and its own clock fixed at kNow; parse() reports bad words by
// throwing CLIError.
ParsedCommand parse(const Words& words) {
    return CLIArgumentParser(words, std::make_shared<FixedClock>(kNow)).parse();
}

// A case that parses when it should fail returns "(parsed)", which can never equal a real message,
// so the mismatch is visible. Exceptions other than CLIError are not caught and fail the test.
std::string failureOf(const Words& words) {
    try {
        parse(words);
    } catch (const CLIError& error) {
        return error.message();
    }
    return "(parsed)";
}

// std::get throws if the parse yields anything but a List, so a filter case that changes the
// command fails loudly.
AnalyticsFilters filtersOf(const Words& options) {
    Words words = {"list", "models"};
    words.insert(words.end(), options.begin(), options.end());
    // Only the filters are returned; limit, cursor and format are checked elsewhere.
    return std::get<PC::List>(parse(words).value).filters;
}

// Unless the words say otherwise, list-like commands get limit 100, cursor 0, no sync and json
// output. Per the cases, the last repeat of an option wins (--limit 10 then 20 gives 20), "+5" is
// a cursor of 5 and "-0" a cursor of 0. Words and options a command does not read are ignored even
// when their values are invalid, as with --limit x on get. --text takes the next word even when it
// looks like a flag. Cooccurrence falls back to --entity only when --by is absent. Trend buckets
// default to day and speed groups by model.
TEST(CLIArgumentParserTests, CommandsParseWithTheirDefaults) {
    const AnalyticsFilters none;
    struct Case {
        Words words;
        ParsedCommand expected;
    };
    const Case cases[] = {
        {{}, {PC::Instructions{json}}},
        {{"instructions", "--format", "text"}, {PC::Instructions{text}}},
        {{"instructions", "anything", "--limit", "nope"}, {PC::Instructions{json}}},
        {{"schema"}, {PC::Schema{json}}},
        {{"sync", "--format", "text"}, {PC::Sync{text}}},
        {{"list", "models"}, {PC::List{TolvaListEntity::models, none, 100, 0, false, json}}},
        {{"list", "--limit", "5", "models"}, {PC::List{TolvaListEntity::models, none, 5, 0, false, json}}},
        {{"list", "models", "--sync", "--limit", "0"},
         {PC::List{TolvaListEntity::models, none, 0, 0, true, json}}},
        {{"list", "models", "--limit", "10", "--limit", "20", "--cursor", "+5"},
         {PC::List{TolvaListEntity::models, none, 20, 5, false, json}}},
        {{"list", "messages", "--cursor", "-0", "extra"},
         {PC::List{TolvaListEntity::messages, none, 100, 0, false, json}}},
        {{"get", "conversation", "abc", "extra", "--client", "nope", "--limit", "x"},
         {PC::Get{TolvaGetEntity::conversation, "abc", false, json}}},
        {{"get", "message", " id with spaces ", "--sync"},
         {PC::Get{TolvaGetEntity::message, " id with spaces ", true, json}}},
        {{"search", "messages", "--text", "  cache hit "},
         {PC::Search{TolvaSearchEntity::messages, "  cache hit ", none, 100, 0, false, json}}},
        {{"search", "conversations", "--text", "--sync"},
         {PC::Search{TolvaSearchEntity::conversations, "--sync", none, 100, 0, false, json}}},
        {{"analyze", "breakdown", "--by", "tool", "--metric", "cost_usd", "--limit", "3"},
         {PC::AnalyzeBreakdown{TolvaAnalyzeDimension::tool, TolvaMetric::costUSD, none, 3, 0, false, json}}},
        {{"analyze", "trend", "--metric", "cost_usd", "--limit", "-1", "--cursor", "x"},
         {PC::AnalyzeTrend{TolvaMetric::costUSD, TolvaTrendBucket::day, none, false, json}}},
        {{"analyze", "trend", "--metric", "latency_ms", "--bucket", "week", "--sync"},
         {PC::AnalyzeTrend{TolvaMetric::latencyMS, TolvaTrendBucket::week, none, true, json}}},
        {{"analyze", "cooccurrence", "--entity", "project"},
         {PC::AnalyzeCooccurrence{TolvaAnalyzeDimension::project, none, 100, 0, false, json}}},
        {{"analyze", "cooccurrence", "--by", "skill", "--entity", "nope"},
         {PC::AnalyzeCooccurrence{TolvaAnalyzeDimension::skill, none, 100, 0, false, json}}},
        {{"analyze", "speed"}, {PC::AnalyzeSpeed{TolvaAnalyzeDimension::model, none, 100, 0, false, json}}},
        {{"analyze", "speed", "--by", "client", "--cursor", "7"},
         {PC::AnalyzeSpeed{TolvaAnalyzeDimension::client, none, 100, 7, false, json}}},
        {{"analyze", "usage", "--limit", "nope", "--sync"}, {PC::AnalyzeUsage{none, true, json}}},
        // An option no command reads is kept and ignored; "--" alone is an option with no name.
        {{"list", "tools", "--foo", "bar", "--", "x"},
         {PC::List{TolvaListEntity::tools, none, 100, 0, false, json}}},
    };
    for (const Case& c : cases) {
        // Compares the whole parsed command, so every field of each case is pinned, not only the
        // entity.
        EXPECT_EQ(parse(c.words), c.expected) << joined(c.words);
        // Checks that the outputFormat() accessor reads the same format that equality compared.
        EXPECT_EQ(parse(c.words).outputFormat(), c.expected.outputFormat()) << joined(c.words);
    }
}

// Command names are case-sensitive, and help words are not commands. A limit must be plain decimal
// digits that fit: a sign, a fraction, a leading space or overflow all fail. A cursor may carry a
// plus sign but not a minus. A --text made only of whitespace counts as missing. Client names are
// not trimmed after the comma, so " codex" is unknown. A timestamp without fractional seconds is
// not a valid date. The comments inside the table pin the order of checks between options.
TEST(CLIArgumentParserTests, FailuresCarryTheirExactMessages) {
    struct Case {
        Words words;
        const char* message;
    };
    const Case cases[] = {
        {{"List", "models"}, "Unknown command: List"},
        {{"help"}, "Unknown command: help"},
        {{"--help"}, "Unknown command: --help"},
        {{"list", "models", "--limit"}, "Missing value for option --limit"},
        // Option splitting fails before the command's own words are checked.
        {{"list", "--cursor"}, "Missing value for option --cursor"},
        {{"list", "models", "--limit", "--sync"}, "Invalid --limit value: --sync"},
        {{"list", "models", "--limit", "-1"}, "Invalid --limit value: -1"},
        {{"list", "models", "--limit", "1.5"}, "Invalid --limit value: 1.5"},
        {{"list", "models", "--limit", " 5"}, "Invalid --limit value:  5"},
        {{"list", "models", "--limit", "99999999999999999999"},
         "Invalid --limit value: 99999999999999999999"},
        {{"list", "models", "--cursor", "-3"}, "Invalid --cursor value: -3"},
        {{"list"}, "Usage: tolva list <entity>"},
        {{"list", "model"}, "Usage: tolva list <entity>"},
        {{"get", "conversation"}, "Usage: tolva get <conversation|message|installation> <id>"},
        {{"get", "conversations", "abc"}, "Usage: tolva get <conversation|message|installation> <id>"},
        {{"search", "--text", "x"}, "Usage: tolva search <conversations|messages> --text <query>"},
        {{"search", "messages"}, "search requires --text <query>"},
        {{"search", "messages", "--text", "   "}, "search requires --text <query>"},
        {{"search", "messages", "--text", "\n\t"}, "search requires --text <query>"},
        {{"analyze"}, "Usage: tolva analyze <breakdown|trend|cooccurrence|usage> ..."},
        {{"analyze", "pie"}, "Usage: tolva analyze <breakdown|trend|cooccurrence|usage> ..."},
        {{"analyze", "breakdown", "--metric", "cost_usd"},
         "analyze breakdown requires --by <client|model|project|tool|skill>"},
        {{"analyze", "breakdown", "--by", "tool"}, "analyze breakdown requires --metric <metric>"},
        {{"analyze", "breakdown", "--by", "tool", "--metric", "cost"},
         "analyze breakdown requires --metric <metric>"},
        {{"analyze", "trend"}, "analyze trend requires --metric <metric>"},
        {{"analyze", "trend", "--metric", "cost_usd", "--bucket", "month"},
         "analyze trend requires --bucket <day|week>"},
        {{"analyze", "cooccurrence"}, "analyze cooccurrence requires --by <client|model|tool|skill>"},
        {{"analyze", "cooccurrence", "--by", "nope", "--entity", "tool"},
         "analyze cooccurrence requires --by <client|model|tool|skill>"},
        {{"analyze", "speed", "--by", "day"},
         "analyze speed requires --by <client|model|project|tool|skill>"},
        {{"list", "models", "--client", "Claude"}, "Unknown client: Claude"},
        {{"list", "models", "--client", "claude, codex"}, "Unknown client:  codex"},
        {{"list", "models", "--since", "2025-02-28T10:00:00Z"}, "Invalid date value: 2025-02-28T10:00:00Z"},
        {{"list", "models", "--until", "yesterday"}, "Invalid date value: yesterday"},
        {{"schema", "--format", "TEXT"}, "Unsupported format: TEXT"},
        // The format is checked last: every other problem is reported first.
        {{"list", "models", "--format", "xml", "--limit", "x"}, "Invalid --limit value: x"},
        {{"list", "models", "--format", "xml", "--client", "nope"}, "Unknown client: nope"},
        {{"list", "models", "--format", "xml"}, "Unsupported format: xml"},
        // Filters come before the limit.
        {{"list", "models", "--limit", "x", "--since", "bad"}, "Invalid date value: bad"},
    };
    // Each case is labelled with its words, so a failing line in the table is easy to find.
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.words), c.message) << joined(c.words);
}

// The results show that whether an option takes a value depends on its name, not on the next word.
// --text swallows "--sync" as its value. --include-hidden and the later --sync are flags and
// consume nothing. A single-dash word such as "-x" stays positional.
TEST(CLIArgumentParserTests, OptionsSplitIntoPositionalsValuesAndFlags) {
    const ParsedOptions options =
        CLIArgumentParser::parseOptions({"models", "--text", "--sync", "-x", "--include-hidden", "--tool",
                                         "a,,b,", "--tool", " c", "--sync", "two"});
    EXPECT_EQ(options.positionals, (Words{"models", "-x", "two"}));
    EXPECT_EQ(options.flags, (std::set<std::string>{"include-hidden", "sync"}));
    // value() returns the last value given.
    EXPECT_EQ(options.value("text"), "--sync");
    EXPECT_EQ(options.value("tool"), " c");
    // list() splits every value of the option at commas, drops empty pieces, keeps surrounding
    // spaces and concatenates repeats in order: "a,,b," then " c" gives a, b, " c".
    EXPECT_EQ(options.list("tool"), (Words{"a", "b", " c"}));
    EXPECT_EQ(options.list("missing"), Words{});
    EXPECT_FALSE(options.value("missing"));
    EXPECT_TRUE(options.boolFlag("include-hidden"));
    // A valued option is not a flag, so boolFlag stays false for text even though it was given.
    EXPECT_FALSE(options.boolFlag("text"));
}

// Repeated options merge into sets, so a client named in both --client values appears once. Empty
// comma pieces disappear, while a leading space in a skill name survives. since and until stay
// empty when neither option is given.
TEST(CLIArgumentParserTests, FiltersCollectEveryOption) {
    const AnalyticsFilters filters =
        filtersOf({"--client", "claude,codex", "--client", "gemini,claude", "--installation",
                   "claude:/h/.claude", "--conversation", "claude:1,claude:2", "--model", "gpt-5", "--tool",
                   "Bash,,Read,", "--skill", " pdf", "--include-hidden"});
    EXPECT_EQ(filters.sourceKinds,
              (std::set<SourceKind>{SourceKind::claude, SourceKind::codex, SourceKind::gemini}));
    EXPECT_EQ(filters.installationIDs, (std::set<std::string>{"claude:/h/.claude"}));
    EXPECT_EQ(filters.conversationIDs, (std::set<std::string>{"claude:1", "claude:2"}));
    EXPECT_EQ(filters.models, (std::set<std::string>{"gpt-5"}));
    EXPECT_EQ(filters.tools, (std::set<std::string>{"Bash", "Read"}));
    EXPECT_EQ(filters.skills, (std::set<std::string>{" pdf"}));
    EXPECT_TRUE(filters.includeHidden);
    EXPECT_FALSE(filters.since);
    EXPECT_FALSE(filters.until);
    // Client names must match the kinds' raw values exactly, including their mixed case.
    EXPECT_EQ(filtersOf({"--client", "rooCode,claudeChats"}).sourceKinds,
              (std::set<SourceKind>{SourceKind::rooCode, SourceKind::claudeChats}));
}

// Project paths are trimmed and "~" is expanded from HOME. Doubled slashes, "." and ".." segments
// and trailing slashes are collapsed, and pieces left blank after trimming are dropped. For
// example, " ~/code//app/./src/.. ,  " gives HOME + "/code/app", and "/work/a" and "/work/a/"
// collapse to one entry.
TEST(CLIArgumentParserTests, ProjectsAreNormalisedAndBlankPiecesDropped) {
    // With HOME unset the expected prefix is empty, so the first expectation becomes "/code/app".
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(filtersOf({"--project", " ~/code//app/./src/.. ,  "}).projectPaths,
              (std::set<std::string>{home + "/code/app"}));
    EXPECT_EQ(filtersOf({"--project", "/work/a,/work/a/"}).projectPaths, (std::set<std::string>{"/work/a"}));
}

// Keywords are case-insensitive and resolve against kNow in its local zone. "today" starts at
// local midnight and "now" is kNow itself. "Nd" goes back N days at the same wall-clock time, so
// "7d" keeps 15:30:45.250 but moves to the -05:00 offset across the clock change. "week" and
// "month" start at local midnight of their first day, and "all" removes the bound. A day-only
// until ends at 23:59:59.000 local, not at .999.
TEST(CLIArgumentParserTests, DateBoundsFollowTheKeywordsAndForms) {
    struct Case {
        Words options;
        std::optional<Date> since;
        std::optional<Date> until;
    };
    // Local midnight of kNow's day, still at the daylight offset.
    const Date midnight = at("2025-03-12T00:00:00.000-04:00");
    const Case cases[] = {
        {{"--since", "TODAY", "--until", "today"}, midnight, kNow},
        {{"--since", "7d", "--until", "7D"},
         at("2025-03-05T15:30:45.250-05:00"),
         at("2025-03-05T15:30:45.250-05:00")},
        {{"--since", "30d"}, at("2025-02-10T15:30:45.250-05:00"), std::nullopt},
        // The en_US week starts on Sunday, before the change of clocks.
        {{"--since", "week", "--until", "week"},
         at("2025-03-09T00:00:00.000-05:00"),
         at("2025-03-09T00:00:00.000-05:00")},
        {{"--since", "Month"}, at("2025-03-01T00:00:00.000-05:00"), std::nullopt},
        {{"--since", "all", "--until", "ALL"}, std::nullopt, std::nullopt},
        {{"--since", "now", "--until", "Now"}, kNow, kNow},
        {{"--since", "2025-02-28T10:00:00.000Z"}, at("2025-02-28T10:00:00.000Z"), std::nullopt},
        {{"--until", "2025-02-28T12:00:00.5+02:00"}, std::nullopt, at("2025-02-28T10:00:00.500Z")},
        {{"--since", "2025-02-28", "--until", "2025-02-28"},
         at("2025-02-28T00:00:00.000-05:00"),
         at("2025-02-28T23:59:59.000-05:00")},
        // The day the clocks went forward has 23 hours.
        {{"--until", "2025-03-09"}, std::nullopt, at("2025-03-09T23:59:59.000-04:00")},
        // Only the last value counts; nothing checks the order of the bounds.
        {{"--since", "bad", "--since", "now", "--until", "2020-01-01"},
         kNow,
         at("2020-01-01T23:59:59.000-05:00")},
    };
    for (const Case& c : cases) {
        // Every case goes through "list models", so the bounds are read back from the parsed
        // filters only.
        const AnalyticsFilters filters = filtersOf(c.options);
        EXPECT_EQ(filters.since, c.since) << joined(c.options);
        EXPECT_EQ(filters.until, c.until) << joined(c.options);
    }
}

}  // namespace
}  // namespace tolva
