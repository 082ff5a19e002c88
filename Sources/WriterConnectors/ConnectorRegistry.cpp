/*
 * Holds one connector of each of the five kinds and maps a ConnectorKind to the matching member.
 * standard() gives each connector its own ProcessCommandRunner.
 */
#include "WriterConnectors/ConnectorRegistry.h"

namespace tolva {

ConnectorRegistry::ConnectorRegistry(CodexConnector codex, ClaudeConnector claude, GeminiConnector gemini,
                                     CopilotConnector copilot, OpenCodeConnector opencode)
    : codex(std::move(codex)),
      claude(std::move(claude)),
      gemini(std::move(gemini)),
      copilot(std::move(copilot)),
      opencode(std::move(opencode)) {}

ConnectorRegistry ConnectorRegistry::standard() {
    // The lambda is called once per connector, so no two connectors share a runner object.
    auto runner = [] { return std::make_shared<const ProcessCommandRunner>(); };
    return ConnectorRegistry(CodexConnector(runner()), ClaudeConnector(runner()), GeminiConnector(runner()),
                             CopilotConnector(runner()), OpenCodeConnector(runner()));
}

const WritableConversationConnector& ConnectorRegistry::connector(ConnectorKind kind) const {
    switch (kind) {
        case ConnectorKind::codex:
            return codex;
        case ConnectorKind::claude:
            return claude;
        case ConnectorKind::gemini:
            return gemini;
        case ConnectorKind::copilot:
            return copilot;
        case ConnectorKind::opencode:
            return opencode;
    }
    // This line is reached only for a kind outside the five enumerators, which then gets the Codex
    // connector.
    return codex;
}

}  // namespace tolva
