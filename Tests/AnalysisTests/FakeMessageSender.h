#pragma once
// A message sender for the analysis tests: records what it was asked and answers with canned
// replies in order ("[]" once they run out); it can fail one chosen call.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Analysis/Internal/AnthropicAPIError.h"
#include "Analysis/MessageSender.h"

namespace tolva::testing {

class FakeMessageSender final : public MessageSender {
public:
    struct Call {
        std::string model;
        std::string system;
        std::vector<ChatMessage> messages;
        std::int64_t maxTokens = 0;

        // The text of the one user message the analysis sends.
        const std::string& userText() const { return messages.at(0).content; }
    };

    explicit FakeMessageSender(std::vector<std::string> replies = {}) : replies(std::move(replies)) {}

    std::string sendMessage(const std::string& model, const std::string& system,
                            const std::vector<ChatMessage>& messages, std::int64_t maxTokens,
                            std::stop_token) override {
        calls.push_back({model, system, messages, maxTokens});
        if (failingCall == calls.size()) throw AnthropicAPIError::invalidResponse(529, "overloaded");
        return calls.size() <= replies.size() ? replies[calls.size() - 1] : "[]";
    }

    std::vector<std::string> replies;
    std::optional<std::size_t> failingCall;  // counted from 1
    std::vector<Call> calls;
};

}  // namespace tolva::testing
