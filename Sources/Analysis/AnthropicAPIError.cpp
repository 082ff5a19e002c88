#include "Analysis/Internal/AnthropicAPIError.h"

#include "Platform/UnicodeText.h"

namespace tolva {

namespace {
constexpr std::size_t kErrorBodyCharacters = 200;
}

AnthropicAPIError AnthropicAPIError::invalidResponse(long statusCode, std::string_view bodyText) {
    return {Kind::invalidResponse,
            "Anthropic API error (HTTP " + std::to_string(statusCode) +
                "): " + text::prefixGraphemes(bodyText, kErrorBodyCharacters),
            statusCode};
}

AnthropicAPIError AnthropicAPIError::decodingError(std::string_view detail) {
    return {Kind::decodingError, "Failed to parse Anthropic API response: " + std::string(detail)};
}

AnthropicAPIError AnthropicAPIError::networkError(std::string_view description) {
    return {Kind::networkError, "Network error: " + std::string(description)};
}

AnthropicAPIError AnthropicAPIError::noAPIKey() {
    return {Kind::noAPIKey,
            "No Anthropic API key configured. Set it in Settings or as the ANTHROPIC_API_KEY environment "
            "variable."};
}

AnthropicAPIError AnthropicAPIError::invalidAPIKey() {
    return {Kind::invalidAPIKey,
            "The Anthropic API key contains a line break or another control character. Enter the key "
            "again in Settings."};
}

}  // namespace tolva
