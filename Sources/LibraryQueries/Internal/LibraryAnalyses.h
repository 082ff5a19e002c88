#pragma once
// The analyses: how much of a metric falls to each client, model, project, tool or skill
// (breakdown), per calendar day or week (trend), which values meet in one conversation
// (co-occurrence) and how fast the assistant answers per value (speed).
// A conversation's values come from all of its facts, whatever the time window; a conversation
// without facts of the dimension's type counts in no group; hidden conversations count, with their
// facts, only when the filters include them.
// Names are compared canonically. Each analysis reads only the columns and fact types it needs.
#include <cstdint>
#include <string>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/TolvaQueryResult.h"
#include "LibraryQueries/TolvaVocabulary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryAnalyses {

inline constexpr const char* kClientCooccurrenceWarning =
    "Client co-occurrence is often sparse because each conversation belongs to a single client.";
inline constexpr const char* kProjectCooccurrenceWarning =
    "Project co-occurrence is not supported; use breakdown or trend instead.";
inline constexpr const char* kNoLatencyWarning =
    "No latency data found. Latency is extracted from conversation metadata when available.";

// {"summary": {"dimension", "metric", "group_count", "total_value"}, "breakdown": [{"name", "value",
// "sample_ids"}], "next_cursor"}: groups largest first, each with its first five conversation ids.
TolvaQueryResult breakdown(SQLiteConnection& library, TolvaAnalyzeDimension dimension, TolvaMetric metric,
                           const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset);

// {"summary": {"metric", "bucket", "point_count"}, "series": [{"bucket", "value"}], "sample_excerpts": []}:
// every point, oldest first.
TolvaQueryResult trend(SQLiteConnection& library, TolvaMetric metric, TolvaTrendBucket bucket,
                       const AnalyticsFilters& filters);

// {"summary": {"entity", "pair_count"}, "breakdown": [{"lhs", "rhs", "value", "sample_ids"}],
// "next_cursor"}, with a warning for the client and project dimensions. No time window.
TolvaQueryResult cooccurrence(SQLiteConnection& library, TolvaAnalyzeDimension dimension,
                              const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset);

// {"summary": {"dimension", "group_count"}, "speed": [rows by name], "next_cursor"}. A conversation's
// latency is the sum of its latency facts in the window, else the mean gap between a user message
// and the assistant message right after it (between 0 and 10 minutes, exclusive).
TolvaQueryResult speed(SQLiteConnection& library, TolvaAnalyzeDimension dimension,
                       const AnalyticsFilters& filters, std::int64_t limit, std::int64_t offset);

// The trend key of a date: the start of its calendar day or week in the user's calendar (the week
// starting on the locale's first weekday), as a TolvaDateCoding text.
std::string bucketKey(Date date, TolvaTrendBucket bucket);

}  // namespace tolva::LibraryAnalyses
