/*
 * Turns command-line words into a ParsedCommand. parse checks the first word against seven
 * commands. parseOptions splits the remaining words into positionals, two bare flags and
 * repeatable "--name value" options. A per-command method then validates what it needs and gathers
 * the filters, paging and format through readOptions. Every failure is thrown as a CLIError
 * carrying a usage-style message. Relative date keywords are resolved against the injected clock
 * when parsing happens.
 */
#include "TolvaCommand/Internal/CLIArgumentParser.h"

#include <algorithm>
#include <utility>

#include "AppCore/ConversationProjectGrouping.h"
#include "LibraryQueries/TolvaDateCoding.h"
#include "Platform/Calendar.h"
#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// The page size used when "--limit" is not given.
constexpr std::int64_t kDefaultLimit = 100;

// An absent text and an unknown one both give nullopt, so requiredOption reports them with the
// same message.
template <class E>
std::optional<E> enumFromOptional(const std::optional<std::string>& text) {
    return text ? enumFromRaw<E>(*text) : std::nullopt;
}

// The first positional word as a value of the vocabulary, or the usage failure.
template <class E>
E positionalEntity(const ParsedOptions& options, const char* usage) {
    // Only the first positional is read as the entity; any later ones are left to the caller.
    if (options.positionals.empty()) throw CLIError(usage);
    const auto entity = enumFromRaw<E>(options.positionals.front());
    if (!entity) throw CLIError(usage);
    return *entity;
}

// A required option of the vocabulary: absent or unknown both fail with `message`.
template <class E>
E requiredOption(const ParsedOptions& options, std::string_view name, const char* message) {
    const auto value = enumFromOptional<E>(options.value(name));
    if (!value) throw CLIError(message);
    return *value;
}

// An optional option of the vocabulary: absent gives the default, unknown fails with `message`.
template <class E>
E defaultedOption(const ParsedOptions& options, std::string_view name, E fallback, const char* message) {
    // A default covers only an absent option. An unknown value still fails: with a day default,
    // "--bucket month" raises the error rather than falling back.
    const auto text = options.value(name);
    if (!text) return fallback;
    const auto value = enumFromRaw<E>(*text);
    if (!value) throw CLIError(message);
    return *value;
}

// Repeated pieces collapse, so "--model a,a" filters on one model.
std::set<std::string> setOf(std::vector<std::string> pieces) {
    return std::set<std::string>(std::make_move_iterator(pieces.begin()),
                                 std::make_move_iterator(pieces.end()));
}

// "--limit 0" is accepted, while "--limit -1" or "--limit abc" fail with, for example, "Invalid
// --limit value: abc".
std::int64_t nonNegativeInteger(const ParsedOptions& options, std::string_view name, std::int64_t fallback) {
    const auto text = options.value(name);
    if (!text) return fallback;
    const auto number = numbers::parseInt64(*text);
    if (!number || *number < 0) throw CLIError("Invalid --" + std::string(name) + " value: " + *text);
    return *number;
}

}  // namespace

// ---- ParsedOptions ----

std::optional<std::string> ParsedOptions::value(std::string_view name) const {
    // The last occurrence wins: "--limit 5 --limit 7" gives "7".
    const auto found = values.find(std::string(name));
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second.back();
}

// Every occurrence is split at commas, and empty pieces are dropped. For example, "--model a,,b
// --model c," gives a, b and c. Spaces are kept, so "a, b" yields " b". The loop ends because
// start moves past each comma it finds.
std::vector<std::string> ParsedOptions::list(std::string_view name) const {
    std::vector<std::string> pieces;
    const auto found = values.find(std::string(name));
    if (found == values.end()) return pieces;
    for (const std::string& value : found->second) {
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t comma = value.find(',', start);
            if (comma == std::string::npos) comma = value.size();
            if (comma > start) pieces.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return pieces;
}

TolvaOutputFormat ParsedCommand::outputFormat() const {
    // Reads the format of whichever command alternative is held, so every alternative needs a
    // `format` member.
    return std::visit([](const auto& command) { return command.format; }, value);
}

// ---- CLIArgumentParser ----

CLIArgumentParser::CLIArgumentParser(std::vector<std::string> arguments, std::shared_ptr<const Clock> clock)
    : arguments_(std::move(arguments)), clock_(std::move(clock)) {}

ParsedCommand CLIArgumentParser::parse() const {
    // With no words at all, the command is instructions in JSON.
    if (arguments_.empty()) return {ParsedCommand::Instructions{TolvaOutputFormat::json}};
    const std::string& command = arguments_.front();
    static constexpr std::string_view kCommands[] = {"instructions", "schema", "sync",   "list",
                                                     "get",          "search", "analyze"};
    // The command is checked before the options, so "tolva foo --limit" reports the unknown
    // command rather than the missing value.
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
        throw CLIError("Unknown command: " + command);
    }
    const ParsedOptions options = parseOptions({arguments_.begin() + 1, arguments_.end()});
    if (command == "instructions") return {ParsedCommand::Instructions{outputFormat(options)}};
    if (command == "schema") return {ParsedCommand::Schema{outputFormat(options)}};
    if (command == "sync") return {ParsedCommand::Sync{outputFormat(options)}};
    if (command == "list") return parseList(options);
    if (command == "get") return parseGet(options);
    if (command == "search") return parseSearch(options);
    // Every other command has been handled above, so only "analyze" reaches this line.
    return parseAnalyze(options);
}

