#pragma once
// The model's deep analysis over the real messages-API client and quality analysis service: a new
// client and service for every run, the key resolved from the settings, the process environment
// and the credentials file in the environment's home folder.
#include <string>

#include "Analysis/AnthropicAPIClient.h"
#include "AppUI/Library/ModelServices.h"

namespace tolva {

class TolvaDeepAnalysis final : public ModelDeepAnalysis {
public:
    // `endpoint`: where the requests go; the messages API itself unless given (the client accepts
    // only plain http on a loopback address besides, for a stand-in server).
    explicit TolvaDeepAnalysis(AppRuntimeEnvironment environment,
                               std::string endpoint = std::string(AnthropicAPIClient::productionEndpoint))
        : environment_(std::move(environment)), endpoint_(std::move(endpoint)) {}

    std::optional<std::string> resolveAPIKey(const std::string& settingsKey) override;
    DeepQualityAnalysis analyzeConversations(const std::string& apiKey,
                                             const std::vector<AnalysisConversation>& conversations,
                                             const FactsByConversation& factsByConversation,
                                             const std::function<void(double)>& progress,
                                             std::stop_token stop) override;

private:
    AppRuntimeEnvironment environment_;
    std::string endpoint_;
};

}  // namespace tolva
