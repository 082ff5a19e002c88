/*
 * Answers analytic queries over the library. breakdown sums a metric per dimension value, trend
 * sums a metric into day or week buckets, cooccurrence counts pairs of dimension values held by
 * one conversation, and speed works out latency and output token rates per dimension value. Each
 * query builds a ConversationScope from the filters. It then reads what it needs (each
 * conversation's dimension values, window facts, window message counts or update dates) and folds
 * that into Group, Buckets or speed accumulators. Facts are sorted into one fixed order before
 * summing, so floating-point totals repeat exactly from run to run. Finished rows are ordered by
 * value and then name, and pagedResult pages them.
 */
#include "LibraryQueries/Internal/LibraryAnalyses.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "AppCore/NumericObservationCollector.h"
#include "LibraryQueries/Internal/ConversationScope.h"
#include "LibraryQueries/Internal/FactReads.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/QueryItems.h"
#include "LibraryQueries/Internal/QueryOrderings.h"
#include "LibraryQueries/Internal/SpeedFigures.h"
#include "LibraryQueries/TolvaDateCoding.h"
#include "Persistence/LibraryRows.h"
#include "Platform/Calendar.h"

namespace tolva::LibraryAnalyses {
namespace {

// Upper bound on the sample ids one group or pair keeps.
constexpr std::size_t kSampleCount = 5;

// The first five conversation ids, in plain text order, of those added.
class Samples {
public:
    // Keeps ids_ sorted and no longer than kSampleCount. For example, with a, c, d, e, f held,
    // adding b inserts it at index 1 and f falls off the end. Adding g returns at once because the
    // list is full and g is not before f. Adding c again is skipped as a duplicate.
    void add(std::string_view id) {
        auto before = [](std::string_view lhs, std::string_view rhs) {
            return QueryOrderings::plainTextLess(lhs, rhs);
        };
        // When the list is full and the id would land after the last one, it could never stay, so
        // the search is skipped.
        if (ids_.size() == kSampleCount && !before(id, ids_.back())) return;
        auto at = std::lower_bound(ids_.begin(), ids_.end(), id, before);
        if (at != ids_.end() && !before(id, *at)) return;  // already there
        ids_.insert(at, id);
        if (ids_.size() > kSampleCount) ids_.pop_back();
    }
    JSONValue json() const {
        JSONValue::Array ids;
        for (std::string_view id : ids_) ids.emplace_back(id);
        return ids;
    }

private:
    // These views must not outlive the ConversationScope that owns the text. Each query calls
    // json() while its local scope is still alive.
    std::vector<std::string_view> ids_;  // into the scope's texts
};

// Running sum and samples for one dimension value or value pair. exists marks groups that got any
// contribution, because a group fed only by facts without numbers keeps a value of 0 and must
// still be listed.
struct Group {
    double value = 0;
    Samples samples;
    bool exists = false;
};

// The fact type whose names are the dimension's values, if any.
std::optional<AnalyticsFactType> dimensionFactType(TolvaAnalyzeDimension dimension) {
    // Only model, tool and skill come from facts. Client and project are taken from the
    // conversation rows in dimensionValues.
    switch (dimension) {
        case TolvaAnalyzeDimension::model:
            return AnalyticsFactType::model;
        case TolvaAnalyzeDimension::tool:
            return AnalyticsFactType::tool;
        case TolvaAnalyzeDimension::skill:
            return AnalyticsFactType::skill;
        default:
            return std::nullopt;
    }
}

// For each selected conversation, its values of the dimension (distinct, plain text order).
ConversationValues dimensionValues(SQLiteConnection& library, const ConversationScope& scope,
                                   TolvaAnalyzeDimension dimension) {
    // Fact-backed dimensions are read as fact names. Any other dimension gives each selected
    // conversation exactly one value: the source kind for client, otherwise the scope's project
    // key.
    if (auto type = dimensionFactType(dimension)) return factValues(library, scope, *type);
    ConversationValues values;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (std::size_t index : scope.matching()) {
        const ConversationRow& row = scope.rows()[index];
        std::string value = dimension == TolvaAnalyzeDimension::client ? std::string(rawValue(row.sourceKind))
                                                                       : scope.projectKey(row);
        // intern returns the same id for equal text, so conversations with the same client or
        // project land in one group.
        pairs.emplace_back(static_cast<std::uint32_t>(index), values.names.intern(value));
    }
    // Sized to every scope row, not just the selected ones, so values.of can be indexed by row
    // index.
    values.assign(scope.rows().size(), std::move(pairs));
    return values;
}

// Stable ids are always requested because samples and fact ordering use them. Project paths are
// requested only for the project dimension.
unsigned dimensionNeeds(TolvaAnalyzeDimension dimension) {
    return ConversationScope::stableIDs |
           (dimension == TolvaAnalyzeDimension::project ? ConversationScope::projectPaths : 0u);
}

// Only fact metrics are mapped. Any other metric, including the two count metrics, falls through
// to latencyMS, so every caller passes a fact metric only.
AnalyticsFactType factType(TolvaMetric metric) {
    switch (metric) {
        case TolvaMetric::inputTokens:
            return AnalyticsFactType::inputTokens;
        case TolvaMetric::outputTokens:
            return AnalyticsFactType::outputTokens;
        case TolvaMetric::totalTokens:
            return AnalyticsFactType::totalTokens;
        case TolvaMetric::costUSD:
            return AnalyticsFactType::costUSD;
        default:
            return AnalyticsFactType::latencyMS;
    }
}

// conversation is an index into scope.rows(). value is empty when the fact has no accepted number.
// rowid is the last tie-break in fact order.
struct FactRecord {
    std::size_t conversation = 0;
    Date observedAt = 0;
    std::optional<double> value;
    std::int64_t rowid = 0;
};

// The fact of a row holding observed_at, value_number and rowid from column 1, when it is inside
// the window.
std::optional<FactRecord> windowFact(const SQLiteStatement& row, std::size_t conversation,
                                     const AnalyticsFilters& filters) {
    // Column 1 holds observed_at. Rows outside the window are dropped before their value is looked
    // at.
    Date observedAt = LibraryRows::requiredDate(row, 1);
    if (!inWindow(observedAt, filters)) return std::nullopt;
    // A library written before numbers were checked on import may hold non-finite or absurd
    // values: those count as no figure.
    std::optional<double> value = row.optionalReal(2);
    // A rejected number leaves value empty, and every later sum adds an empty value as 0.
    if (value) value = NumericObservationCollector::acceptedValue(*value);
    return FactRecord{conversation, observedAt, value, row.integer(3)};
}

// The facts of parts in the library's fact order (newest first, then conversation id), so sums
// add up in one fixed order.
std::vector<FactRecord> inFactOrder(std::vector<std::vector<FactRecord>>& parts,
                                    const ConversationScope& scope) {
    // Parts arrive in scan order. Sorting by date (newest first), then stable id, then rowid gives
    // one order for a given set of facts. Floating-point addition depends on order, so this keeps
    // sums identical between runs.
    std::vector<FactRecord> facts;
    for (std::vector<FactRecord>& part : parts) facts.insert(facts.end(), part.begin(), part.end());
    std::sort(facts.begin(), facts.end(), [&](const FactRecord& lhs, const FactRecord& rhs) {
        if (lhs.observedAt != rhs.observedAt) return lhs.observedAt > rhs.observedAt;
        std::string_view a = scope.stableID(scope.rows()[lhs.conversation]);
        std::string_view b = scope.stableID(scope.rows()[rhs.conversation]);
        if (a != b) return a < b;
        return lhs.rowid < rhs.rowid;
    });
    return facts;
}

// The facts of one type of the selected visible conversations inside the window, in fact order.
std::vector<FactRecord> windowFacts(SQLiteConnection& library, const ConversationScope& scope,
                                    AnalyticsFactType type, const AnalyticsFilters& filters) {
    // One vector per part, so each callback writes only to the vector for the part index it is
    // given.
    std::vector<std::vector<FactRecord>> parts(kMaximumParts);
    // windowFact reads these three columns as columns 1 to 3.
    readFacts(library, scope, type, "observed_at, value_number, rowid",
              [&](const SQLiteStatement& row, std::size_t conversation, std::size_t part) {
                  if (auto fact = windowFact(row, conversation, filters)) parts[part].push_back(*fact);
              });
    return inFactOrder(parts, scope);
}

// A dimension's values and a metric's window facts when both are facts: one pass over the facts
// table gives both, where a read of each type would pass over most of it twice.
ConversationValues valuesAndWindowFacts(SQLiteConnection& library, const ConversationScope& scope,
                                        AnalyticsFactType dimensionType, AnalyticsFactType metricType,
                                        const AnalyticsFilters& filters, std::vector<FactRecord>& facts) {
    // Collects the dimension's fact names per part, then merges them into per-conversation values
    // sized to all scope rows.
    PartNames names;
    std::vector<std::vector<FactRecord>> parts(kMaximumParts);
    const AnalyticsFactType types[] = {dimensionType, metricType};
    readFacts(library, scope, types, "observed_at, value_number, rowid, name",
              [&](const SQLiteStatement& row, std::size_t conversation, std::size_t part, std::size_t which) {
                  // Dimension facts (which == 0) contribute their name from column 4 whatever
                  // their date. Only metric facts go through the window check.
                  if (which == 0) {
                      names.add(part, conversation, row.text(4));
                  } else if (auto fact = windowFact(row, conversation, filters)) {
                      parts[part].push_back(*fact);
                  }
              });
    facts = inFactOrder(parts, scope);
    return names.values(scope.rows().size());
}

// Messages inside the window per selected conversation.
std::vector<double> windowMessageCounts(SQLiteConnection& library, const ConversationScope& scope,
                                        const AnalyticsFilters& filters) {
    // Indexed by row index across all scope rows, with 0 for conversations that have no message in
    // the window.
    std::vector<double> counts(scope.rows().size(), 0);
    // Parts never share a conversation, so they add to distinct counts.
    scope.forEachMessage(library, "created_at",
                         [&](const SQLiteStatement& row, std::size_t index, std::size_t) {
                             // Column 1 holds created_at. Only messages inside the window are
                             // counted.
                             if (inWindow(LibraryRows::requiredDate(row, 1), filters)) counts[index] += 1;
                         });
    return counts;
}

// Names ordered ignoring case; names equal that way (differing only in case) in plain text order.
bool namesBefore(const std::string& lhs, const std::string& rhs) {
    if (QueryOrderings::localizedLess(lhs, rhs)) return true;
    if (QueryOrderings::localizedLess(rhs, lhs)) return false;
    return QueryOrderings::plainTextLess(lhs, rhs);
}

JSONValue pagedResult(const char* rowsKey, JSONValue summary, std::vector<JSONValue> rows, std::int64_t limit,
                      std::int64_t offset) {
    // paginate returns a half-open [begin, end) range into rows. Only those rows are moved into
    // the page; next_cursor comes from the same page.
    QueryItems::Page page = QueryItems::paginate(rows.size(), limit, offset);
    JSONValue::Array pageRows(std::make_move_iterator(rows.begin() + page.begin),
                              std::make_move_iterator(rows.begin() + page.end));
    return JSONValue::Object{
        {"summary", std::move(summary)}, {rowsKey, std::move(pageRows)}, {"next_cursor", page.cursorJSON()}};
}

// Start and end of the day or week that holds the last date asked for, since consecutive dates
// mostly fall into the same bucket and the calendar is slow to ask.
class Buckets {
public:
    explicit Buckets(TolvaTrendBucket bucket) : bucket_(bucket) {}

