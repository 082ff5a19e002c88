/*
 * Decodes library records from statement rows by column name. A Decoder resolves a record type's
 * column names to positions once per statement; each call then builds a default record and lets
 * the type's RecordColumns::decode fill it through a Fields view of the current row. A column the
 * statement does not select leaves its field at the default, so narrower SELECTs give partly
 * filled records, while a NULL in a required column or a non-number in a numeric one throws
 * DatabaseError. Unknown enumeration text maps to one fallback case per type, and dates accept
 * numbers or numeric text parsed in the C locale.
 */
#include "Persistence/LibraryRows.h"

#include <locale.h>
#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "AppCore/EnumText.h"
#include "Persistence/Internal/StoredText.h"
#include "Platform/DatabaseError.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryRows {
namespace {

// Created once, on the first call, and kept for the process, so date text is parsed with '.' as
// the decimal point whatever locale the process uses.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// These are the characters strtod_l would pass over or stop on first; dateFromText rejects text
// that starts with one, so " 12" reads as absent, not 12.
bool isLeadingBlankOrNul(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// The case an unknown stored text reads as, one per enumeration.
constexpr std::tuple kFallbackCases{SourceKind::codex,
                                    SourceAccessMode::readOnly,
                                    SourceHealthStatus::healthy,
                                    ConversationRole::unknown,
                                    MessageContentKind::text,
                                    ConnectorKind::codex,
                                    ConversationLinkKind::linkedSpawn,
                                    DiagnosticSeverity::info,
                                    AnalyticsFactType::tool};

// Reads the fields of one row into a record, each from its column; a field without a column is
// left as it is.
class Fields {
public:
    // Holds references to the statement, the name array and the position list, so it lives only
    // for the decode of one row; a negative position in columns_ means the statement lacks that
    // column.
    Fields(const SQLiteStatement& row, const char* const* names, const std::vector<int>& columns)
        : row_(row), names_(names), columns_(columns) {}

    // A missing column is skipped without error; only NULL in a present column throws.
    void text(int field, std::string& out) const {
        if (int column = required(field); column >= 0) out = row_.string(column);
    }
    // NULL in a present column clears out; a missing column leaves it as it was.
    void optionalText(int field, std::optional<std::string>& out) const {
        if (int column = columns_[field]; column >= 0) out = row_.optionalText(column);
    }
    // A text that may be stored compressed (StoredText).
    void storedText(int field, std::string& out) const {
        if (int column = required(field); column >= 0) out = StoredText::read(row_, column);
    }
    // NULL resets the field rather than being handed to StoredText::read; a missing column leaves
    // it untouched.
    void optionalStoredText(int field, std::optional<std::string>& out) const {
        int column = columns_[field];
        if (column < 0) return;
        if (row_.isNull(column)) {
            out.reset();
        } else {
            out = StoredText::read(row_, column);
        }
    }
    // Integer storage is taken as is; a float must be whole and within ±2^63 with the upper bound
    // excluded, since 2^63 is one past the largest int64 and its cast would overflow. So 3.0 gives
    // 3, 2.5 throws, and -2^63 converts exactly.
    void integer(int field, std::int64_t& out) const {
        int column = numeric(field);
        if (column < 0) return;
        if (row_.columnKind(column) == SQLiteValue::Kind::integer) {
            out = row_.integer(column);
            return;
        }
        double value = row_.real(column);
        if (value != std::trunc(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) {
            mismatch(field, "holds a number that is not a whole 64-bit integer");
        }
        out = static_cast<std::int64_t>(value);
    }
    // Any non-zero number reads as true, 0.5 included; text throws through numeric.
    void flag(int field, bool& out) const {
        if (int column = numeric(field); column >= 0) out = row_.real(column) != 0;
    }
    void real(int field, double& out) const {
        if (int column = numeric(field); column >= 0) out = row_.real(column);
    }
    // NULL gives absent, but a present non-NULL value must be a number, so "1.5" stored as text
    // throws instead of reading as absent.
    void optionalReal(int field, std::optional<double>& out) const {
        int column = columns_[field];
        if (column < 0) return;
        if (row_.isNull(column)) {
            out = std::nullopt;
        } else {
            out = row_.real(numeric(field));
        }
    }
    // NULL throws; text naming no case becomes the type's entry in kFallbackCases, so an unknown
    // role reads as unknown.
    template <class E>
    void enumeration(int field, E& out) const {
        if (int column = required(field); column >= 0) out = storedCase<E>(row_.text(column));
    }
    // A present column holding NULL, a blob or unreadable text gives kDistantPast and never
    // throws; a missing one leaves the field untouched.
    void requiredDate(int field, Date& out) const {
        if (int column = columns_[field]; column >= 0) out = LibraryRows::requiredDate(row_, column);
    }
    // A present column always overwrites the field, with absent when the value does not read as a
    // date.
    void optionalDate(int field, std::optional<Date>& out) const {
        if (int column = columns_[field]; column >= 0) out = date(row_, column);
    }

private:
    // Returns the position unchanged, negative included, so each caller tests for a missing column
    // itself; NULL is checked only for a real position.
    int required(int field) const {
        int column = columns_[field];
        if (column >= 0 && row_.isNull(column)) mismatch(field, "holds NULL where a value is required");
        return column;
    }

    // Allows the integer and real storage kinds only; "12" stored as text fails instead of being
    // converted.
    int numeric(int field) const {
        int column = required(field);
        if (column < 0) return column;
        SQLiteValue::Kind kind = row_.columnKind(column);
        if (kind != SQLiteValue::Kind::integer && kind != SQLiteValue::Kind::real) {
            mismatch(field, "holds a value that is not a number");
        }
        return column;
    }

    // The error carries the column's name, the database file path and the statement's SQL, so a
    // bad row can be traced to its query.
    [[noreturn]] void mismatch(int field, const char* problem) const {
        throw DatabaseError(SQLITE_MISMATCH, std::string("column ") + names_[field] + " " + problem,
                            row_.connection().path(), std::string(row_.sql()));
    }

    const SQLiteStatement& row_;
    const char* const* names_;
    const std::vector<int>& columns_;
};

// Each record's columns, in the order its `decode` numbers them.
template <class R>
struct RecordColumns;

// Each specialisation pairs a names array with a decode whose field numbers index it; reordering
// the array without renumbering decode would read fields from the wrong columns.
template <>
struct RecordColumns<SourceInstallation> {
    static constexpr std::array names = {
        "id",         "kind",          "display_name",   "root_path",    "access_mode",  "is_beta",
        "is_enabled", "health_status", "health_message", "last_sync_at", "metadata_json"};
    // Unknown kind, access mode and health status read as codex, readOnly and healthy.
    static void decode(const Fields& f, SourceInstallation& r) {
        f.text(0, r.id);
        f.enumeration(1, r.kind);
        f.text(2, r.displayName);
        f.text(3, r.rootPath);
        f.enumeration(4, r.accessMode);
        f.flag(5, r.isBeta);
        f.flag(6, r.isEnabled);
        f.enumeration(7, r.healthStatus);
        f.optionalText(8, r.healthMessage);
        f.optionalDate(9, r.lastSyncAt);
        f.optionalText(10, r.metadataJSON);
    }
};

template <>
struct RecordColumns<ImportCursor> {
    static constexpr std::array names = {"installation_id", "cursor_key", "payload_json", "updated_at"};
    // payload_json goes through StoredText; updated_at reads as the distant past when unreadable.
    static void decode(const Fields& f, ImportCursor& r) {
        f.text(0, r.installationID);
        f.text(1, r.cursorKey);
        f.storedText(2, r.payloadJSON);
        f.requiredDate(3, r.updatedAt);
    }
};

template <>
struct RecordColumns<ConversationRecord> {
    static constexpr std::array names = {"stable_id",
                                         "installation_id",
                                         "source_kind",
                                         "source_conversation_id",
                                         "title",
                                         "subtitle",
                                         "project_path",
                                         "source_file_path",
                                         "created_at",
                                         "updated_at",
                                         "is_writable",
                                         "is_beta",
                                         "is_hidden",
                                         "confidence",
                                         "message_count",
                                         "last_message_preview",
                                         "raw_metadata_json"};
    // message_count must be a whole number while confidence takes any number; both dates fall back
    // to the distant past.
    static void decode(const Fields& f, ConversationRecord& r) {
        f.text(0, r.stableID);
        f.text(1, r.installationID);
        f.enumeration(2, r.sourceKind);
        f.text(3, r.sourceConversationID);
        f.text(4, r.title);
        f.optionalText(5, r.subtitle);
        f.optionalText(6, r.projectPath);
        f.optionalText(7, r.sourceFilePath);
        f.requiredDate(8, r.createdAt);
        f.requiredDate(9, r.updatedAt);
        f.flag(10, r.isWritable);
        f.flag(11, r.isBeta);
        f.flag(12, r.isHidden);
        f.real(13, r.confidence);
        f.integer(14, r.messageCount);
        f.optionalText(15, r.lastMessagePreview);
        f.optionalText(16, r.rawMetadataJSON);
    }
};

template <>
struct RecordColumns<MessageRecord> {
    static constexpr std::array names = {"stable_id", "conversation_id", "source_message_id", "role",
                                         "text",      "created_at",      "ordinal",           "content_kind",
                                         "raw_json",  "metadata_json"};
    // raw_json goes through StoredText and may be NULL; ordinal must be a whole number; unknown
    // role and content kind read as unknown and text.
    static void decode(const Fields& f, MessageRecord& r) {
        f.text(0, r.stableID);
        f.text(1, r.conversationID);
        f.optionalText(2, r.sourceMessageID);
        f.enumeration(3, r.role);
        f.text(4, r.text);
        f.requiredDate(5, r.createdAt);
        f.integer(6, r.ordinal);
        f.enumeration(7, r.contentKind);
        f.optionalStoredText(8, r.rawJSON);
        f.optionalText(9, r.metadataJSON);
    }
};

template <>
struct RecordColumns<RawSourceBlob> {
    static constexpr std::array names = {"id",          "installation_id", "conversation_id", "blob_type",
                                         "source_path", "content",         "created_at"};
    // content goes through StoredText and is required; conversation_id may be NULL.
    static void decode(const Fields& f, RawSourceBlob& r) {
        f.text(0, r.id);
        f.text(1, r.installationID);
        f.optionalText(2, r.conversationID);
        f.text(3, r.blobType);
        f.text(4, r.sourcePath);
        f.storedText(5, r.content);
        f.requiredDate(6, r.createdAt);
    }
};

template <>
struct RecordColumns<ConversationLink> {
    static constexpr std::array names = {
        "id", "source_conversation_id", "linked_conversation_id", "connector_kind", "kind", "created_at"};
    // Unknown connector or link kind text reads as codex and linkedSpawn.
    static void decode(const Fields& f, ConversationLink& r) {
        f.text(0, r.id);
        f.text(1, r.sourceConversationID);
        f.text(2, r.linkedConversationID);
        f.enumeration(3, r.connectorKind);
        f.enumeration(4, r.kind);
        f.requiredDate(5, r.createdAt);
    }
};

template <>
struct RecordColumns<DiagnosticRecord> {
    static constexpr std::array names = {"id", "installation_id", "severity", "message", "created_at"};
    // installation_id may be NULL; unknown severity reads as info.
    static void decode(const Fields& f, DiagnosticRecord& r) {
        f.text(0, r.id);
        f.optionalText(1, r.installationID);
        f.enumeration(2, r.severity);
        f.text(3, r.message);
        f.requiredDate(4, r.createdAt);
    }
};

template <>
struct RecordColumns<AnalyticsFact> {
    static constexpr std::array names = {"id",           "conversation_id", "message_id", "source_kind",
                                         "project_path", "observed_at",     "fact_type",  "name",
                                         "value_text",   "value_number",    "unit",       "excerpt",
                                         "source_path",  "raw_payload_json"};
    // value_number is the one optional numeric field; unknown fact type text reads as tool.
    static void decode(const Fields& f, AnalyticsFact& r) {
        f.text(0, r.id);
        f.text(1, r.conversationID);
        f.optionalText(2, r.messageID);
        f.enumeration(3, r.sourceKind);
        f.optionalText(4, r.projectPath);
        f.requiredDate(5, r.observedAt);
        f.enumeration(6, r.factType);
        f.text(7, r.name);
        f.optionalText(8, r.valueText);
        f.optionalReal(9, r.valueNumber);
        f.optionalText(10, r.unit);
        f.optionalText(11, r.excerpt);
        f.optionalText(12, r.sourcePath);
        f.optionalText(13, r.rawPayloadJSON);
    }
};

}  // namespace

// Example: "1700000000.5" gives 1700000000.5 and "0x10" gives 16; "12abc" and "12 " leave text
// over and "inf" is not finite, so all three are absent.
std::optional<Date> dateFromText(std::string_view text) {
    if (text.empty() || isLeadingBlankOrNul(text.front())) return std::nullopt;
    std::string copy(text);  // strtod needs a terminated text; an embedded NUL then counts as left over
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Chooses by the value's storage kind, not the column's declared type, so rows of one column may
// store a date as 1700000000, 1700000000.5 or "1700000000.5"; NULL and a blob read as absent.
std::optional<Date> date(const SQLiteStatement& row, int column) {
    if (column < 0) return std::nullopt;
    switch (row.columnKind(column)) {
        case SQLiteValue::Kind::real: {
            double value = row.real(column);
            if (!std::isfinite(value)) return std::nullopt;
            return value;
        }
        case SQLiteValue::Kind::integer:
            return static_cast<double>(row.integer(column));
        case SQLiteValue::Kind::text:
            return dateFromText(row.text(column));
        default:
            return std::nullopt;
    }
}

// Never throws: a missing column, NULL or unreadable value all give kDistantPast.
Date requiredDate(const SQLiteStatement& row, int column) { return date(row, column).value_or(kDistantPast); }

// std::get by type picks the fallback, which compiles only while each enumeration appears exactly
// once in kFallbackCases.
template <class E>
E storedCase(std::string_view stored) {
    return enumFromRaw<E>(stored).value_or(std::get<E>(kFallbackCases));
}

// storedCase is defined only here, so these lines decide which enumerations other files can map; a
// new one also needs its fallback in kFallbackCases.
template SourceKind storedCase(std::string_view);
template SourceAccessMode storedCase(std::string_view);
template SourceHealthStatus storedCase(std::string_view);
template ConversationRole storedCase(std::string_view);
template MessageContentKind storedCase(std::string_view);
template ConnectorKind storedCase(std::string_view);
template ConversationLinkKind storedCase(std::string_view);
template DiagnosticSeverity storedCase(std::string_view);
template AnalyticsFactType storedCase(std::string_view);

// Positions are resolved once per statement in the order of the names array, so field number i of
// decode maps to columns_[i]; the Decoder keeps the statement by reference and must not outlive
// it.
template <class R>
Decoder<R>::Decoder(const SQLiteStatement& statement) : row_(statement) {
    for (const char* name : RecordColumns<R>::names) columns_.push_back(statement.columnIndex(name));
}

// Decodes the row the statement currently stands on; the record starts default-constructed, which
// is what a missing column leaves in place.
template <class R>
R Decoder<R>::operator()() const {
    R record;
    RecordColumns<R>::decode(Fields(row_, RecordColumns<R>::names.data(), columns_), record);
    return record;
}

// Decoder's members are defined only in this file, so these are the record types a Decoder can be
// used for.
template class Decoder<SourceInstallation>;
template class Decoder<ImportCursor>;
template class Decoder<ConversationRecord>;
template class Decoder<MessageRecord>;
template class Decoder<RawSourceBlob>;
template class Decoder<ConversationLink>;
template class Decoder<DiagnosticRecord>;
template class Decoder<AnalyticsFact>;

}  // namespace tolva::LibraryRows
