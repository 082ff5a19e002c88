#include "Analysis/QualityAnalysisService.h"

#include "Analysis/AnalysisReplyParser.h"
#include "Analysis/AnthropicAPIClient.h"
#include "Analysis/Internal/AnalysisRequests.h"
#include "Analysis/Internal/ConversationBatches.h"

namespace tolva {
namespace {
constexpr std::int64_t kMaxTokens = 4096;
}

QualityAnalysisService::QualityAnalysisService(std::shared_ptr<MessageSender> apiClient)
    : apiClient_(std::move(apiClient)) {}

DeepQualityAnalysis QualityAnalysisService::analyzeConversations(
    const std::vector<AnalysisConversation>& conversations, const FactsByConversation& factsByConversation,
    const std::function<void(double)>& progressHandler, std::stop_token stop) {
    std::lock_guard lock(runMutex_);
    const auto report = [&](double fraction) {
        if (progressHandler) progressHandler(fraction);
    };

    DeepQualityAnalysis result;
    const auto batches = buildBatches(conversations, kMaxMessagesPerBatch);
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const std::string reply =
            send(kAnalysisSystemPrompt, batchUserMessage(batches[i], factsByConversation), stop);
        for (ConversationAnalysis& verdict : parseAnalysisResponse(reply)) {
            result.conversationAnalyses.push_back(std::move(verdict));
        }
        report(static_cast<double>(i + 1) / static_cast<double>(batches.size() + 1));
    }

    if (auto request =
            recommendationsUserMessage(result.conversationAnalyses, conversations, factsByConversation)) {
        result.recommendations =
            parseRecommendationsResponse(send(kRecommendationsSystemPrompt, std::move(*request), stop));
    }
    report(1.0);
    return result;
}

std::string QualityAnalysisService::send(std::string_view system, std::string userMessage,
                                         const std::stop_token& stop) {
    return apiClient_->sendMessage(std::string(AnthropicAPIClient::defaultModel), std::string(system),
                                   {ChatMessage{"user", std::move(userMessage)}}, kMaxTokens, stop);
}

}  // namespace tolva
