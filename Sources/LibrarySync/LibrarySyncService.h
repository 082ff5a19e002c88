#pragma once
// The driver of every import: asks each adapter for its installations, stores them all, then
// imports each enabled installation through its adapter into the library. One installation's
// failure degrades that installation and is reported as a line; the run goes on.
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/Records.h"
#include "SourceAdapters/SourceAdapterRegistry.h"

namespace tolva {

class TolvaDatabase;
class ImportTurns;

struct LibrarySyncResult {
    // Every installation the adapters reported, in discovery order, as they reported it.
    std::vector<SourceInstallation> installations;
    // "<display name>: <error description>" per failed installation, in processing order.
    std::vector<std::string> refreshFailures;
};

class LibrarySyncService {
public:
    // Keeps the database (which must stay open for the service's lifetime) and the registry.
    LibrarySyncService(std::shared_ptr<TolvaDatabase> database, SourceAdapterRegistry adapterRegistry);

    // One full run, blocking. Throws only the error of storing the discovered installations;
    // every later failure is confined to its installation. Runs one at a time per service.
    //
    // An installation that is no longer found keeps its row and what was imported from it (a
    // folder may be gone for a while), except for the sources of `rerootedKinds`, whose root
    // override changed since their last sync: the override replaced their installations that this
    // run does not find, which are removed with everything imported from them.
    LibrarySyncResult syncAll(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment,
                              const std::set<SourceKind>& rerootedKinds = {});

private:
    LibrarySyncResult syncOnce(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment,
                               const std::set<SourceKind>& rerootedKinds);
    const ConversationSourceAdapter* adapterFor(SourceKind kind) const;
    // Removes the replaced installations, then stores the discovered ones (throws what either
    // throws).
    void storeDiscovered(const std::vector<SourceInstallation>& discovered,
                         const std::vector<const SourceInstallation*>& imported,
                         const std::set<SourceKind>& rerootedKinds);
    // Imports one installation, which has an adapter, writing only in its turn; returns the failure
    // line, or "" on success.
    std::string importInstallation(const SourceInstallation& installation,
                                   const AppSettingsSnapshot& settings,
                                   const AppRuntimeEnvironment& environment, ImportTurns& turns,
                                   std::size_t turn);

    std::shared_ptr<TolvaDatabase> database_;
    SourceAdapterRegistry adapterRegistry_;
    std::mutex runMutex_;
};

}  // namespace tolva