// Only "--sync" and "--include-hidden" stand alone. Any other "--name" takes the next word as its
// value even when that word starts with "--", so "--text --sync" searches for "--sync". A
// single-dash word is positional. Unrecognised names are stored, and have an effect only if a
// parser looks them up.
ParsedOptions CLIArgumentParser::parseOptions(const std::vector<std::string>& words) {
    ParsedOptions options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!word.starts_with("--")) {
            options.positionals.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        if (name == "sync" || name == "include-hidden") {
            options.flags.insert(std::move(name));
            continue;
        }
        // A value-taking option as the last word has nothing to consume.
        if (i + 1 == words.size()) throw CLIError("Missing value for option " + word);
        options.values[std::move(name)].push_back(words[++i]);
    }
    return options;
}

// When not paged, "--limit" and "--cursor" are never read, so even invalid values for them pass
// unchecked.
CLIArgumentParser::ReadOptions CLIArgumentParser::readOptions(const ParsedOptions& options,
                                                              bool paged) const {
    ReadOptions read;
    read.filters = filters(options);
    if (paged) {
        read.limit = parseLimit(options);
        read.offset = parseOffset(options);
    }
    read.sync = options.boolFlag("sync");
    read.format = outputFormat(options);
    return read;
}

ParsedCommand CLIArgumentParser::parseList(const ParsedOptions& options) const {
    const auto entity = positionalEntity<TolvaListEntity>(options, "Usage: tolva list <entity>");
    ReadOptions r = readOptions(options, true);
    return {ParsedCommand::List{entity, std::move(r.filters), r.limit, r.offset, r.sync, r.format}};
}

ParsedCommand CLIArgumentParser::parseGet(const ParsedOptions& options) const {
    static constexpr const char* kUsage = "Usage: tolva get <conversation|message|installation> <id>";
    // The count is checked first, so "tolva get conversation" with no ID fails with the usage
    // line.
    if (options.positionals.size() < 2) throw CLIError(kUsage);
    const auto entity = positionalEntity<TolvaGetEntity>(options, kUsage);
    const bool sync = options.boolFlag("sync");
    return {ParsedCommand::Get{entity, options.positionals[1], sync, outputFormat(options)}};
}

ParsedCommand CLIArgumentParser::parseSearch(const ParsedOptions& options) const {
    const auto entity = positionalEntity<TolvaSearchEntity>(
        options, "Usage: tolva search <conversations|messages> --text <query>");
    const auto text = options.value("text");
    // A present but blank query fails just as a missing one does.
    if (!text || text::isBlank(*text)) throw CLIError("search requires --text <query>");
    ReadOptions r = readOptions(options, true);
    return {ParsedCommand::Search{entity, *text, std::move(r.filters), r.limit, r.offset, r.sync, r.format}};
}

ParsedCommand CLIArgumentParser::parseAnalyze(const ParsedOptions& options) const {
    // The usage line leaves "speed" out; it is accepted all the same.
    const auto mode = positionalEntity<TolvaAnalyzeMode>(
        options, "Usage: tolva analyze <breakdown|trend|cooccurrence|usage> ...");
    switch (mode) {
        case TolvaAnalyzeMode::breakdown: {
            // Both "--by" and "--metric" are required here, and an unknown value fails the same
            // way as an absent one.
            const auto by = requiredOption<TolvaAnalyzeDimension>(
                options, "by", "analyze breakdown requires --by <client|model|project|tool|skill>");
            const auto metric = requiredOption<TolvaMetric>(options, "metric",
                                                            "analyze breakdown requires --metric <metric>");
            ReadOptions r = readOptions(options, true);
            return {ParsedCommand::AnalyzeBreakdown{by, metric, std::move(r.filters), r.limit, r.offset,
                                                    r.sync, r.format}};
        }
        case TolvaAnalyzeMode::trend: {
            const auto metric =
                requiredOption<TolvaMetric>(options, "metric", "analyze trend requires --metric <metric>");
            // The trend defaults to daily buckets and ignores paging.
            const auto bucket = defaultedOption(options, "bucket", TolvaTrendBucket::day,
                                                "analyze trend requires --bucket <day|week>");
            ReadOptions r = readOptions(options, false);
            return {ParsedCommand::AnalyzeTrend{metric, bucket, std::move(r.filters), r.sync, r.format}};
        }
        case TolvaAnalyzeMode::cooccurrence: {
            // "--entity" is only a fallback for an absent "--by", never for an invalid one.
            auto text = options.value("by");
            // For example, "--entity model" applies only when no "--by" is given at all.
            if (!text) text = options.value("entity");
            const auto entity = enumFromOptional<TolvaAnalyzeDimension>(text);
            if (!entity) throw CLIError("analyze cooccurrence requires --by <client|model|tool|skill>");
            ReadOptions r = readOptions(options, true);
            return {ParsedCommand::AnalyzeCooccurrence{*entity, std::move(r.filters), r.limit, r.offset,
                                                       r.sync, r.format}};
        }
        case TolvaAnalyzeMode::speed: {
            // Without "--by", speed is broken down by model.
            const auto by = defaultedOption(options, "by", TolvaAnalyzeDimension::model,
                                            "analyze speed requires --by <client|model|project|tool|skill>");
            ReadOptions r = readOptions(options, true);
            return {
                ParsedCommand::AnalyzeSpeed{by, std::move(r.filters), r.limit, r.offset, r.sync, r.format}};
        }
        // Usage has no options of its own and shares the unpaged return below.
        case TolvaAnalyzeMode::usage:
            break;
    }
    ReadOptions r = readOptions(options, false);
    return {ParsedCommand::AnalyzeUsage{std::move(r.filters), r.sync, r.format}};
}

