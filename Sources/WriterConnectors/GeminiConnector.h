#pragma once
// Gemini CLI: streamed JSON output and the text joined to "--prompt=" in one argument, the form
// whose value the tool takes whole, so a prompt that starts with "-" is not read as an option; a
// continue resumes with "--resume" and the identifier as two arguments.
#include "WriterConnectors/CommandLineConnector.h"

namespace tolva {

class GeminiConnector final : public CommandLineConnector {
public:
    explicit GeminiConnector(std::shared_ptr<const ProcessRunning> runner)
        : CommandLineConnector(std::move(runner)) {}
    ConnectorKind kind() const override { return ConnectorKind::gemini; }

protected:
    std::string statusText() const override { return "Running Gemini…"; }
    const std::string& executable(const AppSettingsSnapshot& settings) const override {
        return settings.geminiBinaryPath;
    }
    std::vector<std::string> startArguments(const std::string& text) const override {
        return {"--output-format", "stream-json", "--prompt=" + text};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"--resume", conversationID, "--output-format", "stream-json", "--prompt=" + prompt};
    }
};

}  // namespace tolva
