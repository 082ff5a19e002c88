#pragma once
// The retro report over the library: the conversations a conversation query selects (the list's
// filters with the time range's lower bound as `updatedAfter`), counted by project and by each
// facet, with the speed, billing, quality and daily-activity sections.
//
// Everything is read in the caller's read transaction, so the report sees one snapshot: the
// conversations, every link, and of each conversation what the report derives from its messages
// (count, response gap and quality score) and its facts (only the types the report uses, reduced
// to what the sections read). Those figures come from the library where it keeps them for the
// conversation's current revision (StoredQualityFigures); only the other conversations' facts and
// messages are read (of messages role, date and ordinal, and the text of user messages only, which
// the quality scorer reads), conversation by conversation, each scored once read, so memory holds
// the report's facts and figures, not its messages. Reading for most of the library reads the
// kept figures whole by ranges of their key, the facts table whole and the messages by
// conversation, each in parts at once over connections of their own (ParallelScan), which see the
// library as committed when each began; scoring parts take conversations in batches as they go.
// Identifier sets are bound as one JSON array.
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

#include "AppCore/ImportValues.h"
#include "AppCore/RetroSummary.h"
#include "Persistence/StoredQualityFigures.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::RetroReport {

// The version of the figures the report keeps per conversation: raised whenever the quality
// scorer (ConversationQualityScorer), the response gap (SpeedFigures::meanResponseGap) or the
// reduction of facts would give other figures for the same messages and facts, so that figures an
// earlier build kept are made again.
inline constexpr std::int64_t kFiguresVersion = 1;

struct Report {
    RetroSummary summary;
    // The figures this report made from messages and facts, for conversations the library keeps a
    // revision of: what the caller stores for the next report (TolvaDatabase::storeQualityFigures).
    std::vector<ConversationFiguresAtRevision> madeFigures;
};

// Throws what a read throws (DatabaseError), and Error once `stop` is requested. The home folder
// serves the scan for installed plugins only, which never fails.
Report build(SQLiteConnection& library, const ConversationQuery& query,
             const std::filesystem::path& homeDirectory, std::stop_token stop = {});

}  // namespace tolva::RetroReport
