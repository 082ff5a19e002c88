#include "LibraryQueries/Internal/RetroReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ConversationQualityScorer.h"
#include "LibraryQueries/CapabilityScanner.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "LibraryQueries/Internal/RetroSections.h"
#include "LibraryQueries/Internal/SpeedFigures.h"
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

// The types whose numbers the sections sum; the other types are read by name only.
constexpr std::array<AnalyticsFactType, 4> kSummedTypes = {
    AnalyticsFactType::inputTokens, AnalyticsFactType::outputTokens, AnalyticsFactType::costUSD,
    AnalyticsFactType::latencyMS};

std::optional<std::size_t> summedSlot(AnalyticsFactType type) {
    const auto found = std::find(kSummedTypes.begin(), kSummedTypes.end(), type);
    if (found == kSummedTypes.end()) return std::nullopt;
    return static_cast<std::size_t>(found - kSummedTypes.begin());
}

// Fact names exactly as stored, each distinct text once.
class FormTable {
public:
    std::uint32_t intern(std::string_view form) {
        auto found = ids_.find(form);
        if (found != ids_.end()) return found->second;
        const auto id = static_cast<std::uint32_t>(forms_.size());
        forms_.emplace_back(form);
        ids_.emplace(forms_.back(), id);
        return id;
    }
    const std::string& form(std::uint32_t id) const { return forms_[id]; }
    std::size_t size() const { return forms_.size(); }

private:
    std::deque<std::string> forms_;  // stable, so the index can view them
    std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// Facts of the report's types as one part of a read gathers them: runs of facts of one
// conversation (its index in the report), each fact's `name` the id of its name in the part's own
// form table.
struct FactPart {
    struct Run {
        std::uint32_t conversation;
        std::uint32_t facts;
    };
    FormTable forms;
    std::vector<RetroFact> facts;
    std::vector<Run> runs;

