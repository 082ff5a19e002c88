#pragma once
// The one plain-text transcript format, used when a conversation is copied or exported and when
// every conversation of a project folder is copied at once. Pure functions of their arguments and
// the current locale (for the case-insensitive title order); they never fail.
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/ImportValues.h"

namespace tolva::ConversationTranscriptFormatter {

// The line that stands alone between two conversations of a project: 72 "=".
inline const std::string projectSeparator(72, '=');

// "Title: …", "Source: …", "Project: …" and "Subtitle: …" (each of the last two only when not
// blank), then one block per message ("[Role]" and the trimmed text, or "(empty message)") in
// ascending ordinal, creation date and stableID, or "No transcript recovered."; all parts joined by
// a blank line. Nothing is cut or left out.
std::string formattedConversation(const ConversationRecord& conversation,
                                  const std::vector<MessageRecord>& messages);
// The same for the detail's conversation and messages.
std::string formattedConversation(const ConversationDetail& detail);

// "Project: …", "Path: …", "Conversation Count: …", then "Conversation i of n" sections, most
// recently updated first (then most recently created; then titles in the locale's case-insensitive
// order, exactly equal titles by stableID), separated by the separator line between blank lines;
// or "No conversations recovered.".
std::string formattedProjectConversations(std::string_view projectDisplayName, std::string_view projectPath,
                                          const std::vector<ConversationDetail>& details);

}  // namespace tolva::ConversationTranscriptFormatter
