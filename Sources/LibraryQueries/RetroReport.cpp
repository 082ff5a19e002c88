#include "LibraryQueries/RetroReport.h"

#include <algorithm>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ConversationQualityScorer.h"
#include "LibraryQueries/CapabilityScanner.h"
#include "LibraryQueries/QueryOrderings.h"
#include "LibraryQueries/RetroSections.h"
#include "LibraryQueries/SpeedFigures.h"
#include "LibraryQueries/UsageObservations.h"
#include "Persistence/LibraryReader.h"
#include "Persistence/LibraryRows.h"
#include "Platform/Error.h"
#include "Platform/WorkerPool.h"

namespace tolva::RetroReport {
namespace {

// The fact types the report reads: the six facets and the figures of speed and billing.
constexpr AnalyticsFactType kReportFactTypes[] = {
    AnalyticsFactType::model,       AnalyticsFactType::tool,         AnalyticsFactType::skill,
    AnalyticsFactType::command,     AnalyticsFactType::hook,         AnalyticsFactType::mcp,
    AnalyticsFactType::inputTokens, AnalyticsFactType::outputTokens, AnalyticsFactType::costUSD,
    AnalyticsFactType::latencyMS};

// Conversations scored by one task, and the most tasks waiting at once (which bounds the messages
// held in memory while the reading runs ahead of the scoring).
constexpr std::size_t kConversationsPerTask = 256;
constexpr std::size_t kTasksPerWorker = 2;

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw Error("The report was cancelled.");
}

SQLiteValue reportIDs(const std::vector<ConversationRecord>& conversations) {
    std::vector<std::string_view> ids;
    ids.reserve(conversations.size());
    for (const ConversationRecord& conversation : conversations) ids.push_back(conversation.stableID);
    return SQLiteValue::textArray(ids);
}

// Whether the report holds most of the library's conversations: then reading a whole table in
// its stored order is cheaper than looking each conversation up through an index.
bool coversMostOfTheLibrary(SQLiteConnection& library, std::size_t conversations) {
    SQLiteStatement count = library.prepare("SELECT count(*) FROM conversations");
    return count.step() && static_cast<std::int64_t>(conversations) * 2 > count.integer(0);
}

// A statement over the report's facts of the types it uses, giving the conversation's index in the
// report (or its stable id, when `byID`), the type, the name and the number.
SQLiteStatement factRows(SQLiteConnection& library, const SQLiteValue& ids, bool byID) {
    std::vector<std::string_view> types;
    for (AnalyticsFactType type : kReportFactTypes) types.push_back(rawValue(type));
    // The unary plus keeps the type index out of a whole-table read.
    SQLiteStatement row = library.prepare(
        byID
            ? "SELECT conversation_id, fact_type, name, value_number FROM analytics_facts WHERE " +
                  inBoundArray("+fact_type")
            : "SELECT j.key, f.fact_type, f.name, f.value_number FROM json_each(?) AS j JOIN analytics_facts "
              "AS f ON f.conversation_id = j.value WHERE " +
                  inBoundArray("f.fact_type"));
    int position = 0;
    if (!byID) row.bind(++position, ids);
    row.bind(++position, SQLiteValue::textArray(types));
    return row;
}

// The report's facts, interned and tallied for the facets.
UsageTally readFacts(SQLiteConnection& library, const SQLiteValue& ids, bool byID, RetroInputs& inputs) {
    std::unordered_map<std::string_view, std::size_t> indexByID;
    if (byID) {
        for (std::size_t i = 0; i < inputs.conversations.size(); ++i)
            indexByID.emplace(inputs.conversations[i].stableID, i);
    }
    SQLiteStatement row = factRows(library, ids, byID);
    UsageTally tally;
    const double undated = std::numeric_limits<double>::quiet_NaN();
    std::string lastID;
    std::size_t conversation = 0;
    bool known = false;
    while (row.step()) {
        if (!byID) {
            conversation = static_cast<std::size_t>(row.integer(0));
        } else if (!known || row.text(0) != lastID) {
            // Facts come grouped by conversation, so the last answer mostly serves again.
            lastID = row.text(0);
            auto found = indexByID.find(lastID);
            known = true;
            conversation = found == indexByID.end() ? inputs.conversations.size() : found->second;
        }
        if (conversation >= inputs.conversations.size()) continue;
        const auto type = LibraryRows::storedCase<AnalyticsFactType>(row.text(1));
        const std::string_view name = row.text(2);
        inputs.facts[conversation].push_back({type, inputs.names.intern(name), row.optionalReal(3)});
        tally.add(type, name, static_cast<UsageTally::ConversationNumber>(conversation), undated);
    }
    return tally;
}

// The links with either end in the report, newest first.
std::vector<ConversationLink> reportLinks(LibraryReader& reader,
                                          const std::vector<ConversationRecord>& conversations) {
    std::set<std::string_view> ids;
    for (const ConversationRecord& conversation : conversations) ids.insert(conversation.stableID);
    std::vector<ConversationLink> links = reader.allConversationLinks();
    std::erase_if(links, [&](const ConversationLink& link) {
        return !ids.contains(link.sourceConversationID) && !ids.contains(link.linkedConversationID);
    });
    return links;
}

// The conversations whose figures the library does not hold, with what their messages give.
struct FiguresToMake {
    std::vector<std::size_t> conversations;           // indexes in the report
    std::vector<ConversationMessageFigures> figures;  // indexed like `conversations`
};

// The messages of some of them, scored and timed on the worker pool.
struct MessageBatch {
    std::vector<std::size_t> positions;  // in FiguresToMake
    std::vector<std::vector<MessageRecord>> messages;
};

ConversationMessageFigures figuresOf(const ConversationRecord& conversation,
                                     const std::vector<MessageRecord>& messages) {
    ConversationMessageFigures figures;
    figures.messageCount = static_cast<std::int64_t>(messages.size());
    figures.score = ConversationQualityScorer::score(conversation, messages);
    std::vector<SpeedFigures::TimedMessage> timed;
    timed.reserve(messages.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        timed.push_back(
            {messages[m].role, messages[m].createdAt, messages[m].ordinal, static_cast<std::int64_t>(m)});
    }
    figures.responseGapMS = SpeedFigures::meanResponseGap(timed).value_or(0);
    return figures;
}

// Reads the messages of the conversations to make figures of, in the index's order (conversation,
// ordinal, date), and hands each conversation's to the pool. Only user messages' text is read. A
// conversation without messages keeps empty figures: no count, no gap, no score.
void makeFigures(SQLiteConnection& library, const RetroInputs& inputs, FiguresToMake& made,
                 const std::stop_token& stop) {
    std::vector<std::string_view> ids;
    ids.reserve(made.conversations.size());
    for (std::size_t index : made.conversations) ids.push_back(inputs.conversations[index].stableID);
    SQLiteStatement row = library.prepare(
        "SELECT j.key, m.role, m.created_at, m.ordinal, CASE WHEN m.role = 'user' THEN m.text ELSE '' END "
        "FROM json_each(?) AS j JOIN messages AS m ON m.conversation_id = j.value");
    row.bind(1, SQLiteValue::textArray(ids));

    TaskGroup tasks;
    std::deque<std::future<void>> pending;
    const std::size_t maximumPending = kTasksPerWorker * WorkerPool::shared().threadCount();
    MessageBatch batch;
    auto submit = [&] {
        if (batch.positions.empty()) return;
        while (pending.size() >= maximumPending) {
            pending.front().get();
            pending.pop_front();
        }
        pending.push_back(tasks.run([&inputs, &made, batch = std::move(batch)] {
            for (std::size_t n = 0; n < batch.positions.size(); ++n) {
                const std::size_t position = batch.positions[n];
                made.figures[position] =
                    figuresOf(inputs.conversations[made.conversations[position]], batch.messages[n]);
            }
        }));
        batch = {};
        throwIfStopped(stop);
    };
    std::size_t current = std::numeric_limits<std::size_t>::max();
    while (row.step()) {
        const auto position = static_cast<std::size_t>(row.integer(0));
        if (position != current) {
            if (batch.positions.size() >= kConversationsPerTask) submit();
            current = position;
            batch.positions.push_back(position);
            batch.messages.emplace_back();
        }
        MessageRecord message;
        message.role = LibraryRows::storedCase<ConversationRole>(row.text(1));
        message.createdAt = LibraryRows::requiredDate(row, 2);
        message.ordinal = row.integer(3);
        message.text = row.text(4);
        batch.messages.back().push_back(std::move(message));
    }
    submit();
    for (auto& task : pending) task.get();
}

// The report's figures of one conversation; a score names the conversation as the report shows it.
void useFigures(RetroInputs& inputs, std::size_t index, ConversationMessageFigures figures) {
    const ConversationRecord& conversation = inputs.conversations[index];
    inputs.messageCounts[index] = figures.messageCount;
    inputs.messageTimingLatencyMS[index] = figures.responseGapMS;
    if (figures.score) {
        figures.score->conversationID = conversation.stableID;
        figures.score->conversationTitle = conversation.title;
        figures.score->sourceKind = conversation.sourceKind;
        figures.score->projectPath = conversation.projectPath;
    }
    inputs.scores[index] = std::move(figures.score);
}

// Every conversation's figures: those the library holds for its current revision, the others made
// from its messages. Returns the made ones of conversations with a revision, for keeping.
std::vector<ConversationFiguresAtRevision> readFigures(SQLiteConnection& library, const SQLiteValue& ids,
                                                       bool wholeTable, RetroInputs& inputs,
                                                       const std::stop_token& stop) {
    std::vector<std::string_view> idViews;
    idViews.reserve(inputs.conversations.size());
    for (const ConversationRecord& conversation : inputs.conversations)
        idViews.push_back(conversation.stableID);
    std::vector<std::optional<StoredQualityFigures::Row>> rows =
        StoredQualityFigures::read(library, idViews, ids, wholeTable, kFiguresVersion);
    FiguresToMake made;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] && rows[i]->figures) {
            useFigures(inputs, i, std::move(*rows[i]->figures));
        } else {
            made.conversations.push_back(i);
        }
    }
    throwIfStopped(stop);
    if (made.conversations.empty()) return {};
    made.figures.resize(made.conversations.size());
    makeFigures(library, inputs, made, stop);

    std::vector<ConversationFiguresAtRevision> keep;
    for (std::size_t position = 0; position < made.conversations.size(); ++position) {
        const std::size_t index = made.conversations[position];
        if (rows[index])
            keep.push_back(
                {inputs.conversations[index].stableID, rows[index]->revision, made.figures[position]});
        useFigures(inputs, index, std::move(made.figures[position]));
    }
    return keep;
}