    // Returns a reference to the running sum of the bucket that holds date. The cached bucket is
    // reused while date lies in [start_, end_); otherwise the bounds and the pointer are
    // recomputed.
    double& point(Date date) {
        if (!current_ || date < start_ || date >= end_) {
            start_ = startOf(date);
            // The end is found by adding 1 or 7 days to the start and snapping that date back to
            // its own day or week start.
            end_ = startOf(calendar::addingDays(start_, bucket_ == TolvaTrendBucket::day ? 1 : 7));
            // std::map nodes never move on insert, so current_ stays valid while other buckets are
            // added.
            current_ = &points_[TolvaDateCoding::string(start_)];
            if (date < start_ || date >= end_) end_ = start_;  // no usable interval: never reuse
        }
        return *current_;
    }

    // Adds the points of other buckets (whole counts, which add up the same in any order).
    void add(const Buckets& other) {
        // The keys are the same fixed-width bucket texts, so matching buckets from different parts
        // merge into one point.
        for (const auto& [key, value] : other.points_) points_[key] += value;
    }

    // Every point in ascending order of its key (fixed-width texts, so also in time order).
    const std::map<std::string, double>& points() const { return points_; }

private:
    Date startOf(Date date) const {
        return bucket_ == TolvaTrendBucket::day ? calendar::startOfDay(date) : calendar::startOfWeek(date);
    }

