#include "LibraryQueries/Internal/RetroReport.h"

#include <algorithm>
#include <array>
#include <atomic>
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
#include "AppCore/EnumText.h"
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
// Rows of kept figures worth a part of their own: each is read and its facts taken in microseconds.
constexpr std::int64_t kKeptRowsPerPart = 4096;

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
        add(conversation, LibraryRows::storedCase<AnalyticsFactType>(type), name, value);
    }
    void add(std::size_t conversation, AnalyticsFactType type, std::string_view name,
             std::optional<double> value) {
        const auto number = static_cast<std::uint32_t>(conversation);
        facts.push_back({type, forms.intern(name), value.value_or(std::numeric_limits<double>::quiet_NaN())});
        if (runs.empty() || runs.back().conversation != number) runs.push_back({number, 0});
        ++runs.back().facts;
    }
};

using FactParts = std::array<FactPart, kMaximumParts>;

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
                         const std::vector<std::size_t>& which, FactParts& parts) {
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

// What the library keeps of each of the report's conversations (indexed like them): whether it
// keeps a row at all, at which revision, and whether the row's figures serve this report.
struct KeptRows {
    enum State : std::uint8_t { none, revisionOnly, figures };
    std::vector<State> states;  // one byte each: parts write their own conversations' at once
    std::vector<std::int64_t> revisions;

    explicit KeptRows(std::size_t count) : states(count, none), revisions(count, 0) {}
};

// Takes the row the library keeps for the report's conversation `index`: its figures straight
// into the report's lists, its facts into `part`.
void takeKeptRow(const StoredQualityFigures::RowView& row, std::size_t index, RetroInputs& inputs,
                 KeptRows& kept, FactPart& part) {
    kept.revisions[index] = row.revision;
    if (!row.holdsFigures) {
        kept.states[index] = KeptRows::revisionOnly;
        return;
    }
    kept.states[index] = KeptRows::figures;
    inputs.messageCounts[index] = row.messageCount;
    inputs.messageTimingLatencyMS[index] = row.responseGapMS;
    inputs.scores[index] = row.score();
    KeptFactsReader facts(row.facts);
    while (const auto fact = facts.next()) part.add(index, fact->type, fact->name, fact->value);
}

// Key bounds that cut the report's conversation ids into `parts` ranges of about as many each.
std::vector<std::string> idSplits(const RetroInputs& inputs, std::size_t parts) {
    std::vector<std::string_view> ids;
    ids.reserve(inputs.conversations.size());
    for (const ConversationRecord& conversation : inputs.conversations) ids.push_back(conversation.stableID);
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> splits;
    for (std::size_t part = 1; part < parts; ++part) splits.emplace_back(ids[ids.size() * part / parts]);
    return splits;
}

// The rows the library keeps for the report's conversations, read in parts at once by ranges of
// the table's key when the report holds most of the library, looked up per conversation otherwise.
// Returns the number of parts of `parts` used.
std::size_t readKeptRows(SQLiteConnection& library, const SQLiteValue& ids, const ReportIndex& index,
                         bool mostOfTheLibrary, RetroInputs& inputs, KeptRows& kept, FactParts& parts) {
    // Without every trigger that renews revisions no figures can be trusted: they are made anew.
    const std::optional<std::int64_t> version =
        StoredQualityFigures::figuresHold(library) ? std::optional(kFiguresVersion) : std::nullopt;
    if (!mostOfTheLibrary) {
        StoredQualityFigures::visitLookedUp(
            library, ids, version, [&](std::size_t position, const StoredQualityFigures::RowView& row) {
                if (position < inputs.conversations.size())
                    takeKeptRow(row, position, inputs, kept, parts[0]);
            });
        return 1;
    }
    const std::size_t count =
        partsFor(static_cast<std::int64_t>(inputs.conversations.size()), kKeptRowsPerPart);
    const std::vector<std::string> splits = idSplits(inputs, count);
    runInParts(library, count, [&](SQLiteConnection& partLibrary, std::size_t part) {
        const auto from = part == 0 ? std::nullopt : std::optional(splits[part - 1]);
        const auto to = part + 1 == count ? std::nullopt : std::optional(splits[part]);
        StoredQualityFigures::visitRange(partLibrary, from, to, version,
                                         [&](std::string_view id, const StoredQualityFigures::RowView& row) {
                                             const auto found = index.find(id);
                                             if (found != index.end())
                                                 takeKeptRow(row, found->second, inputs, kept, parts[part]);
                                         });
    });
    return count;
}

// Each part's ids of its names in `forms`, by the part's own ids.
std::vector<std::uint32_t> formIDsIn(FormTable& forms, const FactPart& part) {
    std::vector<std::uint32_t> ids(part.forms.size());
    for (std::uint32_t id = 0; id < ids.size(); ++id) ids[id] = forms.intern(part.forms.form(id));
    return ids;
}

// Every conversation's facts, from the parts that read them, each fact's `name` made the id of
// its name in the returned table. A conversation's facts that lie in one run of one part, as kept
// figures' always do, stay where they were read; those in several (facts of a conversation written
// at different times lie apart in the facts table) are put together in a list of their own, in
// the parts' order. Empties the parts.
FormTable gatherFacts(std::span<FactPart> kept, std::span<FactPart> made, RetroInputs& inputs) {
    const std::size_t count = inputs.conversations.size();
    std::vector<std::uint32_t> runs(count, 0);
    std::vector<std::size_t> sizes(count, 0);
    for (std::span<FactPart> parts : {made, kept}) {
        for (const FactPart& part : parts) {
            for (const FactPart::Run& run : part.runs) {
                ++runs[run.conversation];
                sizes[run.conversation] += run.facts;
            }
        }
    }
    std::vector<std::size_t> joinedAt(count, 0);
    std::size_t joinedSize = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i] < 2) continue;
        joinedAt[i] = joinedSize;
        joinedSize += sizes[i];
    }
    std::vector<RetroFact> joined(joinedSize);
    std::vector<std::size_t> next = joinedAt;
    FormTable forms;
    for (std::span<FactPart> parts : {made, kept}) {
        for (FactPart& part : parts) {
            const std::vector<std::uint32_t> formIDs = formIDsIn(forms, part);
            for (RetroFact& fact : part.facts) fact.name = formIDs[fact.name];
            std::size_t first = 0;
            for (const FactPart::Run& run : part.runs) {
                const auto facts = std::span(part.facts).subspan(first, run.facts);
                first += run.facts;
                if (runs[run.conversation] == 1) {
                    inputs.factsOf[run.conversation] = facts;
                } else {
                    std::copy(facts.begin(), facts.end(), joined.begin() + next[run.conversation]);
                    next[run.conversation] += run.facts;
                }
            }
            // Moved, a list keeps its elements where they are, so the views above hold.
            inputs.factStorage.push_back(std::move(part.facts));
            part = FactPart();
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i] > 1) inputs.factsOf[i] = std::span(joined).subspan(joinedAt[i], sizes[i]);
    }
    inputs.factStorage.push_back(std::move(joined));
    return forms;
}

