#pragma once
// Row decoding of the library: each record type is read from a "SELECT *" row by column name,
// strict about shape (a required column that is missing or NULL fails the read) and lenient about
// content (an unknown enumeration text takes a fixed fallback case; an unreadable date becomes
// absent, or the distant past where the field is required). Internal to Persistence.
#include <optional>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "Persistence/SQLiteConnection.h"
#include "Platform/Date.h"

namespace tolva::LibraryRows {

// A date from stored text: the whole text read as a C-locale floating-point number (decimal or
// hexadecimal, optional sign and exponent), not empty and not starting with white space or NUL.
// Absent when that fails or the number is NaN or infinite.
std::optional<Date> dateFromText(std::string_view text);

// A date from a column value: a finite float or an integer as seconds since 1970, or text as
// dateFromText; absent for NULL, a blob, a non-finite float, unreadable text or a missing column
// (index -1).
std::optional<Date> dateFromColumn(const sqlite::Statement& row, int index);

// Decodes every remaining row of the statement into records of type R (SourceInstallation,
// ImportCursor, ConversationRecord, MessageRecord, RawSourceBlob, ConversationLink,
// DiagnosticRecord or AnalyticsFact), in row order. Throws DatabaseError when a required column is
// missing or NULL, or a numeric column holds text or a blob.
template <class R>
std::vector<R> decodeAll(sqlite::Statement& statement);

// The first row decoded, or absent when there is none.
template <class R>
std::optional<R> decodeFirst(sqlite::Statement& statement) {
    auto all = decodeAll<R>(statement);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

}  // namespace tolva::LibraryRows
