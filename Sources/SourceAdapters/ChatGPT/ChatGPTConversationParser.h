#pragma once
// A ChatGPT conversation object (ChatGPTConversationObjects) made into a conversation record with
// its messages: from its "mapping" tree when it has one (every node with text, ordered by time, then
// by message id; the tree's links play no part), else from its flat "messages" list. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "AppCore/SourceAdapter.h"
#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tolva::ChatGPTConversationParser {

// The object's own conversation id: "id" when it is a text, else "conversation_id" when it is a
// text, else empty.
std::string sourceConversationID(const Json& object);

// The conversation the object gives ("chatgpt:<id>", titled by its trimmed "title", read-only, beta,
// hidden when archived), with its messages; absent when it has no id or a blank title. A message's
// text is its content's parts (never the content's type word) without ChatGPT's private-use
// reference markers; a message without text, like the hidden empty system message, is none. Hidden
// context (custom instructions, memory) is the system's set-up activity and comes first; a reply
// addressed to a tool, or holding code, is a tool call; a tool's message is its result. A message's
// "metadata.model_slug" is its metadata's model. Dates come from the messages (one without a time
// of its own takes the conversation's start), else the object's own times, else `fallbackDate`.
std::optional<ImportedConversation> parseConversation(const Json& object, const std::string& installationID,
                                                      const std::string& sourcePath, Date fallbackDate);

// The `updatedAt` that parseConversation gives the object's conversation, without building it (the
// last message's time, else the object's "update_time", else `fallbackDate`); absent when the object
// gives no conversation. Tells the newer of two copies of one conversation.
std::optional<Date> conversationUpdatedAt(const Json& object, Date fallbackDate);

// The author's role when "author" names one ("user", "assistant", "system", "tool", "unknown";
// exactly), else the message's own "role" when it names one, else unknown.
ConversationRole roleForChatGPTMessage(const Json& message);

}  // namespace tolva::ChatGPTConversationParser
