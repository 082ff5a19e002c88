/*
 * Gives SQLiteRow typed lookups by column name, and runs one query on a database file row by row.
 * forEachRow opens a connection, prepares and binds the statement, then steps through it. For each
 * row it builds a name-to-value map and hands it to the visitor. readRows collects every row
 * through forEachRow. Each phase runs inside `during`, which turns a DatabaseError into a reader
 * Error tagged with that phase.
 */
#include "SourceAdapters/Support/SQLiteFileReader.h"

#include <cstring>
#include <utility>

#include "Platform/SQLiteConnection.h"
#include "Platform/UnicodeText.h"

namespace tolva {

const SQLiteValue* SQLiteRow::find(std::string_view column) const {
    auto it = columns.find(column);
    // The pointer refers into the row's map, so it is valid only while the row is unchanged.
    return it == columns.end() ? nullptr : &it->second;
}

std::optional<std::string> SQLiteRow::stringValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v ? v->stringValue() : std::nullopt;
}

std::optional<double> SQLiteRow::doubleValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v ? v->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> SQLiteRow::int64Value(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v ? v->int64Value() : std::nullopt;
}

bool SQLiteRow::boolValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    // A missing column reads as false, the same as a stored false.
    return v && v->boolValue();
}

namespace SQLiteFileReader {
namespace {

// Runs one step of the read; a failure becomes the reader's error of that kind.
template <class Step>
auto during(Error::Kind kind, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const DatabaseError& cause) {
        // The new Error carries the cause's result code, message and path; the statement text is
        // not included.
        throw Error(kind, cause);
    }
}

// Text up to its first NUL, as C text, with invalid UTF-8 replaced.
SQLiteValue columnValue(const SQLiteStatement& statement, int column) {
    // Values of any kind other than text are returned as SQLite gives them.
    if (statement.columnKind(column) != SQLiteValue::Kind::text) return statement.value(column);
    std::string_view text = statement.text(column);
    // strnlen is bounded by the text's size, so text without a NUL is kept whole, while "ab\0cd"
    // becomes "ab".
    return SQLiteValue::text(text::sanitizedUTF8(text.substr(0, ::strnlen(text.data(), text.size()))));
}

}  // namespace

Error::Error(Kind kind, const DatabaseError& cause)
    : DatabaseError(cause.extendedResultCode(), cause.message(), cause.path()), kind_(kind) {}

void forEachRow(const std::filesystem::path& path, std::string_view sql,
                const std::vector<SQLiteValue>& parameters,
                const std::function<bool(SQLiteRow& row)>& visit) {
    SQLiteConnection connection = during(Error::Kind::openFailed, [&] {
        return SQLiteConnection(path.string(), SQLiteConnection::Options::forOtherToolsFile(path.string()));
    });
    // Binding happens inside the same step, so a binding failure is reported as prepareFailed too.
    SQLiteStatement statement = during(Error::Kind::prepareFailed, [&] {
        SQLiteStatement prepared = connection.prepare(sql);
        prepared.bindAll(parameters);
        return prepared;
    });

    std::vector<std::string> names;
    // step() returns false once rows run out; a failure on any step throws stepFailed.
    while (during(Error::Kind::stepFailed, [&] { return statement.step(); })) {
        const int count = statement.columnCount();
        // Column names are read once, from the first row, and reused for every later row.
        if (names.empty()) {
            for (int i = 0; i < count; ++i) names.push_back(statement.columnName(i));
        }
        SQLiteRow row;
        // insert_or_assign lets a later column with a repeated name overwrite the earlier one.
        for (int i = 0; i < count; ++i) row.columns.insert_or_assign(names[i], columnValue(statement, i));
        // When the visitor returns false, the remaining rows are never stepped.
        if (!visit(row)) return;
    }
}

std::vector<SQLiteRow> readRows(const std::filesystem::path& path, std::string_view sql,
                                const std::vector<SQLiteValue>& parameters) {
    std::vector<SQLiteRow> rows;
    forEachRow(path, sql, parameters, [&](SQLiteRow& row) {
        // Moving the row avoids copying its map of values.
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

}  // namespace SQLiteFileReader

}  // namespace tolva
