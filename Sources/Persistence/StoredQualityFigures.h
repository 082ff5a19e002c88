#pragma once
// What the retro report derives from one conversation's messages, kept in the library so that a
// later report, in this process or after a restart, reuses it instead of reading and scoring the
// messages again. Each conversation's row carries the conversation's revision, which the library
// renews whenever the conversation is written (LibrarySchema): figures are stored for the revision
// they were made at and hold only while it stays the conversation's revision, so no figures are
// ever given for messages that changed since, whichever write changed them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/RetroSummary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

// What the report derives from one conversation's messages.
struct ConversationMessageFigures {
    std::int64_t messageCount = 0;
    // The mean gap from a user message to the reply after it; 0 without any.
    double responseGapMS = 0;
    // Absent for a conversation without messages, which is not scored. Only the scores, the user
    // message count and the signals are kept: the conversation's own fields are not.
    std::optional<ConversationQualityScore> score;

    bool operator==(const ConversationMessageFigures&) const = default;
};

// Figures made from the messages a report read at the conversation's `revision`.
struct ConversationFiguresAtRevision {
    std::string conversationID;
    std::int64_t revision = 0;
    ConversationMessageFigures figures;
};

namespace StoredQualityFigures {

// One conversation's row: its revision, and its figures when they hold for it and were made by
// the asked version of the figures.
struct Row {
    std::int64_t revision = 0;
    std::optional<ConversationMessageFigures> figures;
};

// The rows of the conversations, indexed like `conversationIDs` (absent for a conversation without
// a row: the library keeps no figures for it). `idArray` holds the same ids as a bound text array
// (SQLiteValue::textArray); with `wholeTable` the table is read in one pass instead of being
// looked up per id, which is cheaper when the ids are most of the library. Reads in the caller's
// transaction; throws DatabaseError.
std::vector<std::optional<Row>> read(SQLiteConnection& library,
                                     const std::vector<std::string_view>& conversationIDs,
                                     const SQLiteValue& idArray, bool wholeTable, std::int64_t version);

// Stores each figure as made by `version` where the conversation's revision is still the one it
// was made at; others (the conversation written or gone since) are passed over. In the caller's
// write transaction; throws DatabaseError.
void store(SQLiteConnection& writer, std::span<const ConversationFiguresAtRevision> figures,
           std::int64_t version);

}  // namespace StoredQualityFigures
}  // namespace tolva
