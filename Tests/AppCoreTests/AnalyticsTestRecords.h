#pragma once
// Small records for the analytics tests: a conversation with the messages and raw blobs the fact
// collectors read, built field by field where a test cares.
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/FactExtraction.h"

namespace tolva::testing {

struct ConversationFixture {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;
    std::vector<RawSourceBlob> blobs;

    explicit ConversationFixture(std::string stableID = "codex:abc", SourceKind kind = SourceKind::codex) {
        conversation.stableID = std::move(stableID);
        conversation.installationID = "codex:/home/u/.codex";
        conversation.sourceKind = kind;
        conversation.title = "A conversation";
        conversation.createdAt = 1000;
        conversation.updatedAt = 2000;
    }

    // Appends a message with the next ordinal; returns it for further changes.
    MessageRecord& add(ConversationRole role, std::string text,
                       std::optional<std::string> rawJSON = std::nullopt,
                       std::optional<std::string> metadataJSON = std::nullopt) {
        MessageRecord& message = messages.emplace_back();
        message.ordinal = static_cast<std::int64_t>(messages.size() - 1);
        message.stableID = conversation.stableID + ":message:" + std::to_string(message.ordinal);
        message.conversationID = conversation.stableID;
        message.role = role;
        message.text = std::move(text);
        message.createdAt = 1500 + static_cast<double>(message.ordinal);
        message.rawJSON = std::move(rawJSON);
        message.metadataJSON = std::move(metadataJSON);
        return message;
    }

    MessageRecord& addJSON(std::string rawJSON, ConversationRole role = ConversationRole::assistant) {
        return add(role, "", std::move(rawJSON));
    }

    RawSourceBlob& addBlob(std::string content, std::string sourcePath = "/logs/session.jsonl") {
        RawSourceBlob& blob = blobs.emplace_back();
        blob.id = "blob-" + std::to_string(blobs.size());
        blob.installationID = conversation.installationID;
        blob.conversationID = conversation.stableID;
        blob.blobType = "jsonl";
        blob.sourcePath = std::move(sourcePath);
        blob.content = std::move(content);
        return blob;
    }

    RetroConversationInput input() const { return {conversation, messages, blobs}; }
};

// Runs `collect` over the fixture's parsed JSON.
template <class Collect>
auto collectFrom(const ConversationFixture& fixture, Collect collect) {
    const FactExtraction::ParsedConversation parsed(fixture.conversation, fixture.messages, fixture.blobs);
    return collect(parsed);
}

}  // namespace tolva::testing