    // current_ points into points_ at the bucket covering the half-open interval [start_, end_).
    TolvaTrendBucket bucket_;
    std::map<std::string, double> points_;
    double* current_ = nullptr;
    Date start_ = 0;
    Date end_ = 0;
};

// A figure rounded to two decimals, or null when it is not finite.
JSONValue hundredths(double value) {
    // For example, 12.345 becomes 12.35 or 12.34 depending on how roundedToHundredths rounds;
    // infinity or NaN becomes JSON null.
    std::optional<double> rounded = SpeedFigures::roundedToHundredths(value);
    return rounded ? JSONValue(*rounded) : JSONValue(nullptr);
}

// One output row per dimension value. The raw totals are emitted as they are, while the average,
// median and rate are rounded or null.
JSONValue speedRow(const std::string& name, const SpeedFigures::Accumulator& speed) {
    return JSONValue::Object{{"name", name},
                             {"conversation_count", speed.count},
                             {"total_output_tokens", speed.totalOutputTokens},
                             {"total_latency_ms", speed.totalLatencyMS},
                             {"avg_latency_ms", hundredths(speed.averageLatencyMS())},
                             {"median_latency_ms", hundredths(speed.medianLatencyMS())},
                             {"output_tokens_per_second", hundredths(speed.outputTokensPerSecond())}};
}

// Sum of each conversation's facts of the type (facts without a number left out, so a conversation
// whose facts all lack one sums to 0).
std::unordered_map<std::size_t, double> sumsByConversation(const std::vector<FactRecord>& facts) {
    // Only conversations with at least one window fact of the type get an entry.
    std::unordered_map<std::size_t, double> sums;
    for (const FactRecord& fact : facts) sums[fact.conversation] += fact.value.value_or(0);
    return sums;
}

// Fills in the latency of conversations without a positive one from their message timing.
void addMessageTimingLatencies(SQLiteConnection& library, const ConversationScope& scope,
                               std::unordered_map<std::size_t, double>& latencies) {
    // needed marks selected conversations that have no latency entry or a value that is not above
    // 0. The negated comparison also catches NaN.
    std::vector<bool> needed(scope.rows().size(), false);
    bool any = false;
    for (std::size_t index : scope.matching()) {
        auto found = latencies.find(index);
        needed[index] = found == latencies.end() || !(found->second > 0);
        any = any || needed[index];
    }
    // When every selected conversation already has a positive latency, the message scan is
    // skipped.
    if (!any) return;
    std::vector<std::unordered_map<std::size_t, std::vector<SpeedFigures::TimedMessage>>> parts(
        kMaximumParts);
    // Columns 1 to 4 are role, created_at, ordinal and rowid. Only messages of conversations that
    // need a latency are kept, grouped per part and per row index.
    scope.forEachMessage(library, "role, created_at, ordinal, rowid",
                         [&](const SQLiteStatement& row, std::size_t index, std::size_t part) {
                             if (!needed[index]) return;
                             ConversationRole role = LibraryRows::storedCase<ConversationRole>(row.text(1));
                             parts[part][index].push_back(
                                 {role, LibraryRows::requiredDate(row, 2), row.integer(3), row.integer(4)});
                         });
    for (auto& messages : parts) {
        for (auto& [index, list] : messages) {
            // A conversation for which meanResponseGap gives nothing keeps whatever it had before,
            // including no entry at all.
            if (auto gap = SpeedFigures::meanResponseGap(list)) latencies[index] = *gap;
        }
    }
}

}  // namespace

// Gives the same key Buckets uses for the bucket that holds date.
std::string bucketKey(Date date, TolvaTrendBucket bucket) {
    return TolvaDateCoding::string(bucket == TolvaTrendBucket::day ? calendar::startOfDay(date)
                                                                   : calendar::startOfWeek(date));
}

TolvaQueryResult breakdown(SQLiteConnection& library, TolvaAnalyzeDimension dimension, TolvaMetric metric,
                           const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset) {
    ConversationScope scope(library, filters, dimensionNeeds(dimension));
    const std::optional<AnalyticsFactType> dimensionType = dimensionFactType(dimension);
    // Every metric other than the two counts is read from facts.
    const bool factMetric = metric != TolvaMetric::conversationCount && metric != TolvaMetric::messageCount;
    ConversationValues values;
    std::vector<FactRecord> facts;
    // When both the dimension and the metric are facts, a single scan reads both; otherwise they
    // are read separately.
    if (factMetric && dimensionType) {
        values = valuesAndWindowFacts(library, scope, *dimensionType, factType(metric), filters, facts);
    } else {
        values = dimensionValues(library, scope, dimension);
        if (factMetric) facts = windowFacts(library, scope, factType(metric), filters);
    }
    // One group per interned name. Names that never receive a contribution keep exists false and
    // are left out.
    std::vector<Group> groups(values.names.size());
    // Adds amount to every value the conversation has. A conversation using two tools counts in
    // both groups, so total_value can exceed the per-conversation total.
    auto contribute = [&](std::size_t conversation, double amount) {
        for (std::uint32_t value : values.of(conversation)) {
            Group& group = groups[value];
            group.exists = true;
            group.value += amount;
            group.samples.add(scope.stableID(scope.rows()[conversation]));
        }
    };
    if (metric == TolvaMetric::conversationCount) {
        for (std::size_t index : scope.matching()) {
            // Conversation count places each conversation by its updatedAt, counting 1 when that
            // date is inside the window.
            if (inWindow(scope.rows()[index].updatedAt, filters)) contribute(index, 1);
        }
    } else if (metric == TolvaMetric::messageCount) {
        // Whole counts add up exactly in any order, so each conversation contributes its count once.
        std::vector<double> counts = windowMessageCounts(library, scope, filters);
        for (std::size_t index : scope.matching()) {
            // Conversations with no window messages are skipped, so a value held only by such
            // conversations gets no row.
            if (counts[index] > 0) contribute(index, counts[index]);
        }
    } else {
        // Facts are added in fact order. A fact without a number adds 0 but still makes its group
        // exist and records a sample.
        for (const FactRecord& fact : facts) contribute(fact.conversation, fact.value.value_or(0));
    }

    std::vector<std::uint32_t> rows;
    for (std::uint32_t id = 0; id < groups.size(); ++id) {
        if (groups[id].exists) rows.push_back(id);
    }
    // Higher value first; equal values fall back to namesBefore so the order is complete.
    std::sort(rows.begin(), rows.end(), [&](std::uint32_t lhs, std::uint32_t rhs) {
        if (groups[lhs].value != groups[rhs].value) return groups[lhs].value > groups[rhs].value;
        return namesBefore(values.names.name(lhs), values.names.name(rhs));
    });
    // The total covers every group, not only the rows on the returned page.
    double total = 0;
    std::vector<JSONValue> objects;
    for (std::uint32_t id : rows) {
        total += groups[id].value;
        objects.push_back(JSONValue::Object{{"name", values.names.name(id)},
                                            {"value", groups[id].value},
                                            {"sample_ids", groups[id].samples.json()}});
    }
    JSONValue summary = JSONValue::Object{{"dimension", rawValue(dimension)},
                                          {"metric", rawValue(metric)},
                                          {"group_count", rows.size()},
                                          {"total_value", total}};
    return {pagedResult("breakdown", std::move(summary), std::move(objects), limit, offset), {}};
}

TolvaQueryResult trend(SQLiteConnection& library, TolvaMetric metric, TolvaTrendBucket bucket,
                       const AnalyticsFilters& filters) {
    // Counting conversations needs no stable ids, since trend keeps no samples and reads no facts
    // in that case.
    unsigned needs = metric == TolvaMetric::conversationCount ? 0u : unsigned{ConversationScope::stableIDs};
    ConversationScope scope(library, filters, needs);
    Buckets buckets(bucket);
    if (metric == TolvaMetric::conversationCount) {
        // Counted newest first, so that neighbours share a bucket and the calendar is asked once
        // per bucket; whole counts add up the same in any order.
        std::vector<Date> dates;
        // Selected conversations are bucketed by updatedAt, and only when it is inside the window.
        for (std::size_t index : scope.matching()) {
            Date updatedAt = scope.rows()[index].updatedAt;
            if (inWindow(updatedAt, filters)) dates.push_back(updatedAt);
        }
        std::sort(dates.begin(), dates.end(), std::greater<>());
        for (Date date : dates) buckets.point(date) += 1;
    } else if (metric == TolvaMetric::messageCount) {
        // Each part starts as a copy of a fresh Buckets with no cached pointer, so parts never
        // share points.
        std::vector<Buckets> parts(kMaximumParts, Buckets(bucket));
        scope.forEachMessage(library, "created_at",
                             [&](const SQLiteStatement& row, std::size_t, std::size_t part) {
                                 Date createdAt = LibraryRows::requiredDate(row, 1);
                                 if (inWindow(createdAt, filters)) parts[part].point(createdAt) += 1;
                             });
        for (const Buckets& part : parts) buckets.add(part);
    } else {
        // Fact values are added in fact order, newest first, with facts lacking a number adding 0.
        for (const FactRecord& fact : windowFacts(library, scope, factType(metric), filters)) {
            buckets.point(fact.observedAt) += fact.value.value_or(0);
        }
    }
    JSONValue::Array series;
    // The series comes out in ascending bucket order, and only buckets that received something
    // appear.
    for (const auto& [key, value] : buckets.points())
        series.push_back(JSONValue::Object{{"bucket", key}, {"value", value}});
    JSONValue summary = JSONValue::Object{
        {"metric", rawValue(metric)}, {"bucket", rawValue(bucket)}, {"point_count", series.size()}};
    // sample_excerpts is always an empty array here.
    return {JSONValue::Object{{"summary", std::move(summary)},
                              {"series", std::move(series)},
                              {"sample_excerpts", JSONValue::Array{}}},
            {}};
}

TolvaQueryResult cooccurrence(SQLiteConnection& library, TolvaAnalyzeDimension dimension,
                              const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset) {
    ConversationScope scope(library, filters, dimensionNeeds(dimension));
    auto summary = [&](std::size_t pairCount) {
        return JSONValue::Object{{"entity", rawValue(dimension)}, {"pair_count", pairCount}};
    };
    // A project is a single value per conversation, so no pair can form; the scan is skipped and a
    // warning is returned instead.
    if (dimension == TolvaAnalyzeDimension::project) {
        return {pagedResult("breakdown", summary(0), {}, limit, offset), {kProjectCooccurrenceWarning}};
    }
    ConversationValues values = dimensionValues(library, scope, dimension);
    // Keyed by the two value ids. Each key is taken from values.of in list order.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Group> pairs;  // lhs before rhs in plain text order
    for (std::size_t index : scope.matching()) {
        std::span<const std::uint32_t> list = values.of(index);
        // Each unordered pair is counted once per conversation. For example, values a, b, c give
        // (a,b), (a,c) and (b,c), each adding 1.
        for (std::size_t i = 0; i < list.size(); ++i) {
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                Group& pair = pairs[{list[i], list[j]}];
                pair.value += 1;
                pair.samples.add(scope.stableID(scope.rows()[index]));
            }
        }
    }
    using Pair = std::pair<const std::pair<std::uint32_t, std::uint32_t>, Group>;
    // Pointers into map nodes, which stay in place while the map is unchanged.
    std::vector<const Pair*> rows;
    for (const Pair& pair : pairs) rows.push_back(&pair);
    // Joined text is used only as the tie-break key when pair counts are equal.
    auto joined = [&](const Pair* pair) {
        return values.names.name(pair->first.first) + "::" + values.names.name(pair->first.second);
    };
    std::sort(rows.begin(), rows.end(), [&](const Pair* lhs, const Pair* rhs) {
        if (lhs->second.value != rhs->second.value) return lhs->second.value > rhs->second.value;
        return namesBefore(joined(lhs), joined(rhs));
    });
    std::vector<JSONValue> objects;
    for (const Pair* pair : rows) {
        objects.push_back(JSONValue::Object{{"lhs", values.names.name(pair->first.first)},
                                            {"rhs", values.names.name(pair->first.second)},
                                            {"value", pair->second.value},
                                            {"sample_ids", pair->second.samples.json()}});
    }
    // pair_count counts every pair, not only the ones on the page.
    TolvaQueryResult result{pagedResult("breakdown", summary(rows.size()), std::move(objects), limit, offset),
                            {}};
    // Client is also a single value per conversation, so its pair list is empty and the warning
    // goes with the result.
    if (dimension == TolvaAnalyzeDimension::client) result.warnings.push_back(kClientCooccurrenceWarning);
    return result;
}

