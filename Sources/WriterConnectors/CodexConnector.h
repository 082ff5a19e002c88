#pragma once
// Codex: `exec` with JSON output; a continue resumes the thread by its identifier. The prompt comes
// last, after "--", which ends the tool's options, so one that starts with "-" is text. A prompt of
// only "-" is refused: it tells the tool to read its instructions from standard input.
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
        return {"exec", "--json", "--skip-git-repo-check", "--", text};
    }
    std::vector<std::string> continueArguments(const std::string& conversationID,
                                               const std::string& prompt) const override {
        return {"exec", "resume", conversationID, "--json", "--skip-git-repo-check", "--", prompt};
    }
    std::optional<std::string> promptRefusal(const std::string& prompt) const override {
        if (prompt != "-") return std::nullopt;
        return "is only \"-\", which makes Codex wait for its instructions on standard input";
    }
};

}  // namespace tolva
