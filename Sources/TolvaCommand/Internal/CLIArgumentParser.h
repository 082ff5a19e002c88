#pragma once
// The grammar of the `tolva` command: the words after the program name become one ParsedCommand,
// or a CLIError whose message the command prints. Parsing reads nothing but the words, the clock
// and the user's calendar: no file, no database.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Kinds.h"
#include "LibraryQueries/TolvaVocabulary.h"
#include "Platform/Date.h"
#include "Platform/Error.h"

namespace tolva {

// A usage error of the command line; its message is printed as the failure's "error" unchanged.
class CLIError : public Error {
public:
    explicit CLIError(const std::string& message) : Error(message) {}
    std::string message() const { return description(); }
};

// The words after the command word, sorted into positional words, option values and flags.
struct ParsedOptions {
    std::vector<std::string> positionals;                    // in the order given
    std::map<std::string, std::vector<std::string>> values;  // option name (no "--") → values in order
    std::set<std::string> flags;                             // only "sync" and "include-hidden"

    // The last value given for the option, or none.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of the option split at "," with empty pieces dropped, untrimmed; empty when absent.
    std::vector<std::string> list(std::string_view name) const;
    bool boolFlag(std::string_view name) const { return flags.contains(std::string(name)); }

    bool operator==(const ParsedOptions&) const = default;
};

// One parsed call. `limit` and `offset` are never negative; `sync` is the "--sync" flag.
struct ParsedCommand {
    struct Instructions {
        TolvaOutputFormat format = TolvaOutputFormat::json;
        bool operator==(const Instructions&) const = default;
    };
    struct Schema {
        TolvaOutputFormat format = TolvaOutputFormat::json;
        bool operator==(const Schema&) const = default;
    };
    struct Sync {
        TolvaOutputFormat format = TolvaOutputFormat::json;
        bool operator==(const Sync&) const = default;
    };
    struct List {
        TolvaListEntity entity;
        AnalyticsFilters filters;
        std::int64_t limit;
        std::int64_t offset;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const List&) const = default;
    };
    struct Get {
        TolvaGetEntity entity;
        std::string id;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const Get&) const = default;
    };
    struct Search {
        TolvaSearchEntity entity;
        std::string text;
        AnalyticsFilters filters;
        std::int64_t limit;
        std::int64_t offset;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const Search&) const = default;
    };
    struct AnalyzeBreakdown {
        TolvaAnalyzeDimension dimension;
        TolvaMetric metric;
        AnalyticsFilters filters;
        std::int64_t limit;
        std::int64_t offset;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const AnalyzeBreakdown&) const = default;
    };
    struct AnalyzeTrend {
        TolvaMetric metric;
        TolvaTrendBucket bucket;
        AnalyticsFilters filters;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const AnalyzeTrend&) const = default;
    };
    struct AnalyzeCooccurrence {
        TolvaAnalyzeDimension entity;
        AnalyticsFilters filters;
        std::int64_t limit;
        std::int64_t offset;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const AnalyzeCooccurrence&) const = default;
    };
    struct AnalyzeSpeed {
        TolvaAnalyzeDimension dimension;
        AnalyticsFilters filters;
        std::int64_t limit;
        std::int64_t offset;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const AnalyzeSpeed&) const = default;
    };
    struct AnalyzeUsage {
        AnalyticsFilters filters;
        bool sync;
        TolvaOutputFormat format;
        bool operator==(const AnalyzeUsage&) const = default;
    };

    using Value = std::variant<Instructions, Schema, Sync, List, Get, Search, AnalyzeBreakdown, AnalyzeTrend,
                               AnalyzeCooccurrence, AnalyzeSpeed, AnalyzeUsage>;
    Value value;

    // The `format` of whichever case the command holds.
    TolvaOutputFormat outputFormat() const;
    bool operator==(const ParsedCommand&) const = default;
};

class CLIArgumentParser {
public:
    // The words after the program name, in order. Relative dates ("today", "7d", …) are taken from
    // `clock` at the moment each bound is read.
    explicit CLIArgumentParser(std::vector<std::string> arguments,
                               std::shared_ptr<const Clock> clock = systemClock());

    // The command, or a CLIError with the first failing check's message (option splitting, then the
    // command's own words, then filters, limit, cursor, and format last).
    ParsedCommand parse() const;

    // Splits words into options: "--sync" and "--include-hidden" are flags; every other "--name"
    // takes the next word as its value whatever it is. Fails when a value-taking option is last.
    static ParsedOptions parseOptions(const std::vector<std::string>& words);

    // The shared read filters of the options, in the order --client, --project, the id and name
    // sets, --include-hidden, --since, --until.
    AnalyticsFilters filters(const ParsedOptions& options) const;
    static SourceKind parseSourceKind(std::string_view text);
    // A "--since" (lower) or "--until" (upper) bound: a keyword (today, 7d, 30d, week, month, all,
    // now; any case), an internet date-time with fractional seconds, or a local yyyy-MM-dd day.
    std::optional<Date> parseDateBoundary(const std::optional<std::string>& value, bool isUpperBound) const;
    // "--limit", default 100, and "--cursor", default 0: decimal, 0 or more.
    static std::int64_t parseLimit(const ParsedOptions& options);
    static std::int64_t parseOffset(const ParsedOptions& options);
    // "--format": json (the default) or text.
    static TolvaOutputFormat outputFormat(const ParsedOptions& options);

private:
    // What every read command takes after its own words, read in this order; limit and offset only
    // when `paged`.
    struct ReadOptions {
        AnalyticsFilters filters;
        std::int64_t limit = 0;
        std::int64_t offset = 0;
        bool sync = false;
        TolvaOutputFormat format = TolvaOutputFormat::json;
    };
    ReadOptions readOptions(const ParsedOptions& options, bool paged) const;

    ParsedCommand parseList(const ParsedOptions& options) const;
    ParsedCommand parseGet(const ParsedOptions& options) const;
    ParsedCommand parseSearch(const ParsedOptions& options) const;
    ParsedCommand parseAnalyze(const ParsedOptions& options) const;

    std::vector<std::string> arguments_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace tolva
