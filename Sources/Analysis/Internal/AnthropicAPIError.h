#pragma once
// The errors of the messages-API client, each with the description the user is shown. No
// description ever holds the API key.
#include <string>
#include <string_view>

#include "Platform/Error.h"

namespace tolva {

class AnthropicAPIError : public Error {
public:
    enum class Kind { invalidResponse, decodingError, networkError, noAPIKey, invalidAPIKey };

    // A reply with a status other than 200: "Anthropic API error (HTTP <code>): " and the first 200
    // characters of the body text.
    static AnthropicAPIError invalidResponse(long statusCode, std::string_view bodyText);
    // "Failed to parse Anthropic API response: " and the detail.
    static AnthropicAPIError decodingError(std::string_view detail);
    // "Network error: " and the transport's description.
    static AnthropicAPIError networkError(std::string_view description);
    // For callers that find no key; the client itself never raises it.
    static AnthropicAPIError noAPIKey();
    // A key that would change the request's header text (a line break or another control
    // character); refused before anything is sent.
    static AnthropicAPIError invalidAPIKey();

    Kind kind() const { return kind_; }
    long statusCode() const { return statusCode_; }  // 0 unless invalidResponse

private:
    AnthropicAPIError(Kind kind, const std::string& description, long statusCode = 0)
        : Error(description), kind_(kind), statusCode_(statusCode) {}

    Kind kind_;
    long statusCode_;
};

}  // namespace tolva
