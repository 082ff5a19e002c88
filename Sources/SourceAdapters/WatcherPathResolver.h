#pragma once
// Which folders the file watcher must watch so that new activity in a source reaches the library.
#include <optional>
#include <set>
#include <string>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/Records.h"
#include "SourceAdapters/SourceAdapterRegistry.h"

namespace tolva::WatcherPathResolver {

// The folders to watch for one installation (enabled or not): every absolute path or "file://"
// URL named in the cursor's payload JSON (as a member name or a text value, at any depth), and
// the places the registry's adapter of the installation's source names for it (watchedLocations;
// none when the registry has no adapter of that source). Each candidate gives the folder it
// names, or else its immediate parent folder when that exists; a candidate with neither gives
// nothing. A payload that is not JSON with an object or array at the top, and a place that is not
// absolute, add nothing. Paths come without a trailing "/" (except "/"). Reads only whether
// entries exist and are folders (links followed); never reads a file and never throws.
std::set<std::string> paths(const SourceAdapterRegistry& registry, const SourceInstallation& installation,
                            const std::optional<ImportCursor>& cursor,
                            const AppRuntimeEnvironment& environment);

// The same over the default registry's adapters.
std::set<std::string> paths(const SourceInstallation& installation, const std::optional<ImportCursor>& cursor,
                            const AppRuntimeEnvironment& environment);

}  // namespace tolva::WatcherPathResolver
