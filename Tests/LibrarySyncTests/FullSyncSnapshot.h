#pragma once
// The library a first sync of a home gives, in a library of its own: what an incremental sync of
// the same home must leave behind.
#include <memory>
#include <string>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

inline std::string snapshotOfAFullSync(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& home,
                                       const std::vector<std::string>& searchWords) {
    TemporaryDirectory elsewhere;
    const AppRuntimeEnvironment environment(home.homeDirectory, elsewhere.path());
    auto fresh = std::make_shared<TolvaDatabase>(environment);
    LibrarySyncService(fresh, SourceAdapterRegistry()).syncAll(settings, environment);
    return librarySnapshot(*fresh, searchWords);
}

}  // namespace tolva::testing
