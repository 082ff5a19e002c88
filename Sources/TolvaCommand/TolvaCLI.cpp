/*
 * Turns the words after the program name into one printed envelope. The parser builds a
 * ParsedCommand, std::visit hands its case to a CommandRunner overload, and each overload returns
 * a TolvaCLIExecution. Instructions and schema answer from the fixed schema and open no library.
 * Sync opens the library for writing, creating it when missing. Every read opens it once, syncs
 * first only when asked, applies the message-listing rule, then runs a single query through
 * AnalyticsQueryService. Anything thrown on the way, from parsing to rendering, is caught in run
 * and becomes the failure envelope.
 */
#include "TolvaCommand/Internal/TolvaCLI.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "AppCore/AppSettingsStore.h"
#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Error.h"
#include "TolvaCommand/Internal/CLIArgumentParser.h"
#include "TolvaCommand/Internal/TolvaCommandSchema.h"

namespace tolva {
namespace {

// Thrown as a CLIError by read, so the user sees this text under "error" unchanged.
constexpr const char* kMessageListingRule =
    "Listing messages requires --conversation or another narrowing filter such as --client, --installation, "
    "--project, --model, --tool, or --skill.";

// Dates and hidden conversations never narrow a listing of messages; any of the sets does.
bool filtersAreNarrowed(const AnalyticsFilters& filters) {
    // Example: "--since 7d" alone leaves every set empty, so this is false and listing messages is
    // refused; adding "--model x" makes it true.
    return !filters.conversationIDs.empty() || !filters.sourceKinds.empty() ||
           !filters.installationIDs.empty() || !filters.projectPaths.empty() || !filters.models.empty() ||
           !filters.tools.empty() || !filters.skills.empty();
}

// Builds a sync's "data": the installation count plus each installation's id, kind as its raw text
// and display name, in the order the sync result holds them.
JSONValue syncData(const LibrarySyncResult& result) {
    JSONValue::Array installations;
    for (const SourceInstallation& installation : result.installations) {
        installations.emplace_back(JSONValue::Object{{"id", installation.id},
                                                     {"kind", rawValue(installation.kind)},
                                                     {"display_name", installation.displayName}});
    }
    return JSONValue::Object{{"installation_count", result.installations.size()},
                             {"installations", std::move(installations)}};
}

// The envelope's "command" text, e.g. verb "list" with the messages entity gives "list messages".
template <class E>
std::string commandText(std::string_view verb, E entity) {
    return std::string(verb) + " " + std::string(rawValue(entity));
}

// One read command: what its envelope shows and the one query it runs.
struct ReadCommand {
    std::string command;
    AnalyticsFilters filters;
    bool sync = false;
    TolvaOutputFormat format = TolvaOutputFormat::json;
    // Set only by list messages; it makes read demand a narrowing filter before querying.
    bool listsMessages = false;
    // Each caller's lambda captures its parsed case by reference, which is safe because read calls
    // it before the overload returns.
    std::function<TolvaQueryResult(AnalyticsQueryService&)> query;
};

// Runs one parsed command; every failure is thrown to the caller.
class CommandRunner {
public:
    CommandRunner(const AppRuntimeEnvironment& environment, const UserDefaults& defaults,
                  const TolvaCLI::Options& options)
        : environment_(environment), defaults_(defaults), options_(options) {}

    // With format text the output is the instruction text plus a line feed; with json the envelope
    // carries both the text and the whole schema.
    TolvaCLIExecution operator()(const ParsedCommand::Instructions& c) const {
        const std::string text(TolvaCommandSchema::instructionText());
        return TolvaCLIEnvelope::success(
            "instructions", false, {}, {},
            JSONValue::Object{{"text", text}, {"schema", TolvaCommandSchema::schema()}}, c.format,
            text + "\n");
    }

    TolvaCLIExecution operator()(const ParsedCommand::Schema& c) const {
        return TolvaCLIEnvelope::success("schema", false, {}, {}, TolvaCommandSchema::schema(), c.format);
    }

    // Warnings keep this order: the settings problem first, then each refresh failure as the sync
    // reported it.
    TolvaCLIExecution operator()(const ParsedCommand::Sync& c) const {
        std::vector<std::string> warnings;
        LibrarySyncResult result = syncLibrary(openLibrary(true), warnings);
        for (std::string& failure : result.refreshFailures) warnings.push_back(std::move(failure));
        return TolvaCLIEnvelope::success("sync", true, {}, std::move(warnings), syncData(result), c.format);
    }

    TolvaCLIExecution operator()(const ParsedCommand::List& c) const {
        return read({commandText("list", c.entity), c.filters, c.sync, c.format,
                     c.entity == TolvaListEntity::messages, [&](AnalyticsQueryService& query) {
                         return query.list(c.entity, c.filters, c.limit, c.offset);
                     }});
    }

    // Only a conversation get shows a filter, its id as the one conversation; other get entities
    // report empty filters.
    TolvaCLIExecution operator()(const ParsedCommand::Get& c) const {
        AnalyticsFilters shown;
        if (c.entity == TolvaGetEntity::conversation) shown.conversationIDs = {c.id};
        return read({commandText("get", c.entity), std::move(shown), c.sync, c.format, false,
                     [&](AnalyticsQueryService& query) { return query.get(c.entity, c.id); }});
    }

    TolvaCLIExecution operator()(const ParsedCommand::Search& c) const {
        return read({commandText("search", c.entity), c.filters, c.sync, c.format, false,
                     [&](AnalyticsQueryService& query) {
                         return query.search(c.entity, c.text, c.filters, c.limit, c.offset);
                     }});
    }

