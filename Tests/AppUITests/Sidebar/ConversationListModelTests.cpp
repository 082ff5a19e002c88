// The sidebar's list model over the application model: its rows follow the library, the selection,
// the pins and the user's expansions by small edits (never a reset), headers reorder the groups by
// dragging, the action rows open the dashboard and the guide, and the empty state says why.
#include <gtest/gtest.h>

#include "AppUI/Sidebar/ConversationListModel.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

using Keys = std::vector<std::string>;

// Counts what the list model told its views.
struct ListSignals {
    explicit ListSignals(QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             changed += last.row() - first.row() + 1;
                         });
    }
    int resets = 0, inserted = 0, removed = 0, moves = 0, changed = 0;
};

class ConversationListModelTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        auto& conversations = opener->database->conversations;
        for (int i = 0; i < 6; ++i)
            conversations.push_back(conversation("a" + std::to_string(i), 900 - i, "/work/a"));
        conversations.push_back(conversation("b0", 800, "/work/b"));
        conversations.push_back(conversation("c0", 700, "/work/c"));
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
        list.setAppModel(model.get());
    }
    QString role(int row, int role) const { return list.data(list.index(row), role).toString(); }
    // "kind:id" of every row after the action rows and the threads header.
    Keys shownRows() const {
        Keys keys;
        for (int row = 4; row < list.rowCount(); ++row)
            keys.push_back(role(row, ConversationListModel::KeyRole).toStdString());
        return keys;
    }
    const AppSettingsSnapshot& settings() { return model->settingsStore().snapshot(); }

    std::unique_ptr<AppModel> model = makeModel();
    ConversationListModel list;  // ages by the model's wall clock
};

TEST_F(ConversationListModelTests, GroupsShowFivePreviewRowsUntilAskedForAll) {
    EXPECT_EQ(shownRows(), (Keys{"groupHeader:project:/work/a", "conversation:a0", "conversation:a1",
                                 "conversation:a2", "conversation:a3", "conversation:a4",
                                 "overflow:project:/work/a", "groupHeader:project:/work/b", "conversation:b0",
                                 "groupHeader:project:/work/c", "conversation:c0"}));
    EXPECT_EQ(role(10, ConversationListModel::TitleRole), "Show 1 more\u2026");
    EXPECT_EQ(role(10, ConversationListModel::SymbolRole), "ellipsis");

    ListSignals edits(&list);
    list.toggleProjectGroupPreview("project:/work/a");
    EXPECT_EQ(role(10, ConversationListModel::KeyRole), "conversation:a5");
    EXPECT_EQ(role(11, ConversationListModel::TitleRole), "Show less");
    EXPECT_EQ(role(11, ConversationListModel::SymbolRole), "chevron.up");
    EXPECT_EQ(edits.inserted, 1);
    EXPECT_EQ(edits.resets, 0);

    // Collapsing hides the conversations and the overflow row; expanding brings back "show all".
    list.setProjectGroupExpanded("project:/work/a", false);
    EXPECT_FALSE(list.isProjectGroupExpanded("project:/work/a"));
    EXPECT_EQ(shownRows().size(), 5u);
    EXPECT_EQ(edits.removed, 7);
    list.toggleProjectGroupExpansion("project:/work/a");
    EXPECT_EQ(role(11, ConversationListModel::TitleRole), "Show less");
    EXPECT_EQ(edits.resets, 0);
}

TEST_F(ConversationListModelTests, AChangeOfOneConversationIsAFewEditsNeverAReset) {
    ListSignals edits(&list);
    // c0 is updated and becomes the newest: its group moves to the top.
    opener->database->conversations[7].updatedAt = 1000;
    opener->database->conversations[7].title = "Renamed";
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(shownRows().front(), "groupHeader:project:/work/c");
    EXPECT_EQ(role(5, ConversationListModel::TitleRole), "Renamed");
    EXPECT_EQ(edits.resets, 0);
    EXPECT_EQ(edits.inserted, 0);
    EXPECT_EQ(edits.removed, 0);
    EXPECT_LE(edits.moves, 2);

    // Pinning a conversation marks it and moves it to the top of its group.
    ListSignals pinEdits(&list);
    model->library().togglePinnedConversation(opener->database->conversations[2]);
    settle();
    EXPECT_EQ(role(7, ConversationListModel::KeyRole), "conversation:a2");  // under the header of a
    EXPECT_EQ(list.data(list.index(7), ConversationListModel::PinnedRole).toBool(), true);
    EXPECT_EQ(pinEdits.resets + pinEdits.inserted + pinEdits.removed, 0);
    EXPECT_EQ(pinEdits.moves, 1);
}

TEST_F(ConversationListModelTests, OnlyTheSelectedConversationOfTheConversationsViewIsSelected) {
    const int row = list.rowOfConversation("a1");
    ASSERT_GT(row, 0);
    model->library().selectConversation(QStringLiteral("a1"));
    settle();
    EXPECT_TRUE(list.data(list.index(row), ConversationListModel::SelectedRole).toBool());
    EXPECT_EQ(role(row, ConversationListModel::SelectLabelRole), "Open Codex conversation Conversation a1");
    model->analysis().prepareRetro();
    settle();
    EXPECT_FALSE(list.data(list.index(row), ConversationListModel::SelectedRole).toBool());
}

