#pragma once
// Claude Code: print mode with streamed JSON output; a continue resumes the session with "-r". The
// prompt comes after "--", which ends the tool's options, so a prompt such as
// "--dangerously-skip-permissions" is text.
#include "WriterConnectors/CommandLineConnector.h"

namespace tolva {

class ClaudeConnector final : public CommandLineConnector {
public:
    explicit ClaudeConnector(std::shared_ptr<const ProcessRunning> runner)
        : CommandLineConnector(std::move(runner)) {}
    ConnectorKind kind() const override { return ConnectorKind::claude; }

protected:
    std::string statusText() const override { return "Running Claude…"; }
    const std::string& executable(const AppSettingsSnapshot& settings) const override {
        return settings.claudeBinaryPath;
    }
    std::vector<std::string> startArguments(const std::string& text) const override {
        return {"-p", "--output-format", "stream-json", "--", text};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"-p", "--output-format", "stream-json", "-r", conversationID, "--", prompt};
    }
};

}  // namespace tolva
