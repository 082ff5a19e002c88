#pragma once
// A heuristic verdict, without any model or network, on how frustrating and how error-laden a
// conversation was for its user: signals counted in the text of the user's own messages
// (complaints, corrections, stop commands, shouting, bewildered questions, retries, rejections,
// repeated prompts). Pure and stateless. Libraries keep the scores a report made
// (RetroReport::kFiguresVersion): a change that gives other scores for the same messages raises
// that version.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"

namespace tolva::ConversationQualityScorer {

// A conversation is flagged when either score reaches this.
inline constexpr std::int64_t flagThreshold = 8;

// Scores the conversation's user messages (the messages may come in any order; they are taken by
// ordinal). Cost: a fixed set of pattern scans per user message, plus word-set comparisons of each
// user message with the next three.
ConversationQualityScore score(const ConversationRecord& conversation,
                               const std::vector<MessageRecord>& messages);

// frustrationScore or errorScore at least flagThreshold.
bool isFlagged(const ConversationQualityScore& score);

// Size of the intersection over size of the union of the two texts' sets of lower-cased words
// (runs of letters and digits); 0 when both are empty.
double jaccardSimilarity(std::string_view a, std::string_view b);

// The text without the blocks tools inject into user messages (<system-reminder>, <command-name>
// and <claudeMd>, each from its opening tag to the nearest closing tag); an unclosed tag stays.
// Linear in the length of the text.
std::string stripInjectedContent(std::string_view text);

}  // namespace tolva::ConversationQualityScorer
