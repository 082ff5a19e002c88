#pragma once
// OpenCode: `run` with JSON output; a continue names the session with "--session".
#include "WriterConnectors/CommandLineConnector.h"

namespace tolva {

class OpenCodeConnector final : public CommandLineConnector {
public:
    explicit OpenCodeConnector(std::shared_ptr<const ProcessRunning> runner)
        : CommandLineConnector(std::move(runner)) {}
    ConnectorKind kind() const override { return ConnectorKind::opencode; }

protected:
    std::string statusText() const override { return "Running OpenCode…"; }
    const std::string& executable(const AppSettingsSnapshot& settings) const override {
        return settings.opencodeBinaryPath;
    }
    std::vector<std::string> startArguments(const std::string& text) const override {
        return {"run", "--format", "json", text};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"run", "--session", conversationID, "--format", "json", prompt};
    }
};

}  // namespace tolva
