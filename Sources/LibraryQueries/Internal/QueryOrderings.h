#pragma once
// The orders of query results. Every sort here is stable, and every comparator handed to a sort is
// a strict weak ordering; the one documented order that is not (conversations whose titles differ
// only in case) is produced by `sortConversations` without handing it to std::sort.
// Text is compared in one of two ways: names and titles with the user's locale-aware
// case-insensitive comparison, identifiers and plain lists with "plain text order" (code points of
// the canonically composed text, so "B" < "a" and "item10" < "item9").
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"
#include "LibraryQueries/JSONValue.h"

namespace tolva::QueryOrderings {

// True when every byte is ASCII (such text is its own canonical form).
bool isASCII(std::string_view text);
// The canonically composed form (NFC), with a fast path for ASCII: equal keys = equal names.
std::string canonicalKey(std::string_view text);
// Plain text order: code points of the canonical forms, a proper prefix first.
bool plainTextLess(std::string_view lhs, std::string_view rhs);
// Localized case-insensitive order of the current locale; the empty text first.
bool localizedLess(std::string_view lhs, std::string_view rhs);

// The library's own order of titles (SQLite's NOCASE: only ASCII letters fold), the order that
// conversations of equal dates come in before the documented orders apply: negative, 0, positive.
int noCaseCompare(std::string_view lhs, std::string_view rhs);

// Sorts in place: updatedAt newest first, createdAt newest first, then titles by the localized
// comparison. Titles that differ only in case keep their input order; exactly equal titles (as
// canonical text) are ordered by stableID in plain text order among themselves, in the positions
// the equal-title group held.
void sortConversations(std::vector<ConversationRecord>& conversations);

// createdAt newest first, conversationID in plain text order, ordinal ascending.
bool sortMessages(const MessageRecord& lhs, const MessageRecord& rhs);

// JSON items: the number key ("conversation_count" when a number, else "value" when a number,
// else 0) descending, then the name key ("name" when a string, else "display_name" when a string,
// else "") localized ascending. Anything but an object has name "" and number 0.
bool sortNamedObjectsByValueThenName(const JSONValue& lhs, const JSONValue& rhs);
// JSON items by the name key alone, localized ascending.
bool sortNamedObjectsAlphabetically(const JSONValue& lhs, const JSONValue& rhs);

// The orders of the retro report's rows. Each is a strict weak ordering for a stable sort: rows
// equal in every key keep the order the report produced them in. A NaN number sorts last.

// conversationCount descending, then name localized ascending.
bool compareProjects(const RetroProjectSummary& lhs, const RetroProjectSummary& rhs);
bool sortFacetSummaries(const RetroFacetSummary& lhs, const RetroFacetSummary& rhs);
// The cost a billing row shows: the estimate when it is above 0, else the reported cost.
double billingDisplayCost(double reported, double estimated);
// Displayed cost descending, then input plus output tokens descending, then name localized ascending.
bool sortBillingRows(const RetroModelUsageSummary& lhs, const RetroModelUsageSummary& rhs);
bool sortBillingRows(const RetroProjectUsageSummary& lhs, const RetroProjectUsageSummary& rhs);
// conversationCount descending.
bool sortSubscriptionSummaries(const RetroSubscriptionSummary& lhs, const RetroSubscriptionSummary& rhs);
// outputTokensPerSecond descending, then modelName localized ascending.
bool sortModelSpeedSummaries(const RetroModelSpeedSummary& lhs, const RetroModelSpeedSummary& rhs);
// flagRate descending.
bool sortQualityBreakdowns(const QualityBreakdown& lhs, const QualityBreakdown& rhs);
// totalScore descending.
bool sortQualityScores(const ConversationQualityScore& lhs, const ConversationQualityScore& rhs);

}  // namespace tolva::QueryOrderings
