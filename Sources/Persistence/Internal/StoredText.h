#pragma once
// Large texts the library keeps only to give back (a message's raw JSON, a source file's raw
// copy) are stored compressed: a blob holding one zstd frame. A value stored as text is the text
// itself, so libraries written before, and short texts, read back unchanged. A frame made with a
// dictionary (CompressionDictionary) names it by id and carries a checksum of its text, so that it
// reads back only with that dictionary. Internal to Persistence.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SQLiteStatement.h"

struct ZSTD_CDict_s;

namespace tolva::StoredText {

// Texts shorter than this are stored as they are: a frame would save little or nothing.
constexpr std::size_t kCompressedFrom = 256;

// The stored form of `text`: a zstd frame, or nothing when the text is stored as it is.
std::optional<std::string> compressed(std::string_view text);
// The same made with `dictionary`, at the level it was made for.
std::optional<std::string> compressed(std::string_view text, const ZSTD_CDict_s& dictionary);

// Binds `text` at `position` in its stored form; `form` is compressed(text) when already made
// (else it is made here). `text` and `form` must live until the statement has run.
void bind(SQLiteStatement& statement, int position, std::string_view text,
          const std::optional<std::string>& form);

// The text of a stored value: a blob is decompressed, anything else read as text. A frame's
// dictionary is looked up through the row's connection. Throws Error naming the column for a
// damaged frame or one whose dictionary the library lacks.
std::string read(const SQLiteStatement& row, int column);

// Whether the stored value reads back as `text`, without building the text: a frame is
// decompressed piece by piece and compared as it goes. False for NULL and for a damaged frame.
bool holds(const SQLiteStatement& row, int column, std::string_view text);

}  // namespace tolva::StoredText
