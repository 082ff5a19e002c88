#pragma once
// Derives the analytics facts of one conversation from its record, messages and raw blobs.
// Stateless; reads only its arguments and never throws.
#include <string>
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

}  // namespace tolva::AnalyticsFactExtractor