// Names the report's facts in its table of names, in the report's order whichever way they came,
// and tallies them for the facets; until then each fact's `name` is the id of its name in `forms`.
// The tally is told each name once, with all its conversations, in the order the names first
// appear among the facts.
UsageTally nameFacts(const FormTable& forms, RetroInputs& inputs) {
    constexpr std::size_t kTypes = EnumText<AnalyticsFactType>::raw.size();
    constexpr auto kUnseen = std::numeric_limits<std::uint32_t>::max();
    struct NameUses {
        AnalyticsFactType type;
        std::uint32_t form;
        std::vector<UsageTally::ConversationNumber> conversations;  // ascending
    };
    std::vector<NameUses> uses;
    std::vector<std::uint32_t> useOf(forms.size() * kTypes, kUnseen);  // by form and type
    std::vector<std::uint32_t> nameOfForm(forms.size(), kUnseen);
    for (std::size_t i = 0; i < inputs.conversations.size(); ++i) {
        const auto number = static_cast<UsageTally::ConversationNumber>(i);
        for (RetroFact& fact : inputs.factsOf[i]) {
            if (UsageTally::tallies(fact.type)) {
                std::uint32_t& use = useOf[fact.name * kTypes + static_cast<std::size_t>(fact.type)];
                if (use == kUnseen) {
                    use = static_cast<std::uint32_t>(uses.size());
                    uses.push_back({fact.type, fact.name, {}});
                }
                std::vector<UsageTally::ConversationNumber>& conversations = uses[use].conversations;
                if (conversations.empty() || conversations.back() != number) conversations.push_back(number);
            }
            std::uint32_t& name = nameOfForm[fact.name];
            if (name == kUnseen) name = inputs.names.intern(forms.form(fact.name));
            fact.name = name;
        }
    }
    UsageTally tally;
    for (NameUses& use : uses) tally.add(use.type, forms.form(use.form), std::move(use.conversations));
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

// Makes the figures of the conversations in `made` from `begin` up to `end`: keeps their facts
// (`forms` naming them), then reads their messages in the index's order (conversation, ordinal,
// date) and scores and times each conversation once its messages are read, so memory holds one
// conversation's messages at a time. Only user messages' text is read. A conversation without
// messages keeps no count, no gap and no score.
void makeFiguresOf(SQLiteConnection& library, const RetroInputs& inputs, const FormTable& forms,
                   FiguresToMake& made, std::size_t begin, std::size_t end, const std::stop_token& stop) {
    std::vector<std::string_view> ids;
    ids.reserve(end - begin);
    for (std::size_t position = begin; position < end; ++position) {
        const std::size_t index = made.conversations[position];
        made.figures[position].facts = keptFacts(inputs.facts(index), forms);
        ids.push_back(inputs.conversations[index].stableID);
    }
    throwIfStopped(stop);
    SQLiteStatement row = library.prepareCached(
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
}

// Makes the figures of every conversation in `made`, in parts at once, each over a connection of
// its own. The parts take batches of conversations in turn as each finishes its last, so that no
// part is left idle while another still scores a share of larger conversations.
void makeFigures(SQLiteConnection& library, const RetroInputs& inputs, const FormTable& forms,
                 FiguresToMake& made, const std::stop_token& stop) {
    const std::size_t count = made.conversations.size();
    const std::size_t parts = partsFor(static_cast<std::int64_t>(count), kConversationsPerPart);
    const auto batch = static_cast<std::size_t>(kConversationsPerPart);
    std::atomic<std::size_t> next{0};
    runInParts(library, parts, [&](SQLiteConnection& partLibrary, std::size_t) {
        for (std::size_t begin; (begin = next.fetch_add(batch)) < count;)
            makeFiguresOf(partLibrary, inputs, forms, made, begin, std::min(count, begin + batch), stop);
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
    SQLiteConnection& library, const SQLiteValue& ids, const ReportIndex& index, RetroInputs& inputs,
    const std::stop_token& stop) {
    KeptRows kept(inputs.conversations.size());
    FactParts keptParts;
    const std::size_t keptUsed =
        readKeptRows(library, ids, index, coversMostOfTheLibrary(library, inputs.conversations.size()),
                     inputs, kept, keptParts);
    FiguresToMake made;
    for (std::size_t i = 0; i < kept.states.size(); ++i) {
        if (kept.states[i] != KeptRows::figures) made.conversations.push_back(i);
    }
    made.figures.resize(made.conversations.size());
    throwIfStopped(stop);
    FactParts madeParts;
    std::size_t madeUsed = 0;
    if (!made.conversations.empty()) {
        if (coversMostOfTheLibrary(library, made.conversations.size())) {
            madeUsed = readAllFacts(library, inputs, made.conversations, madeParts);
        } else {
            lookUpFacts(library, inputs, made.conversations, madeParts[0]);
            madeUsed = 1;
        }
    }
    const FormTable forms =
        gatherFacts(std::span(keptParts).first(keptUsed), std::span(madeParts).first(madeUsed), inputs);
    throwIfStopped(stop);
    if (!made.conversations.empty()) makeFigures(library, inputs, forms, made, stop);
    UsageTally tally = nameFacts(forms, inputs);

    std::vector<ConversationFiguresAtRevision> keep;
    for (std::size_t position = 0; position < made.conversations.size(); ++position) {
        const std::size_t conversation = made.conversations[position];
        ConversationReportFigures& figures = made.figures[position];
        if (kept.states[conversation] != KeptRows::none)
            keep.push_back(
                {inputs.conversations[conversation].stableID, kept.revisions[conversation], figures});
        useMessageFigures(inputs, conversation, figures);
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
        std::tie(tally, report.madeFigures) = readFactsAndFigures(library, ids, index, inputs, stop);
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
