#pragma once
// The usage inventory of the library, read through the query service's connection.
#include <filesystem>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/TolvaQueryResult.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryUsageInventory {

// Selects the conversations by the filters (dates aside), tallies their tool, command, skill, hook
// and MCP facts observed within the window (both bounds inclusive), keeps the hand-off links that
// start or end in a selected conversation (whatever their date), collects the selected
// conversations' project folders, and builds the inventory, scanning the disk under
// `homeDirectory` and in those folders. One pass over the facts; a failing read throws the
// database's error unchanged. No warnings.
TolvaQueryResult analyzeUsage(SQLiteConnection& library, const AnalyticsFilters& filters,
                              const std::filesystem::path& homeDirectory);

}  // namespace tolva::LibraryUsageInventory
