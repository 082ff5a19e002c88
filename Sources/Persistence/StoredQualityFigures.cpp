/*
 * Encodes the facts a report keeps into one compact byte string and decodes them again, and reads
 * and writes each conversation's row of quality figures. KeptFacts::add appends encoded facts, and
 * KeptFactsReader walks them, stopping and marking damage at the first fact that does not decode;
 * readable and fromBytes use it to check stored bytes. rowAt turns a result row into a RowView,
 * accepting figures only when their figures_version is the trusted version and their facts decode.
 * read gathers rows by id, either through a json_each lookup or a whole-table scan matched by a
 * hash map, and store updates only rows whose revision is unchanged.
 */
#include "Persistence/StoredQualityFigures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "Persistence/Internal/LibrarySchema.h"

namespace tolva {
namespace {

// rowAt reads by offset from this order, revision at first and report_facts at first + 8, so a
// reordered list must be matched there.
constexpr const char* kColumns =
    "revision, figures_version, message_count, response_gap_ms, frustration_score, error_score, "
    "user_message_count, top_signals, report_facts";

// Signal entries are names of the scorer's own with a count: none holds a line break.
constexpr char kSignalSeparator = '\n';

// The separator goes only between entries: {"a 2", "b 1"} joins to "a 2\nb 1", and an empty list
// joins to an empty text.
std::string joinedSignals(const std::vector<std::string>& signals) {
    std::string joined;
    for (const std::string& signal : signals) {
        if (!joined.empty()) joined += kSignalSeparator;
        joined += signal;
    }
    return joined;
}

// Each pass takes the text up to the next separator; when none is left, substr(0, npos) takes the
// rest and the loop ends. A trailing separator adds no empty entry: "a\n" splits to {"a"}.
std::vector<std::string> splitSignals(std::string_view joined) {
    std::vector<std::string> signals;
    while (!joined.empty()) {
        const std::size_t end = joined.find(kSignalSeparator);
        signals.emplace_back(joined.substr(0, end));
        joined = end == std::string_view::npos ? std::string_view() : joined.substr(end + 1);
    }
    return signals;
}

// A type's code in stored facts: its position here. Codes are never reused or renumbered; a new
// type takes the next one.
constexpr std::array<std::string_view, 13> kTypeCodes = {
    "client",        "model",        "tool",          "command",      "skill",    "hook",      "mcp",
    "system_prompt", "input_tokens", "output_tokens", "total_tokens", "cost_usd", "latency_ms"};
// Thirteen codes fit below this bit, so the flag and the code share the head byte without
// overlapping.
constexpr std::uint8_t kHasNumber = 0x80;

// A type's code is its position found by a linear search of its raw value; a type not listed gets
// none, so add drops it.
std::optional<std::uint8_t> typeCode(AnalyticsFactType type) {
    const auto found = std::find(kTypeCodes.begin(), kTypeCodes.end(), rawValue(type));
    if (found == kTypeCodes.end()) return std::nullopt;
    return static_cast<std::uint8_t>(found - kTypeCodes.begin());
}

// The type of each code, worked out once: facts are read by the million.
std::optional<AnalyticsFactType> typeOfCode(std::uint8_t code) {
    // The static table is filled once, on the first call.
    static const auto types = [] {
        std::array<std::optional<AnalyticsFactType>, kTypeCodes.size()> all;
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = enumFromRaw<AnalyticsFactType>(kTypeCodes[i]);
        return all;
    }();
    // A code past the table gives no type, which next treats as damage.
    return code < types.size() ? types[code] : std::nullopt;
}

}  // namespace

// Each fact: one byte holding its type's code, with the high bit set when a number follows; the
// name's length in bytes, seven bits a byte, lowest first, the high bit set on all but the last;
// the name; and the number's eight bytes (IEEE 754, little-endian). A type without a code (none
// the report keeps) is not kept.
void KeptFacts::add(AnalyticsFactType type, std::string_view name, std::optional<double> value) {
    const std::optional<std::uint8_t> code = typeCode(type);
    if (!code) return;
    // A fact with a number named "grep" of type tool (code 2) starts with 0x82, then the length
    // 0x04, then the name and eight bytes, fourteen in all.
    bytes_.push_back(static_cast<char>(*code | (value ? kHasNumber : 0)));
    std::uint64_t length = name.size();
    // The do-while writes one byte even for an empty name. A length of 300 becomes 0xAC (44 with
    // the continuation bit), then 0x02.
    do {
        bytes_.push_back(static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
        length >>= 7;
    } while (length > 0);
    bytes_ += name;
    if (value) {
        const auto number = std::bit_cast<std::uint64_t>(*value);
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
    }
    ++count_;
}

std::optional<KeptFactsReader::Fact> KeptFactsReader::next() {
    // After damage every call returns nothing, and the offset is left at the start of the fact
    // that failed.
    if (offset_ >= bytes_.size() || damaged_) return std::nullopt;
    const std::size_t start = offset_;
    auto damaged = [&]() -> std::optional<Fact> {
        damaged_ = true;
        offset_ = start;
        return std::nullopt;
    };
    auto byte = [&]() -> std::optional<std::uint8_t> {
        if (offset_ >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[offset_++]);
    };
    const auto head = byte();
    if (!head) return damaged();
    // The flag bit is masked off before the lookup; an unknown type is only rejected after the
    // length is read.
    const std::optional<AnalyticsFactType> type = typeOfCode(*head & ~kHasNumber);
    // The name's length, seven bits a byte, lowest first.
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto part = byte();
        // Shifts 0 through 28 allow five length bytes; a sixth, or bytes ending mid-length, count
        // as damage.
        if (!part || shift > 28) return damaged();
        length |= static_cast<std::uint64_t>(*part & 0x7F) << shift;
        if (!(*part & 0x80)) break;
    }
    // Comparing the remaining size, rather than adding to the offset, cannot overflow, since the
    // offset never passes the end.
    if (!type || bytes_.size() - offset_ < length) return damaged();
    Fact fact{*type, bytes_.substr(offset_, length), std::nullopt};
    offset_ += length;
    if (*head & kHasNumber) {
        if (bytes_.size() - offset_ < 8) return damaged();
        std::uint64_t number = 0;
        // Bytes are assembled lowest first whatever the host's order, mirroring add.
        for (int i = 0; i < 8; ++i)
            number |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[offset_ + i])) << (8 * i);
        offset_ += 8;
        fact.value = std::bit_cast<double>(number);
    }
    return fact;
}