    void add(std::size_t conversation, std::string_view type, std::string_view name,
             std::optional<double> value) {
        const auto number = static_cast<std::uint32_t>(conversation);
        facts.push_back({LibraryRows::storedCase<AnalyticsFactType>(type), forms.intern(name),
                         value.value_or(std::numeric_limits<double>::quiet_NaN())});
        if (runs.empty() || runs.back().conversation != number) runs.push_back({number, 0});
        ++runs.back().facts;
    }
};

// The facts of a few of the library's conversations, looked up through the facts' conversation
// index.
void lookUpFacts(SQLiteConnection& library, const RetroInputs& inputs, const std::vector<std::size_t>& which,
                 FactPart& part) {
    std::vector<std::string_view> ids;
    ids.reserve(which.size());
    for (std::size_t index : which) ids.push_back(inputs.conversations[index].stableID);
    SQLiteStatement row = library.prepare(
        "SELECT j.key, f.fact_type, f.name, f.value_number FROM json_each(?) AS j JOIN analytics_facts AS f "
        "ON f.conversation_id = j.value WHERE " +
        inBoundArray("f.fact_type"));
    row.bind(1, SQLiteValue::textArray(ids)).bind(2, reportFactTypes());
    while (row.step()) {
        const auto key = static_cast<std::size_t>(row.integer(0));
        if (key < which.size()) part.add(which[key], row.text(1), row.text(2), row.optionalReal(3));
    }
}

// The facts of most of the library's conversations: the whole table, read in parts at once.
std::size_t readAllFacts(SQLiteConnection& library, const RetroInputs& inputs,
                         const std::vector<std::size_t>& which, std::array<FactPart, kMaximumParts>& parts) {
    ReportIndex indexByID;
    indexByID.reserve(which.size());
    for (std::size_t index : which) indexByID.emplace(inputs.conversations[index].stableID, index);
    const SQLiteValue types = reportFactTypes();
    return readInParts(
        library, "analytics_facts",
        [&](SQLiteConnection& partLibrary, const RowidRange& range, std::size_t index) {
            // The unary plus keeps the type index out of a whole-table read.
            SQLiteStatement row = partLibrary.prepare(
                "SELECT conversation_id, fact_type, name, value_number FROM analytics_facts WHERE rowid "
                "BETWEEN ? AND ? AND " +
                inBoundArray("+fact_type"));
            row.bind(1, range.first).bind(2, range.last).bind(3, types);
            // Room for every row of the range at once: growing would copy the part again and again.
            parts[index].facts.reserve(
                static_cast<std::size_t>(std::max<std::int64_t>(range.last - range.first + 1, 0)));
            std::string lastID;
            std::optional<std::size_t> conversation;
            bool known = false;
            while (row.step()) {
                if (!known || row.text(0) != lastID) {
                    // Facts come grouped by conversation, so the last answer mostly serves again.
                    lastID = row.text(0);
                    auto found = indexByID.find(lastID);
                    known = true;
                    conversation = found == indexByID.end() ? std::nullopt : std::optional(found->second);
                }
                if (conversation)
                    parts[index].add(*conversation, row.text(1), row.text(2), row.optionalReal(3));
            }
        });
}

// A conversation's facts reduced to what the sections read of them: per summed type one fact, at
// the first of that type, holding their numbers summed in their order (none when none has one);
// of the other types each distinct name once, at its first fact. Each section gives the same from
// these as from all the facts. Should a sum not be a number (only infinities of both signs make
// one), the facts are kept whole instead, as a sum that is no number cannot be held.
KeptFacts keptFacts(std::span<const RetroFact> facts, const FormTable& forms) {
    struct Reduced {
        AnalyticsFactType type;
        std::uint32_t form;
        std::optional<double> value;
    };
    std::vector<Reduced> reduced;
    std::array<std::size_t, kSummedTypes.size()> summed;
    summed.fill(facts.size());
    std::unordered_set<std::uint64_t> named;
    bool whole = false;
    for (const RetroFact& fact : facts) {
        if (const auto slot = summedSlot(fact.type)) {
            if (summed[*slot] == facts.size()) {
                summed[*slot] = reduced.size();
                reduced.push_back({fact.type, fact.name, std::nullopt});
            }
            if (!fact.hasValue()) continue;
            std::optional<double>& sum = reduced[summed[*slot]].value;
            sum = sum.value_or(0) + fact.value;
            whole = whole || std::isnan(*sum);
        } else if (named.insert((static_cast<std::uint64_t>(fact.type) << 32) | fact.name).second) {
            reduced.push_back({fact.type, fact.name, std::nullopt});
        }
    }
    KeptFacts kept;
    if (whole) {
        for (const RetroFact& fact : facts)
            kept.add(fact.type, forms.form(fact.name),
                     fact.hasValue() ? std::optional(fact.value) : std::nullopt);
    } else {
        for (const Reduced& fact : reduced) kept.add(fact.type, forms.form(fact.form), fact.value);
    }
    return kept;
}

// The conversations whose figures the library does not hold, with what their messages and facts
// give.
struct FiguresToMake {
    std::vector<std::size_t> conversations;          // indexes in the report
    std::vector<ConversationReportFigures> figures;  // indexed like `conversations`
};

// Every conversation's facts, in the report's order: those read from the table for the
// conversations whose figures are made, the kept ones for the others; each fact's `name` the id of
// its name in the returned table.
FormTable gatherFacts(SQLiteConnection& library,
                      const std::vector<std::optional<ConversationReportFigures>>& kept,
                      const FiguresToMake& made, RetroInputs& inputs) {
    std::array<FactPart, kMaximumParts> parts;
    std::size_t used = 1;
    if (!made.conversations.empty()) {
        if (coversMostOfTheLibrary(library, made.conversations.size())) {
            used = readAllFacts(library, inputs, made.conversations, parts);
        } else {
            lookUpFacts(library, inputs, made.conversations, parts[0]);
        }
    }
    // Counted, then put in place, each fact's `name` the id of its name in `forms` for now.
    std::vector<std::size_t>& starts = inputs.factStarts;
    for (std::size_t p = 0; p < used; ++p) {
        for (const FactPart::Run& run : parts[p].runs) starts[run.conversation + 1] += run.facts;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) starts[i + 1] += kept[i]->facts.size();
    }
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    inputs.factList.resize(starts.back());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    FormTable forms;
    for (std::size_t p = 0; p < used; ++p) {
        FactPart& part = parts[p];
        std::vector<std::uint32_t> formIDs(part.forms.size());
        for (std::uint32_t id = 0; id < formIDs.size(); ++id) formIDs[id] = forms.intern(part.forms.form(id));
        const RetroFact* fact = part.facts.data();
        for (const FactPart::Run& run : part.runs) {
            RetroFact* placed = inputs.factList.data() + next[run.conversation];
            next[run.conversation] += run.facts;
            for (std::uint32_t n = 0; n < run.facts; ++n, ++fact, ++placed) {
                *placed = *fact;
                placed->name = formIDs[fact->name];
            }
        }
        part = FactPart();
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i]) continue;
        kept[i]->facts.forEach(
            [&](AnalyticsFactType type, std::string_view name, std::optional<double> value) {
                inputs.factList[next[i]++] = {type, forms.intern(name),
                                              value.value_or(std::numeric_limits<double>::quiet_NaN())};
            });
    }
    return forms;
}

