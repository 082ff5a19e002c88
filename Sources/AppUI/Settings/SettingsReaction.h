#pragma once
// What the window does when the settings change: import the sources again, reload the lists from
// the library, re-sort them, regroup them, or nothing. Pure; the application model carries it out.
#include <set>

#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/Kinds.h"

namespace tolva {

enum class SettingsReaction {
    none,
    refresh,           // tool paths, custom source folders, the two beta switches
    reload,            // archive lists, showing hidden conversations
    resortAndRegroup,  // pins
    regroup,           // folder labels, project group order
};

// The sources whose root override changed (set, replaced or cleared): the folders they were read
// from before are no longer theirs.
std::set<SourceKind> rerootedSourceKinds(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);

// Did anything change that decides what is imported?
bool settingsRequireSourceRefresh(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);

// The first reaction that applies, in the order above: a refresh or a reload re-sorts and regroups
// as part of its work.
SettingsReaction settingsReaction(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);

}  // namespace tolva
