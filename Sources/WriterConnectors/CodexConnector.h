#pragma once
// Codex: `exec` with JSON output; a continue resumes the thread by its identifier, the prompt
// before the two flags.
#include "WriterConnectors/CommandLineConnector.h"

namespace tolva {

class CodexConnector final : public CommandLineConnector {
public:
    explicit CodexConnector(std::shared_ptr<const ProcessRunning> runner)
        : CommandLineConnector(std::move(runner)) {}
    ConnectorKind kind() const override { return ConnectorKind::codex; }

protected:
    std::string statusText() const override { return "Running Codex…"; }
    const std::string& executable(const AppSettingsSnapshot& settings) const override {
        return settings.codexBinaryPath;
    }
    std::vector<std::string> startArguments(const std::string& text) const override {
        return {"exec", text, "--json", "--skip-git-repo-check"};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"exec", "resume", conversationID, prompt, "--json", "--skip-git-repo-check"};
    }
};

}  // namespace tolva
