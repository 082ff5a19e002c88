#pragma once
// The one decoding of the library's rows, shared by every read of the library file: the library
// database's own reads and the query engine's. Records are read by column name; a field whose
// column the statement does not select keeps the record's default, so a read may select only the
// columns it shows. Strict about content type (a selected required column holding NULL, or a
// numeric column holding text or a blob, fails the read with DatabaseError) and lenient about
// content (an unknown enumeration text takes its enumeration's fallback case; an unreadable date is
// absent, or the distant past where the field is required).
#include <optional>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "Platform/Date.h"
#include "Platform/SQLiteStatement.h"

namespace tolva::LibraryRows {

// A date from stored text: the whole text read as a C-locale floating-point number (decimal or
// hexadecimal, optional sign and exponent), not empty and not starting with white space or NUL.
// Absent when that fails or the number is NaN or infinite.
std::optional<Date> dateFromText(std::string_view text);

// A date from a column value: a finite float or an integer as seconds since 1970, or text as
// dateFromText; absent for NULL, a blob, a non-finite float, unreadable text or a column the
// statement lacks (index -1).
std::optional<Date> date(const SQLiteStatement& row, int column);
// The same where a date is required: an absent date is the distant past.
Date requiredDate(const SQLiteStatement& row, int column);

// The case whose raw text is exactly `stored`, else the enumeration's fallback: SourceKind codex,
// SourceAccessMode readOnly, SourceHealthStatus healthy, ConversationRole unknown,
// MessageContentKind text, ConnectorKind codex, ConversationLinkKind linkedSpawn,
// DiagnosticSeverity info, AnalyticsFactType tool.
template <class E>
E storedCase(std::string_view stored);

// The date a blob of raw_source_blobs is shown with: its row's, or the later one it took when an
// import found it as the library holds it (kept beside the row, so that the row's megabytes are not
// written again to change it).
inline constexpr std::string_view kRawSourceBlobDate =
    "max(raw_source_blobs.created_at, coalesce((SELECT d.created_at FROM installation_blob_dates AS d "
    "WHERE d.blob_id = raw_source_blobs.id), raw_source_blobs.created_at))";

// Decodes the current row of a statement into an R (SourceInstallation, ImportCursor,
// ConversationRecord, MessageRecord, RawSourceBlob, ConversationLink, DiagnosticRecord or
// AnalyticsFact). The statement's columns are looked up by name once, when the decoder is made.
template <class R>
class Decoder {
public:
    explicit Decoder(const SQLiteStatement& statement);
    // Throws DatabaseError for a selected required column holding NULL, or a numeric one holding
    // text, a blob or (for a whole number) a fraction.
    R operator()() const;

private:
    const SQLiteStatement& row_;
    std::vector<int> columns_;  // per field, the result column, or -1 when not selected
};

// Every remaining row of the statement decoded, in row order.
template <class R>
std::vector<R> decodeAll(SQLiteStatement& statement) {
    const Decoder<R> decode(statement);
    std::vector<R> records;
    while (statement.step()) records.push_back(decode());
    return records;
}

// The first row decoded, or absent when there is none.
template <class R>
std::optional<R> decodeFirst(SQLiteStatement& statement) {
    const Decoder<R> decode(statement);
    if (!statement.step()) return std::nullopt;
    return decode();
}

}  // namespace tolva::LibraryRows
