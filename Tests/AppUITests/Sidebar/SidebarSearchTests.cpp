// The sidebar search's three states (collapsed, open and empty, searching) and what its buttons and
// Escape do to them and to the list's search text.
#include <gtest/gtest.h>

#include "AppUI/Sidebar/SidebarSearch.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

class SidebarSearchTests : public testing::AppModelFixture {
protected:
    void SetUp() override { search.setAppModel(model.get()); }
    // Reloads of the list since the test began (or since readsBefore), or -1 for reads that are
    // no whole number of reloads.
    int reloads() {
        settle();
        const int reads = opener->database->reads() - readsBefore;
        return reads % readsPerReload == 0 ? reads / readsPerReload : -1;
    }

    std::unique_ptr<AppModel> model = makeModel();
    SidebarSearch search;
    int readsBefore = 0;
};

TEST_F(SidebarSearchTests, TheButtonOpensAnEmptyFieldThatEscapeAndCollapseClose) {
    EXPECT_FALSE(search.visible());
    search.expand();
    EXPECT_TRUE(search.visible());
    EXPECT_EQ(search.clearButtonSymbol(), "xmark");
    EXPECT_EQ(search.clearButtonLabel(), "Collapse search");
    search.collapseIfEmpty();  // Escape
    EXPECT_FALSE(search.visible());
    EXPECT_EQ(reloads(), 1);  // collapsing reloads the list even with nothing typed

    search.expand();
    readsBefore = opener->database->reads();
    EXPECT_FALSE(search.pressClearButton());  // "Collapse search": closes, the focus goes
    EXPECT_FALSE(search.visible());
    EXPECT_EQ(reloads(), 1);
}

TEST_F(SidebarSearchTests, ClearingKeepsAHandOpenedFieldAndEscapeKeepsText) {
    search.expand();
    search.setText(" parser ");
    EXPECT_EQ(model->library().searchText(), " parser ");  // passed on as typed
    EXPECT_EQ(search.clearButtonSymbol(), "xmark.circle.fill");
    EXPECT_EQ(search.clearButtonLabel(), "Clear search");
    search.collapseIfEmpty();  // Escape with text: nothing changes
    EXPECT_TRUE(search.visible());
    EXPECT_EQ(model->library().searchText(), " parser ");

    readsBefore = opener->database->reads() + readsPerReload;  // the typing's own reload
    EXPECT_TRUE(search.pressClearButton());                    // "Clear search": empty, open, keeps the focus
    EXPECT_EQ(model->library().searchText(), "");
    EXPECT_TRUE(search.visible());
    EXPECT_TRUE(search.expanded());
    EXPECT_EQ(reloads(), 1);
}

TEST_F(SidebarSearchTests, TextKeepsTheFieldShownUntilItIsEmptied) {
    model->library().setSearchText(std::string("parser"));  // typed before, or restored by the model
    EXPECT_FALSE(search.expanded());
    EXPECT_TRUE(search.visible());
    EXPECT_FALSE(search.pressClearButton());  // not opened by hand: the field goes with the text
    EXPECT_FALSE(search.visible());
    EXPECT_EQ(model->library().searchText(), "");
}

}  // namespace
}  // namespace tolva
