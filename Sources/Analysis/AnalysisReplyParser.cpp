#include "Analysis/AnalysisReplyParser.h"

#include "AppCore/JsonWholeNumber.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr std::string_view kOpeningFence = "```json\n";
constexpr std::string_view kClosingFence = "\n```";

// The reply's JSON as a list of objects; absent when it is anything else (one stray element
// spoils the whole list).
std::optional<Json> objectArray(std::string_view reply) {
    const auto extracted = extractJSON(reply);
    if (!extracted) return std::nullopt;
    auto document = parseJsonDocument(*extracted);
    if (!document || !document->is_array()) return std::nullopt;
    for (const Json& item : *document) {
        if (!item.is_object()) return std::nullopt;
    }
    return document;
}

std::optional<std::int64_t> wholeMember(const Json& object, std::string_view key) {
    const Json* value = jsonMember(object, key);
    return value != nullptr ? jsonWholeInt64(*value) : std::nullopt;
}

std::optional<ConversationAnalysis> verdict(const Json& item) {
    auto conversationID = jsonString(item, "conversationID");
    auto frustrationScore = wholeMember(item, "frustrationScore");
    auto errorScore = wholeMember(item, "errorScore");
    auto issueCategory = jsonString(item, "issueCategory");
    auto summary = jsonString(item, "summary");
    if (!conversationID || !frustrationScore || !errorScore || !issueCategory || !summary)
        return std::nullopt;
    return ConversationAnalysis{.conversationID = std::move(*conversationID),
                                .frustrationScore = *frustrationScore,
                                .errorScore = *errorScore,
                                .issueCategory = std::move(*issueCategory),
                                .summary = std::move(*summary),
                                .keyQuote = jsonString(item, "keyQuote"),
                                .suggestedAction = jsonString(item, "suggestedAction")};
}

std::optional<QualityRecommendation> recommendation(const Json& item) {
    auto id = jsonString(item, "id");
    auto typeText = jsonString(item, "type");
    auto title = jsonString(item, "title");
    auto detail = jsonString(item, "detail");
    auto actionLabel = jsonString(item, "actionLabel");
    if (!id || !typeText || !title || !detail || !actionLabel) return std::nullopt;
    const auto type = enumFromRaw<RecommendationType>(*typeText);
    if (!type) return std::nullopt;
    return QualityRecommendation{.id = std::move(*id),
                                 .type = *type,
                                 .title = std::move(*title),
                                 .detail = std::move(*detail),
                                 .actionLabel = std::move(*actionLabel),
                                 .actionContext = jsonString(item, "actionContext"),
                                 .draftContent = jsonString(item, "draftContent"),
                                 .severity = wholeMember(item, "severity").value_or(1)};
}

template <class Item, class Read>
std::vector<Item> parseItems(std::string_view reply, Read read) {
    std::vector<Item> result;
    const auto items = objectArray(reply);
    if (!items) return result;
    for (const Json& item : *items) {
        if (auto parsed = read(item)) result.push_back(std::move(*parsed));
    }
    return result;
}

}  // namespace

std::optional<std::string> extractJSON(std::string_view reply) {
    const std::string trimmed = text::trimmed(reply);
    if (parseJsonDocument(trimmed)) return trimmed;

    if (const auto opening = trimmed.find(kOpeningFence); opening != std::string::npos) {
        const auto start = opening + kOpeningFence.size();
        if (const auto closing = trimmed.find(kClosingFence, start); closing != std::string::npos) {
            return trimmed.substr(start, closing - start);
        }
    }

    const auto first = trimmed.find('[');
    const auto last = trimmed.rfind(']');
    if (first == std::string::npos || last == std::string::npos || last < first) return std::nullopt;
    return trimmed.substr(first, last - first + 1);
}

std::vector<ConversationAnalysis> parseAnalysisResponse(std::string_view reply) {
    return parseItems<ConversationAnalysis>(reply, verdict);
}

std::vector<QualityRecommendation> parseRecommendationsResponse(std::string_view reply) {
    return parseItems<QualityRecommendation>(reply, recommendation);
}

}  // namespace tolva
