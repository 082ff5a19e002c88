// The sidebar's flat rows: action rows, the threads header, then the groups with their first five
// conversations and the overflow row, or every conversation flat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppUI/Sidebar/ConversationListRows.h"

namespace tolva {
namespace {

ConversationRecord conversation(const std::string& id) {
    ConversationRecord c;
    c.stableID = id;
    c.title = "Title " + id;
    return c;
}

ConversationProjectGroup group(const std::string& name, int count) {
    ConversationProjectGroup g;
    g.key = "project:/work/" + name;
    g.displayName = name;
    g.projectPath = "/work/" + name;
    for (int i = 0; i < count; ++i) g.conversations.push_back(conversation(name + std::to_string(i)));
    return g;
}

// One letter per row: A action, T threads header, H header, C conversation, O overflow.
std::string sidebarShape(const std::vector<SidebarRow>& rows) {
    std::string out;
    for (const SidebarRow& row : rows) out += "ATHCO"[static_cast<int>(row.kind)];
    return out;
}

class ConversationListRowsTests : public ::testing::Test {
protected:
    std::vector<SidebarRow> rows() {
        SidebarRowsInput input;
        input.conversations = &conversations;
        input.groups = &groups;
        input.groupByProject = groupByProject;
        input.collapsedGroupKeys = &collapsed;
        input.expandedPreviewKeys = &showingAll;
        input.pinnedConversationIDs = &pinned;
        input.selectedConversationID = selected;
        return buildSidebarRows(input);
    }

    std::vector<ConversationRecord> conversations = {conversation("x"), conversation("y")};
    std::vector<ConversationProjectGroup> groups = {group("five", 5), group("six", 6)};
    bool groupByProject = true;
    std::set<std::string> collapsed, showingAll, pinned;
    std::optional<std::string_view> selected;
};

TEST_F(ConversationListRowsTests, AGroupOfSixShowsFiveAndOffersOneMore) {
    const auto shown = rows();
    // A group of exactly five has no overflow row; six shows five and one more.
    EXPECT_EQ(sidebarShape(shown),
              "AAAT"
              "HCCCCC"
              "HCCCCCO");
    const SidebarRow& overflow = shown.back();
    EXPECT_EQ(overflow.hiddenCount, 1);
    EXPECT_FALSE(overflow.showingAll);
    EXPECT_EQ(overflowRowText(overflow.showingAll, overflow.hiddenCount), "Show 1 more\u2026");
    EXPECT_EQ(overflowRowSymbol(false), "ellipsis");

    showingAll.insert("project:/work/six");
    const auto all = rows();
    EXPECT_EQ(sidebarShape(all),
              "AAAT"
              "HCCCCC"
              "HCCCCCCO");
    EXPECT_TRUE(all.back().showingAll);
    EXPECT_EQ(overflowRowText(true, 1), "Show less");
    EXPECT_EQ(overflowRowSymbol(true), "chevron.up");
    EXPECT_EQ(overflowRowText(false, 11), "Show 11 more\u2026");
}

TEST_F(ConversationListRowsTests, ACollapsedGroupShowsItsHeaderAloneAndKeepsItsPreviewState) {
    showingAll.insert("project:/work/six");
    collapsed.insert("project:/work/six");
    EXPECT_EQ(sidebarShape(rows()),
              "AAAT"
              "HCCCCC"
              "H");
    EXPECT_FALSE(rows()[10].expanded);
    collapsed.clear();
    EXPECT_EQ(sidebarShape(rows()),
              "AAAT"
              "HCCCCC"
              "HCCCCCCO");  // still showing all
}

TEST_F(ConversationListRowsTests, WithoutGroupingEveryConversationIsARow) {
    groupByProject = false;
    pinned.insert("y");
    selected = "x";
    const auto shown = rows();
    EXPECT_EQ(sidebarShape(shown), "AAATCC");
    EXPECT_EQ(shown[4].conversation->stableID, "x");
    EXPECT_TRUE(shown[4].selected);
    EXPECT_FALSE(shown[4].pinned);
    EXPECT_TRUE(shown[5].pinned);
    EXPECT_FALSE(shown[5].selected);
}

TEST_F(ConversationListRowsTests, ActionRowsFollowTheModeAndTheList) {
    SidebarRowsInput input;
    input.conversations = &conversations;
    input.analysisShown = true;
    auto shown = buildSidebarRows(input);
    EXPECT_EQ(sidebarActionRow(shown[0].action).title, "Analyze usage");
    EXPECT_EQ(sidebarActionRow(shown[0].action).symbol, "chart.bar.xaxis");
    EXPECT_EQ(sidebarActionRow(shown[1].action).title, "Skills");
    EXPECT_EQ(sidebarActionRow(shown[1].action).symbol, "puzzlepiece.extension");
    EXPECT_EQ(sidebarActionRow(shown[2].action).title, "Using Tolva");
    EXPECT_EQ(sidebarActionRow(shown[2].action).symbol, "book.pages");
    EXPECT_TRUE(shown[0].active);
    EXPECT_FALSE(shown[0].disabled);
    EXPECT_FALSE(shown[1].active);

    // An empty list (a search that matches nothing too) disables "Analyze usage" only.
    const std::vector<ConversationRecord> none;
    input.conversations = &none;
    input.analysisShown = false;
    input.skillsShown = true;
    shown = buildSidebarRows(input);
    EXPECT_TRUE(shown[0].disabled);
    EXPECT_FALSE(shown[1].disabled);
    EXPECT_TRUE(shown[1].active);
    EXPECT_FALSE(shown[2].active);
}

TEST_F(ConversationListRowsTests, KeysTellRowsOfDifferentKindsApart) {
    const auto shown = rows();
    EXPECT_EQ(shown[4].key().id, "project:/work/five");
    EXPECT_EQ(shown[5].key().id, "five0");
    EXPECT_NE(shown[10].key(), shown.back().key());  // the header and the overflow row of "six"
    EXPECT_EQ(shown[10].key().id, shown.back().key().id);
}

}  // namespace
}  // namespace tolva
