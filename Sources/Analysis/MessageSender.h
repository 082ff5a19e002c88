#pragma once
// What the deep analysis needs of a messages API: send a system prompt and role/content messages,
// get the reply's text. AnthropicAPIClient is the real one; tests record and answer.
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tolva {

struct ChatMessage {
    std::string role;
    std::string content;

    bool operator==(const ChatMessage&) const = default;
};

class MessageSender {
public:
    virtual ~MessageSender() = default;
    // The text of the reply; throws on any failure. `stop` cancels the request.
    virtual std::string sendMessage(const std::string& model, const std::string& system,
                                    const std::vector<ChatMessage>& messages, std::int64_t maxTokens,
                                    std::stop_token stop = {}) = 0;
};

}  // namespace tolva
