#pragma once
// One writer connector of each kind; the application asks it for the connector the user chose.
#include "WriterConnectors/ClaudeConnector.h"
#include "WriterConnectors/CodexConnector.h"
#include "WriterConnectors/CopilotConnector.h"
#include "WriterConnectors/GeminiConnector.h"
#include "WriterConnectors/OpenCodeConnector.h"

namespace tolva {

class ConnectorRegistry {
public:
    ConnectorRegistry(CodexConnector codex, ClaudeConnector claude, GeminiConnector gemini,
                      CopilotConnector copilot, OpenCodeConnector opencode);

    // The application's registry: the five connectors, each with a ProcessCommandRunner of its own.
    static ConnectorRegistry standard();

    // The connector whose kind() is `kind`; it lives as long as the registry.
    const WritableConversationConnector& connector(ConnectorKind kind) const;

    CodexConnector codex;
    ClaudeConnector claude;
    GeminiConnector gemini;
    CopilotConnector copilot;
    OpenCodeConnector opencode;
};

}  // namespace tolva
