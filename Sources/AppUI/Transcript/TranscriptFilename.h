#pragma once
// The file name the export proposes for a transcript. Pure.
#include <string>
#include <string_view>

#include "AppCore/Records.h"

namespace tolva::TranscriptFilename {

// Letters, marks and digits of every script are kept; every run of other characters becomes one
// "-"; "-" is trimmed from both ends; the result is cut to 80 user-perceived characters (after the
// trimming, so it may end in "-"). "conversation" when nothing is left.
std::string sanitizedFilenameStem(std::string_view text);

// The stem of the conversation's trimmed title, followed by ".txt".
std::string suggestedTranscriptFilename(const ConversationRecord& conversation);

}  // namespace tolva::TranscriptFilename
