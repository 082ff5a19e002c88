#pragma once
// Reading the model's replies leniently: whatever cannot be found or read is left out, never an
// error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Analysis/ConversationAnalysis.h"

namespace tolva {

// The JSON text in a reply, by the first rule that applies: the whole trimmed reply when it parses
// as an array or object; else the text between the first "```json\n" and the first "\n```" after
// it (parsed or not); else the text from the first "[" to the last "]". Absent when none applies.
std::optional<std::string> extractJSON(std::string_view reply);

// The verdicts of a reply whose JSON is an array of objects, in array order; an object missing a
// required member, or holding one of another type, is skipped. Scores take whole JSON numbers only.
// Verdicts are not matched against the batch: unknown and repeated ids stay as they came.
std::vector<ConversationAnalysis> parseAnalysisResponse(std::string_view reply);

// The recommendations of a reply whose JSON is an array of objects, in array order; an object
// without the five text members or with an unknown "type" (exact, case-sensitive) is skipped; a
// missing or non-integer "severity" is 1. Neither the count nor the severity range is enforced.
std::vector<QualityRecommendation> parseRecommendationsResponse(std::string_view reply);

}  // namespace tolva
