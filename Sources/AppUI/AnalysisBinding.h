#pragma once
// The model's deep analysis over the real messages-API client and quality analysis service: a new
// client and service for every run, the key resolved from the settings, the process environment
// and the credentials file in the environment's home folder.
#include "AppUI/ModelServices.h"

namespace tolva {

class TolvaDeepAnalysis final : public ModelDeepAnalysis {
public:
    explicit TolvaDeepAnalysis(AppRuntimeEnvironment environment) : environment_(std::move(environment)) {}

    std::optional<std::string> resolveAPIKey(const std::string& settingsKey) override;
    DeepQualityAnalysis analyzeConversations(const std::string& apiKey,
                                             const std::vector<AnalysisConversation>& conversations,
                                             const FactsByConversation& factsByConversation,
                                             const std::function<void(double)>& progress,
                                             std::stop_token stop) override;

private:
    AppRuntimeEnvironment environment_;
};

}  // namespace tolva
