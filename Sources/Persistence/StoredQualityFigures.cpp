#include "Persistence/StoredQualityFigures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "Persistence/Internal/LibrarySchema.h"

namespace tolva {
namespace {

constexpr const char* kColumns =
    "revision, figures_version, message_count, response_gap_ms, frustration_score, error_score, "
    "user_message_count, top_signals, report_facts";

// Signal entries are names of the scorer's own with a count: none holds a line break.
constexpr char kSignalSeparator = '\n';

std::string joinedSignals(const std::vector<std::string>& signals) {
    std::string joined;
    for (const std::string& signal : signals) {
        if (!joined.empty()) joined += kSignalSeparator;
        joined += signal;
    }
    return joined;
}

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
constexpr std::uint8_t kHasNumber = 0x80;

std::optional<std::uint8_t> typeCode(AnalyticsFactType type) {
    const auto found = std::find(kTypeCodes.begin(), kTypeCodes.end(), rawValue(type));
    if (found == kTypeCodes.end()) return std::nullopt;
    return static_cast<std::uint8_t>(found - kTypeCodes.begin());
}

// One fact read from `bytes` at `offset`, which it moves past it; absent when the bytes there are
// no fact.
struct DecodedFact {
    AnalyticsFactType type;
    std::string_view name;
    std::optional<double> value;
};

std::optional<DecodedFact> nextFact(std::string_view bytes, std::size_t& offset) {
    auto byte = [&]() -> std::optional<std::uint8_t> {
        if (offset >= bytes.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes[offset++]);
    };
    const auto head = byte();
    if (!head || (*head & ~kHasNumber) >= kTypeCodes.size()) return std::nullopt;
    const auto type = enumFromRaw<AnalyticsFactType>(kTypeCodes[*head & ~kHasNumber]);
    // The name's length, seven bits a byte, lowest first.
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto part = byte();
        if (!part || shift > 28) return std::nullopt;
        length |= static_cast<std::uint64_t>(*part & 0x7F) << shift;
        if (!(*part & 0x80)) break;
    }
    if (!type || bytes.size() - offset < length) return std::nullopt;
    DecodedFact fact{*type, bytes.substr(offset, length), std::nullopt};
    offset += length;
    if (*head & kHasNumber) {
        if (bytes.size() - offset < 8) return std::nullopt;
        std::uint64_t number = 0;
        for (int i = 0; i < 8; ++i)
            number |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[offset + i])) << (8 * i);
        offset += 8;
        fact.value = std::bit_cast<double>(number);
    }
    return fact;
}

}  // namespace

