#include "AppUI/Dashboard/AnalysisBinding.h"

#include <cstdlib>

#include "Analysis/AnthropicAPIClient.h"
#include "Analysis/AnthropicAPIKey.h"
#include "Analysis/CurlHttpTransport.h"
#include "Analysis/QualityAnalysisService.h"

namespace tolva {

std::optional<std::string> TolvaDeepAnalysis::resolveAPIKey(const std::string& settingsKey) {
    APIKeySources sources;
    if (const char* key = std::getenv("ANTHROPIC_API_KEY")) sources.environmentKey = key;
    sources.homeDirectory = environment_.homeDirectory;
    return tolva::resolveAPIKey(settingsKey, sources);
}

DeepQualityAnalysis TolvaDeepAnalysis::analyzeConversations(
    const std::string& apiKey, const std::vector<AnalysisConversation>& conversations,
    const FactsByConversation& factsByConversation, const std::function<void(double)>& progress,
    std::stop_token stop) {
    QualityAnalysisService service(
        std::make_shared<AnthropicAPIClient>(apiKey, std::make_shared<CurlHttpTransport>(), endpoint_));
    return service.analyzeConversations(conversations, factsByConversation, progress, std::move(stop));
}

}  // namespace tolva
