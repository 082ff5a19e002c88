#include "Persistence/StoredQualityFigures.h"

#include <unordered_map>

namespace tolva::StoredQualityFigures {
namespace {

constexpr const char* kColumns =
    "revision, figures_version, message_count, response_gap_ms, frustration_score, error_score, "
    "user_message_count, top_signals";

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

// The row at the statement's column `first` onwards, in the order of kColumns.
Row rowAt(const SQLiteStatement& row, int first, std::int64_t version) {
    Row result;
    result.revision = row.integer(first);
    if (row.isNull(first + 1) || row.integer(first + 1) != version) return result;
    ConversationMessageFigures figures;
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
    result.figures = std::move(figures);
    return result;
}

}  // namespace

std::vector<std::optional<Row>> read(SQLiteConnection& library,
                                     const std::vector<std::string_view>& conversationIDs,
                                     const SQLiteValue& idArray, bool wholeTable, std::int64_t version) {
    std::vector<std::optional<Row>> rows(conversationIDs.size());
    if (!wholeTable) {
        SQLiteStatement row = library.prepare(std::string("SELECT j.key, ") + kColumns +
                                              " FROM json_each(?) AS j JOIN conversation_quality_figures "
                                              "ON conversation_id = j.value");
        row.bind(1, idArray);
        while (row.step()) {
            const auto index = static_cast<std::size_t>(row.integer(0));
            if (index < rows.size()) rows[index] = rowAt(row, 1, version);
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
        if (found != indexByID.end()) rows[found->second] = rowAt(row, 1, version);
    }
    return rows;
}

void store(SQLiteConnection& writer, std::span<const ConversationFiguresAtRevision> figures,
           std::int64_t version) {
    static const std::string sql =
        "UPDATE conversation_quality_figures SET figures_version = ?, message_count = ?, response_gap_ms = "
        "?, "
        "frustration_score = ?, error_score = ?, user_message_count = ?, top_signals = ? "
        "WHERE conversation_id = ? AND revision = ?";
    for (const ConversationFiguresAtRevision& made : figures) {
        SQLiteStatement update = writer.prepareCached(sql);
        const ConversationMessageFigures& f = made.figures;
        update.bind(1, version).bind(2, f.messageCount).bind(3, f.responseGapMS);
        if (f.score) {
            update.bind(4, f.score->frustrationScore)
                .bind(5, f.score->errorScore)
                .bind(6, f.score->userMessageCount)
                .bind(7, joinedSignals(f.score->topSignals));
        } else {
            for (int position = 4; position <= 7; ++position) update.bindNull(position);
        }
        update.bind(8, made.conversationID).bind(9, made.revision).execute();
    }
}

}  // namespace tolva::StoredQualityFigures
