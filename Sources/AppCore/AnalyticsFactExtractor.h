#pragma once
// Derives the analytics facts of one conversation from its record, messages and raw blobs.
// Stateless; reads only its arguments and never throws.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/FactObservations.h"

namespace tolva::AnalyticsFactExtractor {

// The client fact, then list facts (models, tools, commands, skills, hooks, MCP servers), system
// prompt facts and numeric facts, in the documented order.
std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<MessageRecord>& messages,
                                        const std::vector<RawSourceBlob>& rawBlobs);
std::vector<AnalyticsFact> extractFacts(const RetroConversationInput& input);
// The same over records held elsewhere (no copies); safe to run on several threads at once.
std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const MessageRecord*>& messages,
                                        const std::vector<const RawSourceBlob*>& rawBlobs);
// The same from observations made while the conversation was read: `observed` was given every
// line of `rawBlobs` and the raw and metadata JSON of each of `messages` (FactObservations), and
// the result equals extractFacts over the records themselves.
std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const MessageRecord*>& messages,
                                        FactObservations&& observed);

// For a conversation whose messages come in pieces, none held whole: each piece's raw and metadata
// JSON parsed and observed, its records folded in (FactObservations::addMessages); `firstIndex` is
// the place of the piece's first message in the conversation's list.
void observeMessages(const std::vector<const MessageRecord*>& messages, std::size_t firstIndex,
                     FactObservations& observed);
// What observeMessages draws from one message's raw and metadata JSON, the message standing at
// `index` of the conversation's list; `rawJSON`, when given, is the message's raw JSON already
// parsed (equal to what parsing its text gives), so that a reader holding it need not have it
// parsed again. The records themselves are left to FactObservations::addMessages.
void observeMessageJSON(const MessageRecord& message, std::size_t index, const Json* rawJSON,
                        FactObservations& observed);
// What the facts draw from a blob's text, or from a run of whole lines of it, added to `observed`:
// each line parsed, observed and dropped in turn. For a reader that observes the lines it parsed
// itself and leaves the rest to this.
void observeBlobText(std::string_view text, const std::optional<std::string>& sourcePath,
                     FactObservations& observed);

// The facts of such a conversation once every piece was observed: equal to extractFacts over its
// record, its whole message list and `rawBlobs`.
std::vector<AnalyticsFact> extractFacts(const ConversationRecord& conversation,
                                        const std::vector<const RawSourceBlob*>& rawBlobs,
                                        FactObservations&& messagesObserved);

}  // namespace tolva::AnalyticsFactExtractor
