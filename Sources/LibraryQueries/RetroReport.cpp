#include "LibraryQueries/RetroReport.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ConversationQualityScorer.h"
#include "LibraryQueries/CapabilityScanner.h"
#include "LibraryQueries/ParallelScan.h"
#include "LibraryQueries/QueryOrderings.h"
#include "LibraryQueries/RetroSections.h"
#include "LibraryQueries/SpeedFigures.h"
#include "LibraryQueries/UsageObservations.h"
#include "Persistence/LibraryReader.h"
#include "Persistence/LibraryRows.h"
#include "Platform/Error.h"

namespace tolva::RetroReport {
namespace {

// The fact types the report reads: the six facets and the figures of speed and billing.
constexpr AnalyticsFactType kReportFactTypes[] = {
    AnalyticsFactType::model,       AnalyticsFactType::tool,         AnalyticsFactType::skill,
    AnalyticsFactType::command,     AnalyticsFactType::hook,         AnalyticsFactType::mcp,
    AnalyticsFactType::inputTokens, AnalyticsFactType::outputTokens, AnalyticsFactType::costUSD,
    AnalyticsFactType::latencyMS};

// Conversations whose figures are worth a part of their own, reading and scoring them.
constexpr std::int64_t kConversationsPerPart = 64;

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw Error("The report was cancelled.");
}

// Each of the report's conversations' index, by stable id.
using ReportIndex = std::unordered_map<std::string_view, std::size_t>;

ReportIndex reportIndex(const std::vector<ConversationRecord>& conversations) {
    ReportIndex index;
    index.reserve(conversations.size());
    for (std::size_t i = 0; i < conversations.size(); ++i) index.emplace(conversations[i].stableID, i);
    return index;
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

SQLiteValue reportFactTypes() {
    std::vector<std::string_view> types;
    for (AnalyticsFactType type : kReportFactTypes) types.push_back(rawValue(type));
    return SQLiteValue::textArray(types);
}

// Facts of the report's types as one part of a read gathers them: runs of facts of one
// conversation (its index in the report), names interned in the part's own table.
struct FactPart {
    struct Run {
        std::uint32_t conversation;
        std::uint32_t facts;
    };
    NameTable names;
    std::vector<RetroFact> facts;
    std::vector<Run> runs;
    UsageTally tally;

    void add(std::size_t conversation, std::string_view type, std::string_view name,
             std::optional<double> value) {
        const auto factType = LibraryRows::storedCase<AnalyticsFactType>(type);
        const auto number = static_cast<std::uint32_t>(conversation);
        facts.push_back(
            {factType, names.intern(name), value.value_or(std::numeric_limits<double>::quiet_NaN())});
        if (runs.empty() || runs.back().conversation != number) runs.push_back({number, 0});
        ++runs.back().facts;
        tally.add(factType, name, number, std::numeric_limits<double>::quiet_NaN());
    }
};

// The facts of a few of the library's conversations, looked up through the facts' conversation index.
void lookUpFacts(SQLiteConnection& library, const SQLiteValue& ids, std::size_t conversations,
                 FactPart& part) {
    SQLiteStatement row = library.prepare(
        "SELECT j.key, f.fact_type, f.name, f.value_number FROM json_each(?) AS j JOIN analytics_facts AS f "
        "ON "
        "f.conversation_id = j.value WHERE " +
        inBoundArray("f.fact_type"));
    row.bind(1, ids).bind(2, reportFactTypes());
    while (row.step()) {
        const auto conversation = static_cast<std::size_t>(row.integer(0));
        if (conversation < conversations)
            part.add(conversation, row.text(1), row.text(2), row.optionalReal(3));
    }
}

// The facts of most of the library's conversations: the whole table, read in parts at once.
std::size_t readAllFacts(SQLiteConnection& library, const RetroInputs& inputs, const ReportIndex& indexByID,
                         std::array<FactPart, kMaximumParts>& parts) {
    const SQLiteValue types = reportFactTypes();
    return readInParts(
        library, "analytics_facts",
        [&](SQLiteConnection& partLibrary, const RowidRange& range, std::size_t index) {
            // The unary plus keeps the type index out of a whole-table read.
            SQLiteStatement row = partLibrary.prepare(
                "SELECT conversation_id, fact_type, name, value_number FROM analytics_facts WHERE rowid "
                "BETWEEN ? "
                "AND ? AND " +
                inBoundArray("+fact_type"));
            row.bind(1, range.first).bind(2, range.last).bind(3, types);
            // Room for every row of the range at once: growing would copy the part again and again.
            parts[index].facts.reserve(
                static_cast<std::size_t>(std::max<std::int64_t>(range.last - range.first + 1, 0)));
            std::string lastID;
            std::size_t conversation = 0;
            bool known = false;
            while (row.step()) {
                if (!known || row.text(0) != lastID) {
                    // Facts come grouped by conversation, so the last answer mostly serves again.
                    lastID = row.text(0);
                    auto found = indexByID.find(lastID);
                    known = true;
                    conversation = found == indexByID.end() ? inputs.conversations.size() : found->second;
                }
                if (conversation < inputs.conversations.size())
                    parts[index].add(conversation, row.text(1), row.text(2), row.optionalReal(3));
            }
        });
}

// The report's facts, interned and tallied for the facets. Parts are taken in rowid order, so each
// conversation's facts keep the order they were stored in.
UsageTally readFacts(SQLiteConnection& library, const SQLiteValue& ids, bool wholeTable,
                     const ReportIndex& index, RetroInputs& inputs) {
    std::array<FactPart, kMaximumParts> parts;
    std::size_t used = 1;
    if (wholeTable) {
        used = readAllFacts(library, inputs, index, parts);
    } else {
        lookUpFacts(library, ids, inputs.conversations.size(), parts[0]);
    }
    // Each conversation's facts are counted, then put in place with their names in the report's
    // table, part after part.
    std::vector<std::size_t>& starts = inputs.factStarts;
    for (std::size_t p = 0; p < used; ++p) {
        for (const FactPart::Run& run : parts[p].runs) starts[run.conversation + 1] += run.facts;
    }
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    inputs.factList.resize(starts.back());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    UsageTally tally;
    for (std::size_t p = 0; p < used; ++p) {
        FactPart& part = parts[p];
        std::vector<std::uint32_t> names(part.names.size());
        for (std::uint32_t id = 0; id < names.size(); ++id)
            names[id] = inputs.names.intern(part.names.name(id));
        const RetroFact* fact = part.facts.data();
        for (const FactPart::Run& run : part.runs) {
            RetroFact* placed = inputs.factList.data() + next[run.conversation];
            next[run.conversation] += run.facts;
            for (std::uint32_t n = 0; n < run.facts; ++n, ++fact, ++placed) {
                *placed = *fact;
                placed->name = names[fact->name];
            }
        }
        part.facts = {};
        part.runs = {};
        tally.merge(std::move(part.tally));
    }
    return tally;
}

// The links with either end in the report, newest first.
std::vector<ConversationLink> reportLinks(LibraryReader& reader, const ReportIndex& index) {
    std::vector<ConversationLink> links = reader.allConversationLinks();
    std::erase_if(links, [&](const ConversationLink& link) {
        return !index.contains(link.sourceConversationID) && !index.contains(link.linkedConversationID);
    });
    return links;
}

// The conversations whose figures the library does not hold, with what their messages give.
struct FiguresToMake {
    std::vector<std::size_t> conversations;           // indexes in the report
    std::vector<ConversationMessageFigures> figures;  // indexed like `conversations`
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

// Reads the messages of the conversations to make figures of and makes them, in parts at once:
// each part reads its share of the conversations over a connection of its own, in the index's order
// (conversation, ordinal, date), and scores and times each conversation once its messages are read,
// so memory holds one conversation's messages per part. Only user messages' text is read. A
// conversation without messages keeps empty figures: no count, no gap, no score.
void makeFigures(SQLiteConnection& library, const RetroInputs& inputs, FiguresToMake& made,
                 const std::stop_token& stop) {
    const std::size_t count = made.conversations.size();
    const std::size_t parts = partsFor(static_cast<std::int64_t>(count), kConversationsPerPart);
    runInParts(library, parts, [&](SQLiteConnection& partLibrary, std::size_t part) {
        const std::size_t begin = count * part / parts, end = count * (part + 1) / parts;
        std::vector<std::string_view> ids;
        ids.reserve(end - begin);
        for (std::size_t position = begin; position < end; ++position)
            ids.push_back(inputs.conversations[made.conversations[position]].stableID);
        SQLiteStatement row = partLibrary.prepare(
            "SELECT j.key, m.role, m.created_at, m.ordinal, CASE WHEN m.role = 'user' THEN m.text ELSE '' "
            "END "
            "FROM json_each(?) AS j JOIN messages AS m ON m.conversation_id = j.value");
        row.bind(1, SQLiteValue::textArray(ids));
        std::size_t current = std::numeric_limits<std::size_t>::max();
        std::vector<MessageRecord> messages;
        auto makeCurrent = [&] {
            if (messages.empty()) return;
            const std::size_t position = begin + current;
            made.figures[position] = figuresOf(inputs.conversations[made.conversations[position]], messages);
            messages.clear();
            throwIfStopped(stop);
        };
        while (row.step()) {
            const auto key = static_cast<std::size_t>(row.integer(0));
            if (key != current) {
                makeCurrent();
                current = key;
            }
            MessageRecord& message = messages.emplace_back();
            message.role = LibraryRows::storedCase<ConversationRole>(row.text(1));
            message.createdAt = LibraryRows::requiredDate(row, 2);
            message.ordinal = row.integer(3);
            message.text = row.text(4);
        }
        makeCurrent();
    });
}

void useFigures(RetroInputs& inputs, std::size_t index, ConversationMessageFigures figures) {
    inputs.messageCounts[index] = figures.messageCount;
    inputs.messageTimingLatencyMS[index] = figures.responseGapMS;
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
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        const std::span<const RetroFact> facts = inputs.facts(i);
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
    inputs.conversations = reader.listConversationOutlines(query);
    inputs.resize();
    throwIfStopped(stop);
    Report report;
    const SQLiteValue ids = reportIDs(inputs.conversations);
    const ReportIndex index = reportIndex(inputs.conversations);
    UsageTally tally;
    if (!inputs.conversations.empty()) {
        const bool wholeTables = coversMostOfTheLibrary(library, inputs.conversations.size());
        tally = readFacts(library, ids, wholeTables, index, inputs);
        throwIfStopped(stop);
        report.madeFigures = readFigures(library, ids, wholeTables, inputs, stop);
    }
    const std::vector<ConversationLink> links = reportLinks(reader, index);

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
