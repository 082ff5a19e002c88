// The edits between two keyed lists: applied in order they give the new list, rows that stay are
// moved rather than removed and inserted, and a large change replaces only the part that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppUI/ListModels/KeyedListEdits.h"

namespace tolva {
namespace {

// Every key gets kind 0, so rows are told apart only by their id string; the kind test at the end
// builds its keys by hand instead.
std::vector<ListKey> keysOf(const std::vector<std::string>& ids) {
    std::vector<ListKey> keys;
    for (const std::string& id : ids) keys.push_back({0, id});
    return keys;
}

// Applies the edits the way a list model does, checking each stays within the list.
std::vector<std::string> applied(std::vector<std::string> list, const std::vector<std::string>& after,
                                 const std::vector<ListEdit>& edits) {
    // Edits are applied strictly in the order given, so each position is read against the list as
    // the earlier edits left it, not against the old or the new list.
    for (const ListEdit& edit : edits) {
        switch (edit.kind) {
            case ListEdit::Kind::remove:
                EXPECT_LE(edit.position + edit.count, list.size());
                list.erase(list.begin() + edit.position, list.begin() + edit.position + edit.count);
                break;
            case ListEdit::Kind::insert:
                EXPECT_LE(edit.position, list.size());
                // An insert copies `count` rows of the new list starting at `source`, so `source`
                // indexes the after list while `position` indexes the list being edited.
                list.insert(list.begin() + edit.position, after.begin() + edit.source,
                            after.begin() + edit.source + edit.count);
                break;
            case ListEdit::Kind::move: {
                EXPECT_LT(edit.source, list.size());
                EXPECT_LT(edit.position, list.size());
                // The row is copied before the erase because erasing would leave a reference to it
                // dangling. `position` is its index after removal: moving 0 to 4 in a b c d e
                // gives b c d e a.
                std::string moved = list[edit.source];
                list.erase(list.begin() + edit.source);
                list.insert(list.begin() + edit.position, moved);
                break;
            }
        }
    }
    return list;
}

struct EditCase {
    const char* name;
    std::vector<std::string> before, after;
    // An upper bound, checked with EXPECT_LE, so a result with fewer edits also passes.
    std::size_t edits;  // how many edits at most
};

TEST(KeyedListEditsTests, TheEditsTurnTheOldListIntoTheNewOneWithFewSteps) {
    const std::vector<EditCase> cases = {
        {"unchanged", {"a", "b", "c"}, {"a", "b", "c"}, 0},
        {"first to last", {"a", "b", "c", "d", "e"}, {"b", "c", "d", "e", "a"}, 1},
        {"last to first", {"a", "b", "c", "d", "e"}, {"e", "a", "b", "c", "d"}, 1},
        {"swap", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, 1},
        {"one removed", {"a", "b", "c"}, {"a", "c"}, 1},
        {"a run removed", {"a", "b", "c", "d", "e"}, {"a", "e"}, 1},
        {"a run inserted", {"a", "e"}, {"a", "b", "c", "d", "e"}, 1},
        {"into an empty list", {}, {"a", "b"}, 1},
        {"emptied", {"a", "b"}, {}, 1},
        {"a block moved down",
         {"h", "a", "a1", "a2", "b", "b1", "c"},
         {"h", "b", "b1", "a", "a1", "a2", "c"},
         3},
        {"mixed", {"a", "b", "c", "d", "e", "f"}, {"f", "x", "b", "d", "a", "y"}, 8},
        {"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 6},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = keysOf(c.before), after = keysOf(c.after);
        // The third argument is 100 here and 10 in the large-change test, where the result is a
        // plain remove and insert of the changed middle.
        const auto edits = keyedListEdits(before, after, 100);
        EXPECT_EQ(applied(c.before, c.after, edits), c.after);
        EXPECT_LE(edits.size(), c.edits);
        // Rows in both lists are never removed and inserted again.
        for (const ListEdit& edit : edits) {
            // Only inserts are checked. Each inserted row must be absent from the old list, so
            // rows kept from the old list can only arrive by moves.
            if (edit.kind != ListEdit::Kind::insert) continue;
            for (std::size_t i = edit.source; i < edit.source + edit.count; ++i)
                EXPECT_EQ(std::count(c.before.begin(), c.before.end(), c.after[i]), 0) << c.after[i];
        }
    }
}

TEST(KeyedListEditsTests, ALargeChangeReplacesOnlyThePartBetweenTheCommonHeadAndTail) {
    std::vector<std::string> before = {"head1", "head2"}, after = {"head1", "head2"};
    for (int i = 0; i < 50; ++i) before.push_back("old" + std::to_string(i));
    for (int i = 0; i < 30; ++i) after.push_back("new" + std::to_string(i));
    before.push_back("tail");
    after.push_back("tail");
    const auto edits = keyedListEdits(keysOf(before), keysOf(after), 10);
    // The fields are kind, position, count, source. The two head rows and the one tail row stay.
    // The 50 old rows at index 2 go, then new rows 2 to 31 of the after list are inserted at 2.
    EXPECT_EQ(edits, (std::vector<ListEdit>{{ListEdit::Kind::remove, 2, 50, 0},
                                            {ListEdit::Kind::insert, 2, 30, 2}}));
    EXPECT_EQ(applied(before, after, edits), after);
}

TEST(KeyedListEditsTests, RepeatedKeysInTheChangedPartAreReplacedWhole) {
    const std::vector<std::string> before = {"a", "b", "c"}, after = {"a", "c", "c", "b"};
    const auto edits = keyedListEdits(keysOf(before), keysOf(after), 100);
    // The head "a" is common and there is no common tail, because the lists end in c and b. So b c
    // at 1 are removed, and c c b from after index 1 are inserted at 1, though b and c are in both
    // lists.
    EXPECT_EQ(edits,
              (std::vector<ListEdit>{{ListEdit::Kind::remove, 1, 2, 0}, {ListEdit::Kind::insert, 1, 3, 1}}));
    EXPECT_EQ(applied(before, after, edits), after);
}

TEST(KeyedListEditsTests, TheKindIsPartOfTheKey) {
    // Both keys have the id "x" and differ only in kind. A single move shows they are told apart
    // by kind and not treated as repeated keys.
    const std::vector<ListKey> before = {{1, "x"}, {2, "x"}};
    const std::vector<ListKey> after = {{2, "x"}, {1, "x"}};
    const auto edits = keyedListEdits(before, after, 100);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, ListEdit::Kind::move);
}

}  // namespace
}  // namespace tolva
