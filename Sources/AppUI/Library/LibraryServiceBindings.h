#pragma once
// The model's service interfaces over the real library: the library database, the sync service
// with the source adapters, and the query service, all over one database handle. The only place in
// the window's code that names those services.
#include <memory>

#include "AppUI/Library/ModelServices.h"
#include "SourceAdapters/SourceAdapterRegistry.h"

namespace tolva {

class TolvaLibraryOpener final : public ModelLibraryOpener {
public:
    // The sync service runs these adapters, in this order.
    explicit TolvaLibraryOpener(SourceAdapterRegistry adapterRegistry = SourceAdapterRegistry());
    ModelLibrary open(const AppRuntimeEnvironment& environment) override;

private:
    SourceAdapterRegistry adapterRegistry_;
};

}  // namespace tolva
