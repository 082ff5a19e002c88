#pragma once
// The model's connector registry over the five real writer connectors, each with a process runner
// of its own.
#include <memory>

#include "AppUI/Library/ModelServices.h"

namespace tolva {

class ConnectorRegistry;

class TolvaConnectorRegistry final : public ModelConnectorRegistry {
public:
    TolvaConnectorRegistry();
    ~TolvaConnectorRegistry() override;

    const WritableConversationConnector& connector(ConnectorKind kind) const override;

private:
    std::unique_ptr<ConnectorRegistry> registry_;
};

}  // namespace tolva
