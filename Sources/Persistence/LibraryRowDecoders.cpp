/*
 * Turns the rows of a statement into library records, looking columns up by name once per
 * statement and then decoding each stepped row. decodeAll builds a ColumnReader from the
 * RowDecoder specialisation for the record type. That specialisation's name list fixes the field
 * numbers its decode passes back to the reader. The reader throws DatabaseError on a missing or
 * NULL required column, or on a non-numeric value in a numeric one, while unknown enumeration text
 * and unreadable dates fall back quietly. Dates are parsed through a C locale created once and
 * kept for the process.
 */
#include "Persistence/LibraryRowDecoders.h"

#include <locale.h>
#include <sqlite3.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "AppCore/EnumText.h"
#include "Persistence/TolvaDatabase.h"

namespace tolva::LibraryRows {
namespace {

// Built on the first call and kept for the life of the process, so every date parse uses '.' as
// the decimal point whatever locale the process has set; the function-local static makes that
// first construction happen once even with concurrent callers.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// These are the characters strtod would skip or stop at before a number; dateFromText rejects text
// starting with one, so " 12" is absent rather than 12.
bool isLeadingBlankOrNul(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// Reads the columns a decoder names, resolved to positions once per statement.
class ColumnReader {
public:
    // Each name is looked up once here and its position kept at the same field number; a column
    // the statement lacks keeps a negative index, which required reports as missing and the
    // optional readers treat as absent. The reader holds the statement by reference, so it must
    // not outlive it, and the positions hold for every row the statement steps.
    ColumnReader(const sqlite::Statement& row, std::initializer_list<const char*> names) : row_(row) {
        for (const char* name : names) {
            names_.push_back(name);
            indexes_.push_back(row.columnIndex(name));
        }
    }

    std::string text(int field) const { return row_.text(required(field)); }

    // Absent both when the statement has no such column and when the row holds NULL.
    std::optional<std::string> optionalText(int field) const {
        int index = indexes_[field];
        if (index < 0 || row_.isNull(index)) return std::nullopt;
        return row_.text(index);
    }

    // An integer value is taken as is; a float is accepted only when whole and inside the 64-bit
    // range, so 3.0 gives 3 while 2.5 throws. The bounds are ±2^63: the upper one is excluded
    // because 2^63 is one past the largest int64 and casting it would overflow, while -2^63 is
    // exactly the smallest int64 and converts.
    std::int64_t integer(int field) const {
        int index = numeric(field);
        if (row_.columnType(index) == SQLITE_INTEGER) return row_.integer(index);
        double value = row_.real(index);
        if (value != std::trunc(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) {
            mismatch(field, "holds a number that is not a whole 64-bit integer");
        }
        return static_cast<std::int64_t>(value);
    }

    // Any non-zero number counts as true, so 2 and 0.5 both read as true; text or a blob throws
    // through numeric.
    bool flag(int field) const { return real(field) != 0; }

    double real(int field) const { return row_.real(numeric(field)); }

    // NULL or a missing column gives absent; any other value must be a number, so text here throws
    // rather than reading as absent.
    std::optional<double> optionalReal(int field) const {
        int index = indexes_[field];
        if (index < 0 || row_.isNull(index)) return std::nullopt;
        return real(field);
    }

    // The column itself is required, so NULL throws; only text that names no case becomes the
    // fallback.
    template <class E>
    E enumeration(int field, E fallback) const {
        return enumFromRaw<E>(text(field)).value_or(fallback);
    }

    // Never throws: a missing column, NULL, a blob or unreadable text all give kDistantPast.
    Date requiredDate(int field) const { return optionalDate(field).value_or(kDistantPast); }

    std::optional<Date> optionalDate(int field) const { return dateFromColumn(row_, indexes_[field]); }

private:
    // Returns a usable position or throws; the missing check comes first so isNull is only ever
    // given a real position.
    int required(int field) const {
        int index = indexes_[field];
        if (index < 0) mismatch(field, "is missing");
        if (row_.isNull(index)) mismatch(field, "holds NULL where a value is required");
        return index;
    }

    // Allows the integer and float storage classes only, so a number stored as text such as "12"
    // fails here instead of being converted.
    int numeric(int field) const {
        int index = required(field);
        int type = row_.columnType(index);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            mismatch(field, "holds a value that is not a number");
        return index;
    }

    // The message names the column by the text it was looked up with and carries the statement's
    // SQL, so a failure points at the query that produced the row.
    [[noreturn]] void mismatch(int field, const char* problem) const {
        throw DatabaseError(SQLITE_MISMATCH, std::string("column ") + names_[field] + " " + problem,
                            row_.sql());
    }

    const sqlite::Statement& row_;
    std::vector<const char*> names_;
    std::vector<int> indexes_;
};

// Specialised below for each record type: reader lists the columns by name and decode reads them
// by their position in that list, so the two change together; decode's argument order must also
// follow the record's field order, since it builds the record by brace initialisation.
template <class R>
struct RowDecoder;

template <>
struct RowDecoder<SourceInstallation> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(
            row, {"id", "kind", "display_name", "root_path", "access_mode", "is_beta", "is_enabled",
                  "health_status", "health_message", "last_sync_at", "metadata_json"});
    }
    // Unknown kind, access mode or health status text reads as codex, readOnly and healthy.
    static SourceInstallation decode(const ColumnReader& r) {
        return SourceInstallation{r.text(0),
                                  r.enumeration(1, SourceKind::codex),
                                  r.text(2),
                                  r.text(3),
                                  r.enumeration(4, SourceAccessMode::readOnly),
                                  r.flag(5),
                                  r.flag(6),
                                  r.enumeration(7, SourceHealthStatus::healthy),
                                  r.optionalText(8),
                                  r.optionalDate(9),
                                  r.optionalText(10)};
    }
};

template <>
struct RowDecoder<ImportCursor> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"installation_id", "cursor_key", "payload_json", "updated_at"});
    }
    // updated_at is required, so an unreadable stored value reads as the distant past rather than
    // failing the row.
    static ImportCursor decode(const ColumnReader& r) {
        return ImportCursor{r.text(0), r.text(1), r.text(2), r.requiredDate(3)};
    }
};

