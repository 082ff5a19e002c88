#pragma once
// The retro report over the library: the conversations a conversation query selects (the list's
// filters with the time range's lower bound as `updatedAfter`), counted by project and by each
// facet, with the speed, billing, quality and daily-activity sections.
//
// Everything is read in the caller's read transaction, so the report sees one snapshot: the
// conversations, their facts (only the types the report uses, with name and number), every link,
// and their messages (role, date and ordinal, and the text of user messages only, which the quality
// scorer reads). Identifier sets are bound as one JSON array. Messages are read conversation by
// conversation and scored on the worker pool while later ones are read, so memory holds the
// report's facts and scores, not its messages.
#include <filesystem>
#include <stop_token>

#include "AppCore/ImportValues.h"
#include "AppCore/RetroSummary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::RetroReport {

// Throws what a read throws (DatabaseError), and Error once `stop` is requested. The home folder
// serves the scan for installed plugins only, which never fails.
RetroSummary build(SQLiteConnection& library, const ConversationQuery& query,
                   const std::filesystem::path& homeDirectory, std::stop_token stop = {});

}  // namespace tolva::RetroReport
