#pragma once
// What the retro report derives from one conversation's messages and facts, kept in the library so
// that a later report, in this process or after a restart, reuses it instead of reading and
// scoring the messages and reading the facts again. Each conversation's row carries the
// conversation's revision, which the library renews whenever the conversation is written
// (LibrarySchema): the writer writes a conversation's row with every write of its messages and
// facts, and a trigger renews the revision on any update of a message. Figures are stored for the
// revision they were made at and hold only while it stays the conversation's revision, so no
// figures are ever given for messages or facts that changed since.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/RetroSummary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

// A conversation's facts as a report keeps them (RetroReport reduces them first): each its type,
// its name as stored and an optional number, held encoded one after the other, a fact taking its
// name's length and two bytes (ten with a number).
class KeptFacts {
public:
    void add(AnalyticsFactType type, std::string_view name, std::optional<double> value);
    std::size_t size() const { return count_; }
    // Calls visit(type, name, value) for each fact, in the order added.
    void forEach(
        const std::function<void(AnalyticsFactType, std::string_view, std::optional<double>)>& visit) const;
    bool empty() const { return bytes_.empty(); }

    // The encoded facts, and facts from such bytes (absent when they are not such bytes).
    const std::string& bytes() const { return bytes_; }
    static std::optional<KeptFacts> fromBytes(std::string_view bytes);

    bool operator==(const KeptFacts& other) const { return bytes_ == other.bytes_; }

private:
    std::string bytes_;
    std::size_t count_ = 0;
};

// What the report derives from one conversation's messages and facts.
struct ConversationReportFigures {
    std::int64_t messageCount = 0;
    // The mean gap from a user message to the reply after it; 0 without any.
    double responseGapMS = 0;
    // Absent for a conversation without messages, which is not scored. Only the scores, the user
    // message count and the signals are kept: the conversation's own fields are not.
    std::optional<ConversationQualityScore> score;
    // The conversation's facts as the report keeps them.
    KeptFacts facts;

    bool operator==(const ConversationReportFigures&) const = default;
};

// Figures made from the messages and facts a report read at the conversation's `revision`.
struct ConversationFiguresAtRevision {
    std::string conversationID;
    std::int64_t revision = 0;
    ConversationReportFigures figures;
};

// Reads encoded facts (KeptFacts::bytes()) one by one without copying them.
class KeptFactsReader {
public:
    struct Fact {
        AnalyticsFactType type;
        std::string_view name;  // views the bytes read
        std::optional<double> value;
    };
    explicit KeptFactsReader(std::string_view bytes) : bytes_(bytes) {}
    // The next fact; absent at the end, or where the bytes hold no fact (damaged() then tells).
    std::optional<Fact> next();
    bool damaged() const { return damaged_; }
    // Whether `bytes` read to their end as facts.
    static bool readable(std::string_view bytes);

private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
    bool damaged_ = false;
};

namespace StoredQualityFigures {

// One conversation's row as a read visits it, viewing the statement's row: valid only during the
// visit.
struct RowView {
    std::int64_t revision = 0;
    // Whether the row holds figures made by the asked version whose facts read back; the other
    // fields are set only then.
    bool holdsFigures = false;
    std::int64_t messageCount = 0;
    double responseGapMS = 0;
    bool scored = false;  // the four below only then
    std::int64_t frustrationScore = 0;
    std::int64_t errorScore = 0;
    std::int64_t userMessageCount = 0;
    std::string_view topSignals;  // joined
    std::string_view facts;       // encoded as KeptFacts, readable

    // The score as a report holds it (absent when not scored).
    std::optional<ConversationQualityScore> score() const;
    // The figures copied out of the row (absent without figures).
    std::optional<ConversationReportFigures> figures() const;
};

// Whether kept figures can be trusted at all: only while every trigger that renews revisions is
// in place.
bool figuresHold(SQLiteConnection& library);

// Calls `visit(index, row)` for the row of each conversation of `idArray` (a bound text array,
// SQLiteValue::textArray) that has one, `index` its position in the array. Figures are given only
// when `version` is set (see figuresHold) and they were made by it. Reads in the caller's
// transaction; throws DatabaseError.
void visitLookedUp(SQLiteConnection& library, const SQLiteValue& idArray, std::optional<std::int64_t> version,
                   const std::function<void(std::size_t, const RowView&)>& visit);

// Calls `visit(conversationID, row)` for each row whose conversation id lies from `from` (when
// set) up to but not including `to` (when set), in id order: a range of the table's key, so that
// a read of the whole table can be split into parts at once. Otherwise as visitLookedUp.
void visitRange(SQLiteConnection& library, const std::optional<std::string>& from,
                const std::optional<std::string>& to, std::optional<std::int64_t> version,
                const std::function<void(std::string_view, const RowView&)>& visit);

// One conversation's row: its revision, and its figures when they hold for it and were made by
// the asked version of the figures.
struct Row {
    std::int64_t revision = 0;
    std::optional<ConversationReportFigures> figures;
};

// The rows of the conversations, indexed like `conversationIDs` (absent for a conversation without
// a row: the library keeps no figures for it). `idArray` holds the same ids as a bound text array
// (SQLiteValue::textArray); with `wholeTable` the table is read in one pass instead of being
// looked up per id, which is cheaper when the ids are most of the library. Figures whose stored
// facts cannot be read back are absent. Reads in the caller's transaction; throws DatabaseError.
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
