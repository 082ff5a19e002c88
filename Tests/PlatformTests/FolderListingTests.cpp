/*
 * Checks visibleEntryNames. Names starting with a dot are left out, names are sorted by byte value
 * so "B" comes before "a", a dangling link is still listed, and a file or a missing path gives an
 * empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/FolderListing.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::files {
namespace {

TEST(FolderListingTests, ListsVisibleNamesInByteOrderAndNothingForWhatIsNoFolder) {
    testing::TemporaryDirectory folder;
    folder.write("b", "");
    folder.write("B/inner", "");
    folder.write("a", "");
    folder.write(".hidden/inner", "");
    std::filesystem::create_symlink("nowhere", folder.path() / "dangling");
    EXPECT_EQ(visibleEntryNames(folder.path()), (std::vector<std::string>{"B", "a", "b", "dangling"}));
    EXPECT_TRUE(visibleEntryNames(folder.path() / "a").empty());
    EXPECT_TRUE(visibleEntryNames(folder.path() / "missing").empty());
}

}  // namespace
}  // namespace tolva::files