// Names the report's facts in its table of names, in the report's order whichever way they came,
// and tallies them for the facets; until then each fact's `name` is the id of its name in `forms`.
UsageTally nameFacts(const FormTable& forms, RetroInputs& inputs) {
    const std::vector<std::size_t>& starts = inputs.factStarts;
    UsageTally tally;
    std::vector<std::uint32_t> nameOfForm(forms.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        for (std::size_t f = starts[i]; f < starts[i + 1]; ++f) {
            RetroFact& fact = inputs.factList[f];
            const std::string& form = forms.form(fact.name);
            tally.add(fact.type, form, static_cast<UsageTally::ConversationNumber>(i),
                      std::numeric_limits<double>::quiet_NaN());
            std::uint32_t& name = nameOfForm[fact.name];
            if (name == std::numeric_limits<std::uint32_t>::max()) name = inputs.names.intern(form);
            fact.name = name;
        }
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

// What a conversation's messages give: their count, the response gap and the quality score.
void addMessageFigures(ConversationReportFigures& figures, const ConversationRecord& conversation,
                       const std::vector<MessageRecord>& messages) {
    figures.messageCount = static_cast<std::int64_t>(messages.size());
    figures.score = ConversationQualityScorer::score(conversation, messages);
    std::vector<SpeedFigures::TimedMessage> timed;
    timed.reserve(messages.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        timed.push_back(
            {messages[m].role, messages[m].createdAt, messages[m].ordinal, static_cast<std::int64_t>(m)});
    }
    figures.responseGapMS = SpeedFigures::meanResponseGap(timed).value_or(0);
}

// Makes the figures of the conversations to make figures of, in parts at once: each part keeps its
// share of the conversations' facts (`forms` naming them), then reads their messages over a
// connection of its own, in the index's order (conversation, ordinal, date), and scores and times
// each conversation once its messages are read, so memory holds one conversation's messages per
// part. Only user messages' text is read. A conversation without messages keeps no count, no gap
// and no score.
void makeFigures(SQLiteConnection& library, const RetroInputs& inputs, const FormTable& forms,
                 FiguresToMake& made, const std::stop_token& stop) {
    const std::size_t count = made.conversations.size();
    const std::size_t parts = partsFor(static_cast<std::int64_t>(count), kConversationsPerPart);
    runInParts(library, parts, [&](SQLiteConnection& partLibrary, std::size_t part) {
        const std::size_t begin = count * part / parts, end = count * (part + 1) / parts;
        std::vector<std::string_view> ids;
        ids.reserve(end - begin);
        for (std::size_t position = begin; position < end; ++position) {
            const std::size_t index = made.conversations[position];
            made.figures[position].facts = keptFacts(inputs.facts(index), forms);
            ids.push_back(inputs.conversations[index].stableID);
        }
        throwIfStopped(stop);
        SQLiteStatement row = partLibrary.prepare(
            "SELECT j.key, m.role, m.created_at, m.ordinal, CASE WHEN m.role = 'user' THEN m.text ELSE '' "
            "END FROM json_each(?) AS j JOIN messages AS m ON m.conversation_id = j.value");
        row.bind(1, SQLiteValue::textArray(ids));
        std::size_t current = std::numeric_limits<std::size_t>::max();
        std::vector<MessageRecord> messages;
        auto makeCurrent = [&] {
            if (messages.empty()) return;
            const std::size_t position = begin + current;
            addMessageFigures(made.figures[position], inputs.conversations[made.conversations[position]],
                              messages);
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

void useMessageFigures(RetroInputs& inputs, std::size_t index, ConversationReportFigures& figures) {
    inputs.messageCounts[index] = figures.messageCount;
    inputs.messageTimingLatencyMS[index] = figures.responseGapMS;
    inputs.scores[index] = std::move(figures.score);
}

// Every conversation's facts and figures: those the library holds for its current revision, the
// others made from its facts and messages. Returns the made ones of conversations with a revision,
// for keeping, and the facts' tally.
std::pair<UsageTally, std::vector<ConversationFiguresAtRevision>> readFactsAndFigures(
    SQLiteConnection& library, const SQLiteValue& ids, RetroInputs& inputs, const std::stop_token& stop) {
    std::vector<std::string_view> idViews;
    idViews.reserve(inputs.conversations.size());
    for (const ConversationRecord& conversation : inputs.conversations)
        idViews.push_back(conversation.stableID);
    std::vector<std::optional<StoredQualityFigures::Row>> rows = StoredQualityFigures::read(
        library, idViews, ids, coversMostOfTheLibrary(library, inputs.conversations.size()), kFiguresVersion);
    std::vector<std::optional<ConversationReportFigures>> kept(rows.size());
    FiguresToMake made;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] && rows[i]->figures) {
            kept[i] = std::move(rows[i]->figures);
        } else {
            made.conversations.push_back(i);
        }
    }
    made.figures.resize(made.conversations.size());
    throwIfStopped(stop);
    const FormTable forms = gatherFacts(library, kept, made, inputs);
    throwIfStopped(stop);
    if (!made.conversations.empty()) makeFigures(library, inputs, forms, made, stop);
    UsageTally tally = nameFacts(forms, inputs);

    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) useMessageFigures(inputs, i, *kept[i]);
    }
    std::vector<ConversationFiguresAtRevision> keep;
    for (std::size_t position = 0; position < made.conversations.size(); ++position) {
        const std::size_t index = made.conversations[position];
        ConversationReportFigures& figures = made.figures[position];
        if (rows[index])
            keep.push_back({inputs.conversations[index].stableID, rows[index]->revision, figures});
        useMessageFigures(inputs, index, figures);
    }
    return {std::move(tally), std::move(keep)};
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
    if (!inputs.conversations.empty())
        std::tie(tally, report.madeFigures) = readFactsAndFigures(library, ids, inputs, stop);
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
