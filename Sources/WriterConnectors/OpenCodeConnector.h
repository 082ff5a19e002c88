#pragma once
// OpenCode: `run` with JSON output; a continue names the session with "--session". A message that
// starts with "-" goes after "--", which ends the tool's options; other messages go without it,
// because versions before the tool took "--" there lose whatever follows it.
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
        return withMessage({"run", "--format", "json"}, text);
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return withMessage({"run", "--session", conversationID, "--format", "json"}, prompt);
    }

private:
    static std::vector<std::string> withMessage(std::vector<std::string> arguments,
                                                const std::string& message) {
        if (message.starts_with('-')) arguments.push_back("--");
        arguments.push_back(message);
        return arguments;
    }
};

}  // namespace tolva