// Rows in the facet order from a name → conversation count table.
template <class Counts>
std::vector<RetroFacetSummary> makeFacetSummary(const Counts& counts) {
    std::vector<RetroFacetSummary> rows;
    for (const auto& [name, count] : counts) rows.push_back({std::string(name), count});
    std::stable_sort(rows.begin(), rows.end(), QueryOrderings::sortFacetSummaries);
    return rows;
}

std::vector<RetroFacetSummary> makeFacetSummary(const std::vector<UsedUsageObservation>& observations) {
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (const UsedUsageObservation& observation : observations)
        counts.emplace_back(observation.name, observation.conversationCount);
    return makeFacetSummary(counts);
}

// Conversations per distinct model name.
std::vector<RetroFacetSummary> modelFacet(const RetroInputs& inputs) {
    std::map<std::uint32_t, std::int64_t> counts;
    for (const auto& facts : inputs.facts) {
        std::vector<std::uint32_t> seen;
        for (const RetroFact& fact : facts) {
            if (fact.type != AnalyticsFactType::model ||
                std::find(seen.begin(), seen.end(), fact.name) != seen.end())
                continue;
            seen.push_back(fact.name);
            counts[fact.name] += 1;
        }
    }
    std::vector<std::pair<std::string, std::int64_t>> named;
    for (const auto& [name, count] : counts) named.emplace_back(inputs.names.name(name), count);
    return makeFacetSummary(named);
}