AnalyticsFilters CLIArgumentParser::filters(const ParsedOptions& options) const {
    AnalyticsFilters filters;
    // An unknown client aborts the whole command rather than being skipped.
    for (const std::string& piece : options.list("client"))
        filters.sourceKinds.insert(parseSourceKind(piece));
    for (const std::string& piece : options.list("project")) {
        // A project that does not normalise is dropped silently instead of failing.
        if (auto path = ConversationProjectGrouping::normalizedProjectPath(piece)) {
            filters.projectPaths.insert(std::move(*path));
        }
    }
    filters.installationIDs = setOf(options.list("installation"));
    filters.conversationIDs = setOf(options.list("conversation"));
    filters.models = setOf(options.list("model"));
    filters.tools = setOf(options.list("tool"));
    filters.skills = setOf(options.list("skill"));
    filters.includeHidden = options.boolFlag("include-hidden");
    // "since" is read as a lower bound and "until" as an upper bound, which changes how "today"
    // and plain days resolve.
    filters.since = parseDateBoundary(options.value("since"), false);
    filters.until = parseDateBoundary(options.value("until"), true);
    return filters;
}

SourceKind CLIArgumentParser::parseSourceKind(std::string_view text) {
    const auto kind = enumFromRaw<SourceKind>(text);
    if (!kind) throw CLIError("Unknown client: " + std::string(text));
    return *kind;
}

// Keywords are matched without regard to case ("Today" works), but the date parsers below receive
// the text exactly as given. "today" gives the start of the day as a lower bound and now as an
// upper bound. "7d" and "30d" go back from now for either bound. "all" removes the bound. A full
// instant is tried before a plain local day.
std::optional<Date> CLIArgumentParser::parseDateBoundary(const std::optional<std::string>& value,
                                                         bool isUpperBound) const {
    if (!value) return std::nullopt;
    // The clock is read once for each boundary, so "since" and "until" each take their own
    // reading.
    const Date now = clock_->now();
    const std::string keyword = text::lowercased(*value);
    if (keyword == "today") return isUpperBound ? now : calendar::startOfDay(now);
    if (keyword == "7d") return calendar::addingDays(now, -7);
    if (keyword == "30d") return calendar::addingDays(now, -30);
    if (keyword == "week") return calendar::startOfWeek(now);
    if (keyword == "month") return calendar::startOfMonth(now);
    if (keyword == "all") return std::nullopt;
    if (keyword == "now") return now;
    if (const auto instant = TolvaDateCoding::date(*value)) return instant;
    if (const auto dayStart = calendar::startOfLocalDay(*value)) {
        // An upper bound takes in the whole day: up to one second before the next day starts.
        return isUpperBound ? calendar::addingDays(*dayStart, 1) - 1 : *dayStart;
    }
    // Text that matches no keyword and neither date form fails the whole command.
    throw CLIError("Invalid date value: " + *value);
}

std::int64_t CLIArgumentParser::parseLimit(const ParsedOptions& options) {
    return nonNegativeInteger(options, "limit", kDefaultLimit);
}

std::int64_t CLIArgumentParser::parseOffset(const ParsedOptions& options) {
    // "--cursor" is the page offset and defaults to the first row.
    return nonNegativeInteger(options, "cursor", 0);
}

TolvaOutputFormat CLIArgumentParser::outputFormat(const ParsedOptions& options) {
    const auto text = options.value("format");
    // Without "--format", output is JSON, and an unknown name fails.
    if (!text) return TolvaOutputFormat::json;
    const auto format = enumFromRaw<TolvaOutputFormat>(*text);
    if (!format) throw CLIError("Unsupported format: " + *text);
    return *format;
}

}  // namespace tolva