// Each fact: one byte holding its type's code, with the high bit set when a number follows; the
// name's length in bytes, seven bits a byte, lowest first, the high bit set on all but the last;
// the name; and the number's eight bytes (IEEE 754, little-endian). A type without a code (none
// the report keeps) is not kept.
void KeptFacts::add(AnalyticsFactType type, std::string_view name, std::optional<double> value) {
    const std::optional<std::uint8_t> code = typeCode(type);
    if (!code) return;
    bytes_.push_back(static_cast<char>(*code | (value ? kHasNumber : 0)));
    std::uint64_t length = name.size();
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

void KeptFacts::forEach(
    const std::function<void(AnalyticsFactType, std::string_view, std::optional<double>)>& visit) const {
    std::size_t offset = 0;
    while (offset < bytes_.size()) {
        const std::optional<DecodedFact> fact = nextFact(bytes_, offset);
        if (!fact) return;  // not reached: the bytes were checked when they came in
        visit(fact->type, fact->name, fact->value);
    }
}

std::optional<KeptFacts> KeptFacts::fromBytes(std::string_view bytes) {
    KeptFacts facts;
    for (std::size_t offset = 0; offset < bytes.size(); ++facts.count_) {
        if (!nextFact(bytes, offset)) return std::nullopt;
    }
    facts.bytes_ = std::string(bytes);
    return facts;
}

namespace StoredQualityFigures {
namespace {

// The row at the statement's column `first` onwards, in the order of kColumns; its figures only
// when made by `version` (none when absent).
Row rowAt(const SQLiteStatement& row, int first, std::optional<std::int64_t> version) {
    Row result;
    result.revision = row.integer(first);
    if (!version || row.isNull(first + 1) || row.integer(first + 1) != *version) return result;
    std::optional<KeptFacts> facts = KeptFacts::fromBytes(row.text(first + 8));
    if (!facts) return result;
    ConversationReportFigures figures;
    figures.messageCount = row.integer(first + 2);
    figures.responseGapMS = row.real(first + 3);
    if (!row.isNull(first + 4)) {
        ConversationQualityScore score;
        score.frustrationScore = row.integer(first + 4);
        score.errorScore = row.integer(first + 5);
        score.userMessageCount = row.integer(first + 6);
        score.totalScore = score.frustrationScore + score.errorScore;
        score.topSignals = splitSignals(row.text(first + 7));
        figures.score = std::move(score);
    }
    figures.facts = std::move(*facts);
    result.figures = std::move(figures);
    return result;
}

// Whether every trigger that renews revisions is in place.
bool revisionsAreRenewed(SQLiteConnection& library) {
    std::vector<std::string_view> names(LibrarySchema::kRevisionTriggers.begin(),
                                        LibrarySchema::kRevisionTriggers.end());
    SQLiteStatement count = library.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND " +
                                            inBoundArray("name"));
    count.bind(1, SQLiteValue::textArray(names));
    return count.step() && count.integer(0) == static_cast<std::int64_t>(names.size());
}

}  // namespace

std::vector<std::optional<Row>> read(SQLiteConnection& library,
                                     const std::vector<std::string_view>& conversationIDs,
                                     const SQLiteValue& idArray, bool wholeTable, std::int64_t version) {
    std::vector<std::optional<Row>> rows(conversationIDs.size());
    // Without them no figures can be trusted: they are made again each time.
    const std::optional<std::int64_t> trusted =
        revisionsAreRenewed(library) ? std::optional(version) : std::nullopt;
    if (!wholeTable) {
        SQLiteStatement row = library.prepare(std::string("SELECT j.key, ") + kColumns +
                                              " FROM json_each(?) AS j JOIN conversation_quality_figures "
                                              "ON conversation_id = j.value");
        row.bind(1, idArray);
        while (row.step()) {
            const auto index = static_cast<std::size_t>(row.integer(0));
            if (index < rows.size()) rows[index] = rowAt(row, 1, trusted);
        }
        return rows;
    }
    std::unordered_map<std::string_view, std::size_t> indexByID;
    indexByID.reserve(conversationIDs.size());
    for (std::size_t i = 0; i < conversationIDs.size(); ++i) indexByID.emplace(conversationIDs[i], i);
    SQLiteStatement row = library.prepare(std::string("SELECT conversation_id, ") + kColumns +
                                          " FROM conversation_quality_figures");
    while (row.step()) {
        auto found = indexByID.find(row.text(0));
        if (found != indexByID.end()) rows[found->second] = rowAt(row, 1, trusted);
    }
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
        SQLiteStatement update = writer.prepareCached(sql);
        const ConversationReportFigures& f = made.figures;
        update.bind(1, version).bind(2, f.messageCount).bind(3, f.responseGapMS);
        if (f.score) {
            update.bind(4, f.score->frustrationScore)
                .bind(5, f.score->errorScore)
                .bind(6, f.score->userMessageCount)
                .bind(7, joinedSignals(f.score->topSignals));
        } else {
            for (int position = 4; position <= 7; ++position) update.bindNull(position);
        }
        update.bind(8, SQLiteValue::blob(f.facts.bytes()));
        update.bind(9, made.conversationID).bind(10, made.revision).execute();
    }
}

}  // namespace StoredQualityFigures
}  // namespace tolva