// The keys' neighbours are the conversations as shown: those of a collapsed group or behind "Show
// more" are passed over; without a selection drawn, the first or the last.
TEST_F(ConversationListModelTests, TheAdjacentConversationIsTheNextOneShown) {
    model->library().selectConversation(QStringLiteral("a4"));
    settle();
    EXPECT_EQ(list.adjacentConversationID(1), "b0");
    EXPECT_EQ(list.adjacentConversationID(-1), "a3");
    list.setProjectGroupExpanded("project:/work/b", false);
    EXPECT_EQ(list.adjacentConversationID(1), "c0");
    model->library().selectConversation(QStringLiteral("c0"));
    settle();
    EXPECT_EQ(list.adjacentConversationID(1), "");
    model->library().selectConversation(QStringLiteral("a0"));
    settle();
    EXPECT_EQ(list.adjacentConversationID(-1), "");
    model->analysis().prepareRetro();
    settle();
    EXPECT_EQ(list.adjacentConversationID(1), "a0");
    EXPECT_EQ(list.adjacentConversationID(-1), "c0");
}

TEST_F(ConversationListModelTests, DraggingAHeaderOverAnotherMovesItToThatPlace) {
    // The first of three over the third goes last; the third over the first goes first.
    list.beginProjectGroupDrag("project:/work/a");
    EXPECT_EQ(list.draggedProjectGroupKey(), "project:/work/a");
    list.projectGroupDragEntered("project:/work/c");
    settle();
    EXPECT_EQ(settings().projectGroupOrder, (Keys{"project:/work/b", "project:/work/c", "project:/work/a"}));
    list.projectGroupDragEntered("project:/work/a");  // over itself: nothing
    settle();
    EXPECT_EQ(settings().projectGroupOrder, (Keys{"project:/work/b", "project:/work/c", "project:/work/a"}));
    EXPECT_TRUE(list.dropOnProjectGroup());
    EXPECT_EQ(list.draggedProjectGroupKey(), "");
    EXPECT_EQ(shownRows().front(), "groupHeader:project:/work/b");

    list.beginProjectGroupDrag("project:/work/a");
    list.projectGroupDragEntered("project:/work/b");
    settle();
    EXPECT_EQ(settings().projectGroupOrder, (Keys{"project:/work/a", "project:/work/b", "project:/work/c"}));
    list.endProjectGroupDrag();
}

// A drag that ends anywhere but on a header must not leave the group behind for a later drag.
TEST_F(ConversationListModelTests, ADragThatEndsAwayFromTheHeadersForgetsTheGroup) {
    list.beginProjectGroupDrag("project:/work/a");
    list.endProjectGroupDrag();  // dropped on the transcript, or cancelled
    EXPECT_EQ(list.draggedProjectGroupKey(), "");
    const int revision = model->settings().settingsRevision();
    list.projectGroupDragEntered("project:/work/c");  // some text dragged over a header later
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), revision);
    EXPECT_TRUE(settings().projectGroupOrder.empty());
}

TEST_F(ConversationListModelTests, TheActionRowsOpenTheDashboardAndTheGuide) {
    EXPECT_EQ(role(0, ConversationListModel::TitleRole), "Analyze usage");
    list.activateAction("analyzeUsage");
    settle();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_TRUE(list.data(list.index(0), ConversationListModel::ActiveRole).toBool());
    list.activateAction("analyzeUsage");  // pressed while shown: leaves it
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);

    testing::SignalCounter guide(&list, &ConversationListModel::workflowGuideRequested);
    list.activateAction("usingTolva");
    EXPECT_EQ(guide.count(), 1);

    // Nothing listed (a search that matches nothing): "Analyze usage" is disabled.
    model->library().setSearchText(std::string("nothing matches this"));
    settle();
    EXPECT_TRUE(list.data(list.index(0), ConversationListModel::DisabledRole).toBool());
    list.activateAction("analyzeUsage");
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
}

TEST_F(ConversationListModelTests, TheEmptyStateSaysWhyTheListIsEmpty) {
    EXPECT_FALSE(list.showsEmptyState());
    opener->database->conversations.clear();
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_TRUE(list.showsEmptyState());
    EXPECT_EQ(list.emptyStateTitle(), "No conversations");
    EXPECT_EQ(list.emptyStateSymbol(), "bubble.left.and.text.bubble.right");
    EXPECT_EQ(list.emptyStateDescription(), "");
    EXPECT_EQ(list.rowCount(), 4);  // the action rows and the header stay

    opener->database->failRead(conversationsRead);
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(list.emptyStateTitle(), "No conversations loaded");
    EXPECT_EQ(list.emptyStateSymbol(), "exclamationmark.bubble");
    EXPECT_EQ(list.emptyStateDescription(), "read failed");
}

TEST_F(ConversationListModelTests, AgesAreCountedFromWhenTheRowsWereLaidOut) {
    const Date now = 1'750'000'000;
    wallClock->set(now);
    struct Case {
        Date age;
        const char* text;
    };
    const Case cases[] = {{30, "now"},       {-90, "now"},        {59 * 60, "59m"},   {2 * 3600, "2h"},
                          {8 * 86400, "1w"}, {45 * 86400, "1mo"}, {400 * 86400, "1y"}};
    for (const Case& c : cases) {
        opener->database->conversations[7].updatedAt = now - c.age;
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
        const int row = list.rowOfConversation("c0");
        EXPECT_EQ(role(row, ConversationListModel::AgeTextRole), c.text) << c.age;
    }
    opener->database->conversations[7].updatedAt = 1'749'999'000;  // 2025-06-15 (New York)
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_EQ(role(list.rowOfConversation("c0"), ConversationListModel::DateToolTipRole),
              "Jun 15, 2025, 10:50\u202FAM");  // ICU's narrow no-break space before the day period
}

}  // namespace
}  // namespace tolva
