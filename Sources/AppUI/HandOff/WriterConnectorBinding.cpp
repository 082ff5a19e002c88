/*
 * Adapts the model's connector registry interface to a ConnectorRegistry built from its standard
 * set, forwarding each lookup by kind.
 */
#include "AppUI/HandOff/WriterConnectorBinding.h"

#include "WriterConnectors/ConnectorRegistry.h"

namespace tolva {

TolvaConnectorRegistry::TolvaConnectorRegistry()
    : registry_(std::make_unique<ConnectorRegistry>(ConnectorRegistry::standard())) {}

// Defined here, where ConnectorRegistry is a complete type, so the unique_ptr can delete it.
TolvaConnectorRegistry::~TolvaConnectorRegistry() = default;

const WritableConversationConnector& TolvaConnectorRegistry::connector(ConnectorKind kind) const {
    return registry_->connector(kind);
}

}  // namespace tolva
