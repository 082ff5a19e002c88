#pragma once
// What the analytics draw from one conversation of an import batch: the facts the usage views
// (models, tokens) are made of, for tests that a source's files reach them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/ImportValues.h"

namespace tolva::testing {

struct DrawnFacts {
    std::vector<std::string> models;
    std::map<AnalyticsFactType, double> numbers;  // tokens, cost and latency by type

    std::optional<double> number(AnalyticsFactType type) const {
        const auto found = numbers.find(type);
        return found == numbers.end() ? std::nullopt : std::optional<double>(found->second);
    }
};

inline DrawnFacts drawnFacts(const SourceImportBatch& batch, std::string_view conversationID) {
    DrawnFacts drawn;
    for (const ConversationRecord& conversation : batch.conversations) {
        if (conversation.stableID != conversationID) continue;
        std::vector<MessageRecord> messages;
        for (const MessageRecord& message : batch.messages) {
            if (message.conversationID == conversationID) messages.push_back(message);
        }
        std::vector<RawSourceBlob> blobs;
        for (const RawSourceBlob& blob : batch.rawBlobs) {
            if (blob.conversationID == conversationID) blobs.push_back(blob);
        }
        for (const AnalyticsFact& fact :
             AnalyticsFactExtractor::extractFacts(conversation, messages, blobs)) {
            if (fact.factType == AnalyticsFactType::model) drawn.models.push_back(fact.name);
            if (fact.valueNumber) drawn.numbers[fact.factType] = *fact.valueNumber;
        }
    }
    return drawn;
}

}  // namespace tolva::testing