void countProjects(const RetroInputs& inputs, RetroSummary& summary, std::set<std::string>& projectPaths) {
    std::map<std::string, std::int64_t> projects;
    for (const ConversationRecord& conversation : inputs.conversations) {
        if (auto path = ConversationProjectGrouping::normalizedProjectPath(conversation.projectPath)) {
            projects[*path] += 1;
        } else {
            summary.unassignedConversationCount += 1;
        }
    }
    for (const auto& [path, count] : projects) {
        summary.projects.push_back({path, count});
        projectPaths.insert(path);
    }
    std::stable_sort(summary.projects.begin(), summary.projects.end(), QueryOrderings::compareProjects);
    summary.projectCount = static_cast<std::int64_t>(summary.projects.size());
}

}  // namespace

Report build(SQLiteConnection& library, const ConversationQuery& query,
             const std::filesystem::path& homeDirectory, std::stop_token stop) {
    LibraryReader reader(library);
    RetroInputs inputs;
    inputs.conversations = reader.listConversations(query);
    inputs.resize();
    throwIfStopped(stop);
    Report report;
    const SQLiteValue ids = reportIDs(inputs.conversations);
    UsageTally tally;
    if (!inputs.conversations.empty()) {
        const bool wholeTables = coversMostOfTheLibrary(library, inputs.conversations.size());
        tally = readFacts(library, ids, wholeTables, inputs);
        throwIfStopped(stop);
        report.madeFigures = readFigures(library, ids, wholeTables, inputs, stop);
    }
    const std::vector<ConversationLink> links = reportLinks(reader, inputs.conversations);

    RetroSummary& summary = report.summary;
    summary.conversationCount = static_cast<std::int64_t>(inputs.conversations.size());
    for (std::int64_t count : inputs.messageCounts) summary.messageCount += count;
    std::set<std::string> projectPaths;
    countProjects(inputs, summary, projectPaths);
    summary.models = modelFacet(inputs);
    summary.tools = makeFacetSummary(tally.observations(AnalyticsFactType::tool));
    summary.skills = makeFacetSummary(tally.observations(AnalyticsFactType::skill));
    summary.commands = makeFacetSummary(tally.observations(AnalyticsFactType::command));
    summary.hooks = makeFacetSummary(tally.observations(AnalyticsFactType::hook));
    summary.mcps = makeFacetSummary(tally.observations(AnalyticsFactType::mcp));
    summary.plugins = makeFacetSummary(
        tally.pluginObservations(CapabilityScanner::discoverAvailablePlugins(homeDirectory, projectPaths)));
    summary.connectors = makeFacetSummary(connectorUsageObservations(links));

    summary.modelSpeed = RetroSections::buildModelSpeedSummaries(inputs);
    RetroSections::buildBillingSummaries(inputs, summary);
    summary.quality = RetroSections::buildQualitySummary(inputs);
    summary.dailyActivity = RetroSections::buildDailyActivity(inputs);
    return report;
}

}  // namespace tolva::RetroReport