template <>
struct RowDecoder<ConversationRecord> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"stable_id", "installation_id", "source_kind", "source_conversation_id",
                                  "title", "subtitle", "project_path", "source_file_path", "created_at",
                                  "updated_at", "is_writable", "is_beta", "is_hidden", "confidence",
                                  "message_count", "last_message_preview", "raw_metadata_json"});
    }
    // created_at and updated_at fall back to the distant past; message_count goes through integer,
    // so a fractional stored count fails the read.
    static ConversationRecord decode(const ColumnReader& r) {
        return ConversationRecord{r.text(0),          r.text(1),         r.enumeration(2, SourceKind::codex),
                                  r.text(3),          r.text(4),         r.optionalText(5),
                                  r.optionalText(6),  r.optionalText(7), r.requiredDate(8),
                                  r.requiredDate(9),  r.flag(10),        r.flag(11),
                                  r.flag(12),         r.real(13),        r.integer(14),
                                  r.optionalText(15), r.optionalText(16)};
    }
};

template <>
struct RowDecoder<MessageRecord> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"stable_id", "conversation_id", "source_message_id", "role", "text",
                                  "created_at", "ordinal", "content_kind", "raw_json", "metadata_json"});
    }
    // The ordinal must be a whole number; unknown role text reads as unknown and unknown content
    // kind as text.
    static MessageRecord decode(const ColumnReader& r) {
        return MessageRecord{r.text(0),         r.text(1),
                             r.optionalText(2), r.enumeration(3, ConversationRole::unknown),
                             r.text(4),         r.requiredDate(5),
                             r.integer(6),      r.enumeration(7, MessageContentKind::text),
                             r.optionalText(8), r.optionalText(9)};
    }
};

template <>
struct RowDecoder<RawSourceBlob> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"id", "installation_id", "conversation_id", "blob_type", "source_path",
                                  "content", "created_at"});
    }
    // Only conversation_id may be NULL and then stays absent; every other text column is required.
    static RawSourceBlob decode(const ColumnReader& r) {
        return RawSourceBlob{r.text(0), r.text(1), r.optionalText(2), r.text(3),
                             r.text(4), r.text(5), r.requiredDate(6)};
    }
};

