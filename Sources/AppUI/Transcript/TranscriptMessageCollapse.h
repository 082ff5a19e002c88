#pragma once
// Long texts in a transcript (pasted files, system prompts, tool output) are shown as a preview
// with a control to expand them. System prompts collapse much sooner than other messages; a text
// that shows an inline image never collapses. Characters are user-perceived characters; a line
// break is a line feed that is not part of a CR LF pair. Plain C++; the cost of each call is
// bounded by the limits, not by the length of the text (apart from trimming).
#include <string>
#include <string_view>

#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "AppUI/Transcript/TranscriptRichContent.h"

namespace tolva::TranscriptMessageCollapse {

// Collapse when the trimmed text has more than 220 characters or 3 lines (system) or 900
// characters or 12 lines (other roles); never an empty text or one that holds an inline image.
bool shouldCollapse(std::string_view text, ConversationRole role, const TranscriptRichContent& content);
bool shouldCollapse(const MessageRecord& message, const TranscriptRichContent& content);

// What a collapsed text shows: "System prompt" / "Message" for an empty text, "Image payload" for
// one with an inline image, else its first 3 lines and 220 characters (system) or 8 lines and
// 600 characters (other roles), trimmed, with "…" when anything was cut.
std::string previewText(std::string_view text, ConversationRole role, const TranscriptRichContent& content);
std::string previewText(const MessageRecord& message, const TranscriptRichContent& content);

// The same rules with the image question already answered (`holdsImage`), for callers that keep
// each text's blocks.
bool shouldCollapse(std::string_view text, ConversationRole role, bool holdsImage);
std::string previewText(std::string_view text, ConversationRole role, bool holdsImage);

}  // namespace tolva::TranscriptMessageCollapse