// Empty bytes read as facts: next returns nothing at once without marking damage.
bool KeptFactsReader::readable(std::string_view bytes) {
    KeptFactsReader reader(bytes);
    while (reader.next()) {
    }
    return !reader.damaged();
}

void KeptFacts::forEach(
    const std::function<void(AnalyticsFactType, std::string_view, std::optional<double>)>& visit) const {
    KeptFactsReader reader(bytes_);
    while (const auto fact = reader.next()) visit(fact->type, fact->name, fact->value);
}

std::optional<KeptFacts> KeptFacts::fromBytes(std::string_view bytes) {
    KeptFacts facts;
    KeptFactsReader reader(bytes);
    while (reader.next()) ++facts.count_;
    if (reader.damaged()) return std::nullopt;
    facts.bytes_ = std::string(bytes);
    return facts;
}

namespace StoredQualityFigures {
namespace {

// The row at the statement's column `first` onwards, in the order of kColumns; its figures only
// when made by `version` (none when absent).
RowView rowAt(const SQLiteStatement& row, int first, std::optional<std::int64_t> version) {
    RowView result;
    result.revision = row.integer(first);
    // With no trusted version, a NULL version or another version, only the revision is given and
    // holdsFigures stays false.
    if (!version || row.isNull(first + 1) || row.integer(first + 1) != *version) return result;
    result.facts = row.text(first + 8);
    // Facts that do not decode drop all the figures, not just the facts.
    if (!KeptFactsReader::readable(result.facts)) {
        result.facts = {};
        return result;
    }
    result.holdsFigures = true;
    result.messageCount = row.integer(first + 2);
    result.responseGapMS = row.real(first + 3);
    // A NULL frustration_score marks an unscored conversation, as store writes NULL to columns
    // four to seven then.
    if (!row.isNull(first + 4)) {
        result.scored = true;
        result.frustrationScore = row.integer(first + 4);
        result.errorScore = row.integer(first + 5);
        result.userMessageCount = row.integer(first + 6);
        result.topSignals = row.text(first + 7);
    }
    return result;
}

}  // namespace

std::optional<ConversationQualityScore> RowView::score() const {
    if (!scored) return std::nullopt;
    ConversationQualityScore score;
    score.frustrationScore = frustrationScore;
    score.errorScore = errorScore;
    score.userMessageCount = userMessageCount;
    // The total is not stored but rebuilt: scores of 3 and 2 give 5.
    score.totalScore = frustrationScore + errorScore;
    score.topSignals = splitSignals(topSignals);
    return score;
}

std::optional<ConversationReportFigures> RowView::figures() const {
    if (!holdsFigures) return std::nullopt;
    ConversationReportFigures figures;
    figures.messageCount = messageCount;
    figures.responseGapMS = responseGapMS;
    figures.score = score();
    // holdsFigures is set only after rowAt found the facts readable, so fromBytes gives a value
    // here.
    figures.facts = *KeptFacts::fromBytes(facts);
    return figures;
}

bool figuresHold(SQLiteConnection& library) {
    return LibrarySchema::triggersPresent(library, LibrarySchema::kRevisionTriggers);
}

void visitLookedUp(SQLiteConnection& library, const SQLiteValue& idArray, std::optional<std::int64_t> version,
                   const std::function<void(std::size_t, const RowView&)>& visit) {
    // j.key is each id's position in the array; an id without a row yields no visit, and a
    // repeated id is visited once per position.
    SQLiteStatement row = library.prepare(std::string("SELECT j.key, ") + kColumns +
                                          " FROM json_each(?) AS j JOIN conversation_quality_figures "
                                          "ON conversation_id = j.value");
    row.bind(1, idArray);
    while (row.step()) visit(static_cast<std::size_t>(row.integer(0)), rowAt(row, 1, version));
}

void visitRange(SQLiteConnection& library, const std::optional<std::string>& from,
                const std::optional<std::string>& to, std::optional<std::int64_t> version,
                const std::function<void(std::string_view, const RowView&)>& visit) {
    // Bounds of the key itself, so that each part reads only its own range of the table.
    std::string sql = std::string("SELECT conversation_id, ") + kColumns +
                      " FROM conversation_quality_figures WHERE conversation_id >= ?" +
                      (to ? " AND conversation_id < ?" : "");
    SQLiteStatement row = library.prepare(sql);
    // An absent lower bound binds the empty text, which no text id sorts below, so the scan starts
    // at the table's beginning.
    row.bind(1, from.value_or(std::string()));
    if (to) row.bind(2, *to);
    while (row.step()) visit(row.text(0), rowAt(row, 1, version));
}

std::vector<std::optional<Row>> read(SQLiteConnection& library,
                                     const std::vector<std::string_view>& conversationIDs,
                                     const SQLiteValue& idArray, bool wholeTable, std::int64_t version) {
    std::vector<std::optional<Row>> rows(conversationIDs.size());
    // Without them no figures can be trusted: they are made again each time.
    const std::optional<std::int64_t> trusted = figuresHold(library) ? std::optional(version) : std::nullopt;
    auto keep = [&](std::size_t index, const RowView& view) {
        // A position past the ids is ignored.
        if (index < rows.size()) rows[index] = Row{view.revision, view.figures()};
    };
    if (!wholeTable) {
        visitLookedUp(library, idArray, trusted, keep);
        return rows;
    }
    std::unordered_map<std::string_view, std::size_t> indexByID;
    indexByID.reserve(conversationIDs.size());
    // emplace keeps the first position of a repeated id, so in a whole-table read its later
    // positions stay absent.
    for (std::size_t i = 0; i < conversationIDs.size(); ++i) indexByID.emplace(conversationIDs[i], i);
    visitRange(library, std::nullopt, std::nullopt, trusted, [&](std::string_view id, const RowView& view) {
        auto found = indexByID.find(id);
        if (found != indexByID.end()) keep(found->second, view);
    });
    return rows;
}

void store(SQLiteConnection& writer, std::span<const ConversationFiguresAtRevision> figures,
           std::int64_t version) {
    static const std::string sql =
        "UPDATE conversation_quality_figures SET figures_version = ?, message_count = ?, response_gap_ms = "
        "?, "
        "frustration_score = ?, error_score = ?, user_message_count = ?, top_signals = ?, report_facts = ? "
        "WHERE conversation_id = ? AND revision = ?";
    for (const ConversationFiguresAtRevision& made : figures) {
        // Each figure takes its statement from the connection's cache; the text is the same static
        // string every pass.
        SQLiteStatement update = writer.prepareCached(sql);
        const ConversationReportFigures& f = made.figures;
        update.bind(1, version).bind(2, f.messageCount).bind(3, f.responseGapMS);
        if (f.score) {
            update.bind(4, f.score->frustrationScore)
                .bind(5, f.score->errorScore)
                .bind(6, f.score->userMessageCount)
                .bind(7, joinedSignals(f.score->topSignals));
        } else {
            // NULL in these four columns is what rowAt reads as unscored.
            for (int position = 4; position <= 7; ++position) update.bindNull(position);
        }
        update.bind(8, SQLiteValue::blob(f.facts.bytes()));
        // When the conversation's revision has moved on, the WHERE matches no row, and the figures
        // are dropped without an error.
        update.bind(9, made.conversationID).bind(10, made.revision).execute();
    }
}

}  // namespace StoredQualityFigures
}  // namespace tolva