TolvaQueryResult speed(SQLiteConnection& library, TolvaAnalyzeDimension dimension,
                       const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset) {
    ConversationScope scope(library, filters, dimensionNeeds(dimension));
    // Latency and output token facts inside the window are summed per conversation. Message timing
    // then fills in latencies that are missing or not positive.
    std::unordered_map<std::size_t, double> latencies =
        sumsByConversation(windowFacts(library, scope, AnalyticsFactType::latencyMS, filters));
    std::unordered_map<std::size_t, double> outputs =
        sumsByConversation(windowFacts(library, scope, AnalyticsFactType::outputTokens, filters));
    addMessageTimingLatencies(library, scope, latencies);

    ConversationValues values = dimensionValues(library, scope, dimension);
    std::vector<SpeedFigures::Accumulator> accumulators(values.names.size());
    std::vector<bool> used(values.names.size(), false);
    for (std::size_t index : scope.matching()) {
        auto latency = latencies.find(index);
        // Conversations without a positive latency are left out of every group.
        if (latency == latencies.end() || !(latency->second > 0)) continue;
        auto output = outputs.find(index);
        // A conversation with no output token facts counts 0 tokens but still adds its latency.
        double tokens = output == outputs.end() ? 0 : output->second;
        for (std::uint32_t value : values.of(index)) {
            used[value] = true;
            accumulators[value].add(latency->second, tokens);
        }
    }
    std::vector<std::uint32_t> rows;
    for (std::uint32_t id = 0; id < used.size(); ++id) {
        if (used[id]) rows.push_back(id);
    }
    // Speed rows are ordered by name only, not by any figure.
    std::sort(rows.begin(), rows.end(), [&](std::uint32_t lhs, std::uint32_t rhs) {
        return namesBefore(values.names.name(lhs), values.names.name(rhs));
    });
    std::vector<JSONValue> objects;
    for (std::uint32_t id : rows) objects.push_back(speedRow(values.names.name(id), accumulators[id]));
    JSONValue summary = JSONValue::Object{{"dimension", rawValue(dimension)}, {"group_count", rows.size()}};
    TolvaQueryResult result{pagedResult("speed", std::move(summary), std::move(objects), limit, offset), {}};
    // The warning is added only when neither facts nor message timing gave any conversation a
    // latency entry.
    if (latencies.empty()) result.warnings.push_back(kNoLatencyWarning);
    return result;
}

}  // namespace tolva::LibraryAnalyses
