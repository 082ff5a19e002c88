#include "Persistence/Internal/StoredText.h"

#include <zstd.h>

#include <array>
#include <cstring>
#include <memory>

#include "Persistence/Internal/CompressionDictionary.h"
#include "Platform/Error.h"

namespace tolva::StoredText {
namespace {

// Fast levels compress JSON several times over at hundreds of megabytes a second.
constexpr int kLevel = 1;

using CompressionContext = std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)>;

// Frames made with a dictionary carry a checksum of their text: read with another dictionary that
// happened to share the id, they fail instead of giving other text.
CompressionContext checksummingContext() {
    CompressionContext context{ZSTD_createCCtx(), &ZSTD_freeCCtx};
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    return context;
}

struct Contexts {
    CompressionContext compression{ZSTD_createCCtx(), &ZSTD_freeCCtx};
    CompressionContext withDictionary = checksummingContext();
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> decompression{ZSTD_createDCtx(), &ZSTD_freeDCtx};
};
// One set per thread: imports compress on the worker pool, parallel reads decompress on theirs.
Contexts& contexts() {
    thread_local Contexts each;
    return each;
}

[[noreturn]] void damaged(const SQLiteStatement& row, int column) {
    throw Error("The library holds a damaged compressed text in its column " + row.columnName(column) + ".");
}

// The frame `compress(room, capacity)` writes, when it is worth storing, else nothing. The room is
// not filled first: for a text of many megabytes, room of its size written over once before the
// frame is would all be held, where the frame itself takes a fraction of it.
template <class Compress>
std::optional<std::string> framed(std::size_t textSize, Compress compress) {
    const std::size_t capacity = ZSTD_compressBound(textSize);
    const auto room = std::make_unique_for_overwrite<char[]>(capacity);
    const std::size_t size = compress(room.get(), capacity);
    if (ZSTD_isError(size) || size >= textSize) return std::nullopt;
    return std::string(room.get(), size);
}

}  // namespace

std::optional<std::string> compressed(std::string_view text) {
    if (text.size() < kCompressedFrom) return std::nullopt;
    return framed(text.size(), [&](char* room, std::size_t capacity) {
        return ZSTD_compressCCtx(contexts().compression.get(), room, capacity, text.data(), text.size(),
                                 kLevel);
    });
}

std::optional<std::string> compressed(std::string_view text, const ZSTD_CDict_s& dictionary) {
    if (text.size() < kCompressedFrom) return std::nullopt;
    ZSTD_CCtx* context = contexts().withDictionary.get();
    ZSTD_CCtx_refCDict(context, &dictionary);
    auto frame = framed(text.size(), [&](char* room, std::size_t capacity) {
        return ZSTD_compress2(context, room, capacity, text.data(), text.size());
    });
    ZSTD_CCtx_refCDict(context, nullptr);  // the dictionary may go before the context does
    return frame;
}

void bind(SQLiteStatement& statement, int position, std::string_view text,
          const std::optional<std::string>& form) {
    if (form) {
        statement.bindBlobView(position, *form);
    } else if (auto made = compressed(text)) {
        statement.bind(position, SQLiteValue::blob(std::move(*made)));
    } else {
        statement.bindTextView(position, text);
    }
}

std::string read(const SQLiteStatement& row, int column) {
    // The storage class first: reading a value as text may change what SQLite reports after.
    const bool isFrame = row.columnKind(column) == SQLiteValue::Kind::blob;
    const std::string_view stored = row.text(column);
    if (!isFrame) return std::string(stored);
    const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) damaged(row, column);
    std::shared_ptr<const ZSTD_DDict> dictionary;
    if (const unsigned id = ZSTD_getDictID_fromFrame(stored.data(), stored.size())) {
        dictionary = CompressionDictionary::forReading(row.connection(), id);
        if (!dictionary) {
            throw Error("The library holds a compressed text in its column " + row.columnName(column) +
                        " whose dictionary it lacks.");
        }
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    ZSTD_DCtx* context = contexts().decompression.get();
    const std::size_t written =
        dictionary ? ZSTD_decompress_usingDDict(context, text.data(), text.size(), stored.data(),
                                                stored.size(), dictionary.get())
                   : ZSTD_decompressDCtx(context, text.data(), text.size(), stored.data(), stored.size());
    if (ZSTD_isError(written) || written != text.size()) damaged(row, column);
    return text;
}

bool holds(const SQLiteStatement& row, int column, std::string_view text) {
    const SQLiteValue::Kind kind = row.columnKind(column);
    if (kind == SQLiteValue::Kind::null) return false;
    const std::string_view stored = row.text(column);
    if (kind != SQLiteValue::Kind::blob) return stored == text;
    if (ZSTD_getFrameContentSize(stored.data(), stored.size()) != text.size()) return false;
    ZSTD_DCtx* context = contexts().decompression.get();
    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    ZSTD_inBuffer input{stored.data(), stored.size(), 0};
    std::array<char, 64 * 1024> piece;
    std::size_t compared = 0;
    for (;;) {
        ZSTD_outBuffer output{piece.data(), piece.size(), 0};
        const std::size_t left = ZSTD_decompressStream(context, &output, &input);
        if (ZSTD_isError(left) || output.pos > text.size() - compared ||
            std::memcmp(piece.data(), text.data() + compared, output.pos) != 0)
            return false;
        compared += output.pos;
        if (left == 0) return compared == text.size() && input.pos == input.size;
        if (output.pos == 0 && input.pos == input.size) return false;  // the frame ends early
    }
}

}  // namespace tolva::StoredText
