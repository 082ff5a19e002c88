#pragma once
// The records through which an FTS5 index lists its segments, read and written so that indexes
// built apart over disjoint rows can be joined into one without indexing anything again: each
// index's segments keep their pages, renumbered so that no two share an id, and its levels follow
// the levels of those before it. Only the record layout this SQLite writes (the first one, without
// tombstones) is understood; anything else is refused, and the caller then indexes its rows anew.
// Internal to Persistence.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::FullTextSegments {

// Row ids of the index's own records in its "_data" table; segment pages lie at
// segmentRowID(segment, 0) and above.
inline constexpr std::int64_t kAveragesRowID = 1;
inline constexpr std::int64_t kStructureRowID = 10;
inline constexpr int kSegmentIDShift = 37;
inline constexpr std::int64_t segmentRowID(std::int64_t segment) { return segment << kSegmentIDShift; }

struct Segment {
    std::int64_t id = 0;
    std::int64_t firstPage = 0;
    std::int64_t lastPage = 0;
};

struct Level {
    std::int64_t merging = 0;  // the first segments of the level being merged into the next one
    std::vector<Segment> segments;
};

struct Structure {
    std::uint32_t cookie = 0;
    std::uint64_t writeCounter = 0;
    std::vector<Level> levels;
};

// The structure record, or absent when it is not of the understood layout.
std::optional<Structure> readStructure(std::string_view record);
std::string writeStructure(const Structure& structure);

// The averages record: the row count, then the tokens of each column (none in the empty record of
// an index given no row yet); absent when malformed.
std::optional<std::vector<std::uint64_t>> readAverages(std::string_view record);
std::string writeAverages(const std::vector<std::uint64_t>& totals);

// How one index's segments are renumbered when it is joined after others.
struct Renumbering {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// The structures joined in order: empty levels dropped, each index's levels after the previous
// ones', segments renumbered from 1 in that order (`renumbered` gets one list per structure).
// Absent when the result would pass FTS5's limits (64 levels, 2000 segments).
std::optional<Structure> joined(const std::vector<Structure>& structures,
                                std::vector<std::vector<Renumbering>>& renumbered);

}  // namespace tolva::FullTextSegments
