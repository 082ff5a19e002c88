#pragma once
// The edits that turn one list of keyed rows into another: removals, insertions and moves, so a
// list view keeps the delegates (and their state) of every row that stays, and a small change
// costs a few signals rather than a reset. Keys are a kind and a text; the texts must outlive the
// call.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tolva {

struct ListKey {
    std::uint8_t kind = 0;
    std::string_view id;

    bool operator==(const ListKey&) const = default;
};

struct ListEdit {
    enum class Kind { remove, insert, move };
    Kind kind;
    // remove: `count` rows from `position`. insert: rows `source`… of the new list at `position`.
    // move: the row at `source` so that it ends at `position` (both in the list as it is before
    // this edit).
    std::size_t position = 0;
    std::size_t count = 1;
    std::size_t source = 0;

    bool operator==(const ListEdit&) const = default;
};

// The edits, applied in order, that turn `before` into `after`: rows whose key is in both stay in
// place or move, rows whose key is only in `before` are removed, only in `after` inserted. When a
// key repeats in the changed part or more than `maxEdits` edits would be needed, the changed part
// (between the common head and tail) is replaced as a whole instead: one removal, one insertion;
// the head and tail rows stay either way. Costs linear time in the lists' length plus, for the
// changed part, the number of edits times its length.
std::vector<ListEdit> keyedListEdits(std::span<const ListKey> before, std::span<const ListKey> after,
                                     std::size_t maxEdits);

}  // namespace tolva
