#pragma once
// GitHub Copilot CLI: JSON output and the text after "--prompt"; a continue names the session in
// one argument, "--resume=" and the identifier. The tool has no form that is sure to take a value
// starting with "-" as text (some versions parse it as options whatever way it is given), so such a
// prompt is refused rather than risked.
#include "WriterConnectors/CommandLineConnector.h"

namespace tolva {

class CopilotConnector final : public CommandLineConnector {
public:
    explicit CopilotConnector(std::shared_ptr<const ProcessRunning> runner)
        : CommandLineConnector(std::move(runner)) {}
    ConnectorKind kind() const override { return ConnectorKind::copilot; }

protected:
    std::string statusText() const override { return "Running GitHub Copilot CLI…"; }
    const std::string& executable(const AppSettingsSnapshot& settings) const override {
        return settings.copilotBinaryPath;
    }
    std::vector<std::string> startArguments(const std::string& text) const override {
        return {"--output-format", "json", "--prompt", text};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"--resume=" + conversationID, "--output-format", "json", "--prompt", prompt};
    }
    std::optional<std::string> promptRefusal(const std::string& prompt) const override {
        if (!prompt.starts_with('-')) return std::nullopt;
        return "starts with \"-\", which GitHub Copilot CLI could read as an option; begin it with another "
               "character";
    }
};

}  // namespace tolva
