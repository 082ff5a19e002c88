/*
 * Reads and writes the two records an FTS5 index keeps in its data table. The structure record is
 * a four-byte big-endian cookie, then varint counts of levels and segments and the write counter,
 * then each level's merging count, segment count and each segment's id, first page and last page.
 * The averages record is a run of varint totals. Readers check bounds and return nullopt on any
 * short or out-of-range record. joined merges several structures into one, numbering segments
 * afresh from 1 and reporting each input's old-to-new ids so callers can copy pages and terms.
 */
#include "Persistence/Internal/FullTextSegments.h"

#include <algorithm>

namespace tolva::FullTextSegments {
namespace {

// Upper bounds that both readStructure and joined enforce.
constexpr std::size_t kMaximumLevels = 64;
constexpr std::int64_t kMaximumSegments = 2000;

// SQLite's variable-length integers: seven bits a byte, high bit set while more follow, the
// ninth byte giving all eight of its bits.
bool readVarint(std::string_view record, std::size_t& at, std::uint64_t& value) {
    // Example: bytes 0x82 0x2C give (2 << 7) | 0x2C = 300. False only when the record ends
    // mid-number; `at` is left past the bytes read.
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= record.size()) return false;
        const auto byte = static_cast<unsigned char>(record[at++]);
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return true;
}

bool readSmall(std::string_view record, std::size_t& at, std::int64_t& value) {
    std::uint64_t wide = 0;
    // Values above 2^31-1 are refused, so every count, id and page read through here fits a signed
    // 32-bit range.
    if (!readVarint(record, at, wide) || wide > 0x7FFFFFFF) return false;
    value = static_cast<std::int64_t>(wide);
    return true;
}

void writeVarint(std::string& out, std::uint64_t value) {
    // Values over 56 bits take the nine-byte form: eight 7-bit groups, each with its high bit set,
    // then one full byte.
    if (value > 0x00FFFFFFFFFFFFFFull) {
        char bytes[9];
        bytes[8] = static_cast<char>(value & 0xFF);
        value >>= 8;
        for (int i = 7; i >= 0; --i) {
            bytes[i] = static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        out.append(bytes, 9);
        return;
    }
    char bytes[10];
    int n = 0;
    do {
        bytes[n++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    } while (value != 0);
    bytes[0] = static_cast<char>(bytes[0] & 0x7F);
    for (int i = n - 1; i >= 0; --i) out += bytes[i];
}

}  // namespace

std::optional<Structure> readStructure(std::string_view record) {
    // Fewer than four bytes cannot hold the cookie.
    if (record.size() < 4) return std::nullopt;
    Structure structure;
    for (int i = 0; i < 4; ++i)
        structure.cookie = (structure.cookie << 8) | static_cast<unsigned char>(record[i]);
    std::size_t at = 4;
    std::int64_t levels = 0, segments = 0;
    if (!readSmall(record, at, levels) || !readSmall(record, at, segments) ||
        !readVarint(record, at, structure.writeCounter))
        return std::nullopt;
    if (levels > static_cast<std::int64_t>(kMaximumLevels) || segments > kMaximumSegments)
        return std::nullopt;
    std::int64_t counted = 0;
    for (std::int64_t l = 0; l < levels; ++l) {
        Level& level = structure.levels.emplace_back();
        std::int64_t count = 0;
        // A level may not claim fewer segments than its merging count, nor more than the declared
        // total still leaves.
        if (!readSmall(record, at, level.merging) || !readSmall(record, at, count) || count < level.merging ||
            count > segments - counted)
            return std::nullopt;
        for (std::int64_t s = 0; s < count; ++s) {
            Segment& segment = level.segments.emplace_back();
            if (!readSmall(record, at, segment.id) || !readSmall(record, at, segment.firstPage) ||
                !readSmall(record, at, segment.lastPage) || segment.id < 1 || segment.id > kMaximumSegments)
                return std::nullopt;
        }
        counted += count;
    }
    // The declared total must equal the levels' sum, and trailing bytes reject the record.
    if (counted != segments || at != record.size()) return std::nullopt;
    return structure;
}

std::string writeStructure(const Structure& structure) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((structure.cookie >> shift) & 0xFF);
    std::uint64_t segments = 0;
    for (const Level& level : structure.levels) segments += level.segments.size();
    // The segment total is recounted from the levels, so it always matches what follows.
    writeVarint(out, structure.levels.size());
    writeVarint(out, segments);
    writeVarint(out, structure.writeCounter);
    for (const Level& level : structure.levels) {
        writeVarint(out, static_cast<std::uint64_t>(level.merging));
        writeVarint(out, level.segments.size());
        for (const Segment& segment : level.segments) {
            writeVarint(out, static_cast<std::uint64_t>(segment.id));
            writeVarint(out, static_cast<std::uint64_t>(segment.firstPage));
            writeVarint(out, static_cast<std::uint64_t>(segment.lastPage));
        }
    }
    return out;
}

std::optional<std::vector<std::uint64_t>> readAverages(std::string_view record) {
    std::vector<std::uint64_t> totals;
    // An empty record yields an empty vector, which join treats as an index given no rows.
    for (std::size_t at = 0; at < record.size();) {
        if (!readVarint(record, at, totals.emplace_back())) return std::nullopt;
    }
    return totals;
}

std::string writeAverages(const std::vector<std::uint64_t>& totals) {
    std::string out;
    for (std::uint64_t total : totals) writeVarint(out, total);
    return out;
}

std::optional<Structure> joined(const std::vector<Structure>& structures,
                                std::vector<std::vector<Renumbering>>& renumbered) {
    Structure result;
    renumbered.assign(structures.size(), {});
    // Ids run across inputs in input order, then level order. Example: inputs of 2 and 3 segments
    // get ids 1–2 and 3–5, so the second input's first segment maps to 3.
    std::int64_t nextID = 1;
    for (std::size_t i = 0; i < structures.size(); ++i) {
        const Structure& structure = structures[i];
        // The cookie ends one above the largest input cookie; write counters are summed.
        result.cookie = std::max(result.cookie, structure.cookie + 1);
        result.writeCounter += structure.writeCounter;
        for (const Level& level : structure.levels) {
            // A level being merged keeps the level after it, where the merge writes.
            if (level.segments.empty()) continue;
            Level& joinedLevel = result.levels.emplace_back(level);
            for (Segment& segment : joinedLevel.segments) {
                renumbered[i].push_back({segment.id, nextID});
                segment.id = nextID++;
            }
        }
    }
    // The merged structure must stay within the limits readStructure accepts.
    if (result.levels.size() > kMaximumLevels || nextID - 1 > kMaximumSegments) return std::nullopt;
    return result;
}

}  // namespace tolva::FullTextSegments