    TolvaCLIExecution operator()(const ParsedCommand::AnalyzeBreakdown& c) const {
        return read(
            {"analyze breakdown", c.filters, c.sync, c.format, false, [&](AnalyticsQueryService& query) {
                 return query.analyzeBreakdown(c.dimension, c.metric, c.filters, c.limit, c.offset);
             }});
    }

    TolvaCLIExecution operator()(const ParsedCommand::AnalyzeTrend& c) const {
        return read({"analyze trend", c.filters, c.sync, c.format, false, [&](AnalyticsQueryService& query) {
                         return query.analyzeTrend(c.metric, c.bucket, c.filters);
                     }});
    }

    TolvaCLIExecution operator()(const ParsedCommand::AnalyzeCooccurrence& c) const {
        return read(
            {"analyze cooccurrence", c.filters, c.sync, c.format, false, [&](AnalyticsQueryService& query) {
                 return query.analyzeCooccurrence(c.entity, c.filters, c.limit, c.offset);
             }});
    }

    TolvaCLIExecution operator()(const ParsedCommand::AnalyzeSpeed& c) const {
        return read({"analyze speed", c.filters, c.sync, c.format, false, [&](AnalyticsQueryService& query) {
                         return query.analyzeSpeed(c.dimension, c.filters, c.limit, c.offset);
                     }});
    }

    // The usage query also receives the home folder from the environment.
    TolvaCLIExecution operator()(const ParsedCommand::AnalyzeUsage& c) const {
        return read({"analyze usage", c.filters, c.sync, c.format, false, [&](AnalyticsQueryService& query) {
                         return query.analyzeUsage(c.filters, environment_.homeDirectory);
                     }});
    }

private:
    // Only a sync creates or upgrades the library: a read with no library yet answers as an empty
    // one does and leaves no folder or file behind, and one of an older library says to sync.
    std::shared_ptr<TolvaDatabase> openLibrary(bool forSync) const {
        TolvaDatabase::Options options;
        options.busyTimeout = options_.busyTimeout;
        // A read never creates the library and opens it read-only; the sync path does the
        // opposite.
        options.createMissing = forSync;
        options.onlyReads = !forSync;
        // The command imports before it reads anything, so a first import can be built aside.
        options.buildFirstImportAside = forSync;
        return std::make_shared<TolvaDatabase>(environment_, options);
    }

    // Syncs with the settings as stored; what kept the settings file from being read whole joins
    // the warnings, since the sync then looks in other folders than the user set.
    LibrarySyncResult syncLibrary(std::shared_ptr<TolvaDatabase> database,
                                  std::vector<std::string>& warnings) const {
        // Settings are loaded afresh on every sync, so a changed settings file takes effect on the
        // next call.
        AppSettingsStore::Loaded settings = AppSettingsStore::load(defaults_, environment_.settingsFileURL);
        if (settings.problem) warnings.push_back(std::move(*settings.problem));
        // Without a registry in the options, a default registry is built here, once per sync.
        LibrarySyncService service(std::move(database), options_.adapterRegistry ? *options_.adapterRegistry
                                                                                 : SourceAdapterRegistry());
        return service.syncAll(settings.snapshot, environment_);
    }

    // The library is opened once; a requested sync runs before the query, and its result stays
    // out of the envelope (a sync before a read reports only that it ran, and the settings' problem).
    TolvaCLIExecution read(const ReadCommand& command) const {
        std::shared_ptr<TolvaDatabase> database = openLibrary(command.sync);
        std::vector<std::string> warnings;
        // The sync's result is dropped; only the warnings syncLibrary pushed survive.
        if (command.sync) syncLibrary(database, warnings);
        // Checked after any requested sync, so a refused message listing still leaves that sync's
        // writes in the library.
        if (command.listsMessages && !filtersAreNarrowed(command.filters))
            throw CLIError(kMessageListingRule);
        AnalyticsQueryService service(*database);
        TolvaQueryResult result = command.query(service);
        // Query warnings follow the sync warnings; success then appends the truncation warning
        // when "next_cursor" calls for it.
        for (std::string& warning : result.warnings) warnings.push_back(std::move(warning));
        return TolvaCLIEnvelope::success(command.command, command.sync, command.filters, std::move(warnings),
                                         std::move(result.data), command.format);
    }

    // References into the TolvaCLI that built the runner. The runner is a temporary inside run, so
    // it never outlives them.
    const AppRuntimeEnvironment& environment_;
    const UserDefaults& defaults_;
    const TolvaCLI::Options& options_;
};

}  // namespace

// Delegates with default Options: no registry, so syncs use the default adapters, and a 10-second
// busy timeout.
TolvaCLI::TolvaCLI(AppRuntimeEnvironment environment, UserDefaults defaults)
    : TolvaCLI(std::move(environment), std::move(defaults), Options{}) {}

TolvaCLI::TolvaCLI(AppRuntimeEnvironment environment, UserDefaults defaults, Options options)
    : environment_(std::move(environment)), defaults_(std::move(defaults)), options_(std::move(options)) {}

TolvaCLIExecution TolvaCLI::run(const std::vector<std::string>& arguments) const {
    try {
        // The parser uses its default clock, so relative dates such as "7d" are read against the
        // current time during this parse.
        const ParsedCommand command = CLIArgumentParser(arguments).parse();
        // std::visit picks the CommandRunner overload that matches the case the command holds.
        return std::visit(CommandRunner(environment_, defaults_, options_), command.value);
    } catch (...) {
        // Catches every exception type, a CLIError or a database or rendering failure alike, and
        // turns its description into the failure envelope with exit code 1.
        return TolvaCLIEnvelope::failure(describe(std::current_exception()));
    }
}

}  // namespace tolva
