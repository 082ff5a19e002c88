#pragma once
// The preamble that starts a conversation in another tool with what was said in this one: a fixed
// header, the label "Recent transcript:" and as many of the newest messages as a character budget
// allows. Lengths count user-perceived characters (grapheme clusters). Pure functions.
#include <cstdint>
#include <string>
#include <vector>

#include "AppCore/ImportValues.h"

namespace tolva::TranscriptSeedBuilder {

inline constexpr const char* transcriptLabel = "Recent transcript:";

// The seed for `connector`: the given conversation and prompt (unchanged), and a preamble of the
// four header lines, the label and the recent transcript, joined by blank lines. The transcript
// gets what the budget leaves after the header, the prompt, the label and 8 characters more
// (never below 0).
ComposerSeed buildSeed(const ConversationRecord& conversation, const std::vector<MessageRecord>& messages,
                       ConnectorKind connector, const std::string& userPrompt, std::int64_t budget);

// The newest messages (highest ordinal first; equal ordinals in their given order) as
// "[role] trimmed text" lines, oldest first, joined by blank lines that the budget does not count.
// The walk stops at the first line that does not fit whole; only the newest line, when it alone is
// too long, is cut to the budget. Empty when the budget is below 1.
std::string recentTranscript(const std::vector<MessageRecord>& messages, std::int64_t budget);

}  // namespace tolva::TranscriptSeedBuilder