template <>
struct RowDecoder<ConversationLink> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"id", "source_conversation_id", "linked_conversation_id", "connector_kind",
                                  "kind", "created_at"});
    }
    // Unknown connector or link kind text reads as codex and linkedSpawn.
    static ConversationLink decode(const ColumnReader& r) {
        return ConversationLink{r.text(0),
                                r.text(1),
                                r.text(2),
                                r.enumeration(3, ConnectorKind::codex),
                                r.enumeration(4, ConversationLinkKind::linkedSpawn),
                                r.requiredDate(5)};
    }
};

template <>
struct RowDecoder<DiagnosticRecord> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"id", "installation_id", "severity", "message", "created_at"});
    }
    // installation_id may be NULL and then decodes as absent; unknown severity reads as info.
    static DiagnosticRecord decode(const ColumnReader& r) {
        return DiagnosticRecord{r.text(0), r.optionalText(1), r.enumeration(2, DiagnosticSeverity::info),
                                r.text(3), r.requiredDate(4)};
    }
};

template <>
struct RowDecoder<AnalyticsFact> {
    static ColumnReader reader(const sqlite::Statement& row) {
        return ColumnReader(row, {"id", "conversation_id", "message_id", "source_kind", "project_path",
                                  "observed_at", "fact_type", "name", "value_text", "value_number", "unit",
                                  "excerpt", "source_path", "raw_payload_json"});
    }
    // value_number is the only optional numeric field: NULL gives absent, while text in it fails
    // the read; unknown fact type text reads as tool.
    static AnalyticsFact decode(const ColumnReader& r) {
        return AnalyticsFact{r.text(0),
                             r.text(1),
                             r.optionalText(2),
                             r.enumeration(3, SourceKind::codex),
                             r.optionalText(4),
                             r.requiredDate(5),
                             r.enumeration(6, AnalyticsFactType::tool),
                             r.text(7),
                             r.optionalText(8),
                             r.optionalReal(9),
                             r.optionalText(10),
                             r.optionalText(11),
                             r.optionalText(12),
                             r.optionalText(13)};
    }
};

}  // namespace

// Example: "1700000000.5" gives 1700000000.5 and "0x10" gives 16, while "12abc" leaves text over
// and "inf" parses to a non-finite value, so both are absent.
std::optional<Date> dateFromText(std::string_view text) {
    if (text.empty() || isLeadingBlankOrNul(text.front())) return std::nullopt;
    std::string copy(text);  // strtod needs a terminated text; an embedded NUL then counts as left over
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    // end must reach the copy's full length, so any trailing character, a space included, makes
    // the whole text unreadable.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Dispatches on the value's storage class rather than the column's declared type, so one column
// may hold dates in different forms across rows: 1700000000 as an integer, 1700000000.5 as a float
// or "1700000000.5" as text.
std::optional<Date> dateFromColumn(const sqlite::Statement& row, int index) {
    if (index < 0) return std::nullopt;
    switch (row.columnType(index)) {
        case SQLITE_FLOAT: {
            double value = row.real(index);
            if (!std::isfinite(value)) return std::nullopt;
            return value;
        }
        case SQLITE_INTEGER:
            return static_cast<double>(row.integer(index));
        case SQLITE_TEXT:
            return dateFromText(row.text(index));
        default:
            return std::nullopt;
    }
}

// The reader is built once before the first step and reused for every row; stepping resumes where
// the statement stands, so rows the caller stepped earlier are not decoded.
template <class R>
std::vector<R> decodeAll(sqlite::Statement& statement) {
    const ColumnReader reader = RowDecoder<R>::reader(statement);
    std::vector<R> records;
    while (statement.step()) records.push_back(RowDecoder<R>::decode(reader));
    return records;
}

// decodeAll is defined only in this file, so these are the record types the rest of the program
// can decode, decodeFirst included; a new record type needs a RowDecoder specialisation and a line
// here.
template std::vector<SourceInstallation> decodeAll(sqlite::Statement&);
template std::vector<ImportCursor> decodeAll(sqlite::Statement&);
template std::vector<ConversationRecord> decodeAll(sqlite::Statement&);
template std::vector<MessageRecord> decodeAll(sqlite::Statement&);
template std::vector<RawSourceBlob> decodeAll(sqlite::Statement&);
template std::vector<ConversationLink> decodeAll(sqlite::Statement&);
template std::vector<DiagnosticRecord> decodeAll(sqlite::Statement&);
template std::vector<AnalyticsFact> decodeAll(sqlite::Statement&);

}  // namespace tolva::LibraryRows
