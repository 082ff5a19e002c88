#include <gtest/gtest.h>

#include <functional>

#include "AppUI/Settings/SettingsReaction.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

using Change = std::function<void(AppSettingsSnapshot&)>;

// Which single change of the settings leads to which reaction.
TEST(SettingsReactionTests, EachFieldDecidesItsReaction) {
    struct Case {
        const char* field;
        Change change;
        SettingsReaction expected;
    };
    const Case cases[] = {
        {"codexBinaryPath", [](auto& s) { s.codexBinaryPath = "/opt/codex"; }, SettingsReaction::refresh},
        {"claudeBinaryPath", [](auto& s) { s.claudeBinaryPath = "claude2"; }, SettingsReaction::refresh},
        {"geminiBinaryPath", [](auto& s) { s.geminiBinaryPath = "g"; }, SettingsReaction::refresh},
        {"copilotBinaryPath", [](auto& s) { s.copilotBinaryPath = "c"; }, SettingsReaction::refresh},
        {"opencodeBinaryPath", [](auto& s) { s.opencodeBinaryPath = "o"; }, SettingsReaction::refresh},
        {"customRoots", [](auto& s) { s.customRoots["codex"] = "/elsewhere"; }, SettingsReaction::refresh},
        {"enableCursorBeta", [](auto& s) { s.enableCursorBeta = false; }, SettingsReaction::refresh},
        {"enableClaudeDesktopBeta", [](auto& s) { s.enableClaudeDesktopBeta = false; },
         SettingsReaction::refresh},
        {"archivedConversationIDs", [](auto& s) { s.archivedConversationIDs = {"a"}; },
         SettingsReaction::reload},
        {"archivedProjectPaths", [](auto& s) { s.archivedProjectPaths = {"/p"}; }, SettingsReaction::reload},
        {"showHiddenConversations", [](auto& s) { s.showHiddenConversations = true; },
         SettingsReaction::reload},
        {"pinnedConversationIDs", [](auto& s) { s.pinnedConversationIDs = {"a"}; },
         SettingsReaction::resortAndRegroup},
        {"projectFolderLabels", [](auto& s) { s.projectFolderLabels["/p"] = "P"; },
         SettingsReaction::regroup},
        {"projectGroupOrder", [](auto& s) { s.projectGroupOrder = {"project:/p"}; },
         SettingsReaction::regroup},
        {"sidebarWidth", [](auto& s) { s.sidebarWidth = 400; }, SettingsReaction::none},
        {"groupConversationsByProject", [](auto& s) { s.groupConversationsByProject = false; },
         SettingsReaction::none},
        {"enableConversationReplies", [](auto& s) { s.enableConversationReplies = true; },
         SettingsReaction::none},
        {"seedContextCharacterBudget", [](auto& s) { s.seedContextCharacterBudget = 5; },
         SettingsReaction::none},
        {"anthropicAPIKey", [](auto& s) { s.anthropicAPIKey = "k"; }, SettingsReaction::none},
        {"lastUsedConnector", [](auto& s) { s.lastUsedConnector = ConnectorKind::claude; },
         SettingsReaction::none},
        {"nothing", [](auto&) {}, SettingsReaction::none},
    };
    for (const auto& c : cases) {
        AppSettingsSnapshot old, now;
        c.change(now);
        EXPECT_EQ(settingsReaction(old, now), c.expected) << c.field;
        EXPECT_EQ(settingsRequireSourceRefresh(old, now), c.expected == SettingsReaction::refresh) << c.field;
    }
}

TEST(SettingsReactionTests, TheFirstReactionThatAppliesWins) {
    AppSettingsSnapshot old, now;
    now.pinnedConversationIDs = {"a"};
    now.projectFolderLabels["/p"] = "P";
    EXPECT_EQ(settingsReaction(old, now), SettingsReaction::resortAndRegroup);
    now.showHiddenConversations = true;
    EXPECT_EQ(settingsReaction(old, now), SettingsReaction::reload);
    now.customRoots["claude"] = "/c";
    EXPECT_EQ(settingsReaction(old, now), SettingsReaction::refresh);
}

TEST(SettingsReactionTests, MapsCompareByContentListsByOrder) {
    AppSettingsSnapshot old, now;
    old.customRoots = {{"codex", "/a"}, {"claude", "/b"}};
    now.customRoots.emplace("claude", "/b");
    now.customRoots.emplace("codex", "/a");
    EXPECT_EQ(settingsReaction(old, now), SettingsReaction::none);

    old.projectGroupOrder = {"project:/a", "project:/b"};
    now.projectGroupOrder = {"project:/b", "project:/a"};
    EXPECT_EQ(settingsReaction(old, now), SettingsReaction::regroup);
}

// The model carries the reaction out: a refresh syncs, a reload reads without syncing, a re-sort
// and a regrouping only rearrange what is loaded.
class AppModelSettingsReactionTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        opener->database->conversations = {
            conversation("a", 300, "/work/a"), conversation("b", 200, "/work/b"),
            conversation("c", 100, "/work/a"), conversation("hidden", 50, "/work/b")};
        opener->database->conversations.back().isHidden = true;
        opener->database->store();
        model = makeModel();
        model->library().reloadFromDatabase();
        settle();
        opener->database->resetCounts();
    }
    void update(const Change& change) {
        model->settingsStore().update(change);
        settle();
    }
    int syncs() const { return static_cast<int>(opener->sync->syncedSettings.size()); }
    // Reads since the set-up. The library does not change, so no detail is read again.
    int reads() { return opener->database->reads(); }
    // What a refresh reads: its reload, then the watched folders' cursor of the one installation.
    static constexpr int refreshReads = readsPerReload + 1;
    bool nothingRead() { return opener->database->reads() + opener->database->versionReads() == 0; }
    std::vector<std::string> groupNames() const {
        std::vector<std::string> names;
        for (const auto& group : model->library().conversationProjectGroups())
            names.push_back(group.displayName);
        return names;
    }

    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelSettingsReactionTests, AChangedToolPathRefreshes) {
    update([](auto& s) { s.codexBinaryPath = "/opt/codex"; });
    ASSERT_EQ(syncs(), 1);
    EXPECT_EQ(opener->sync->syncedSettings[0].codexBinaryPath, "/opt/codex");
    EXPECT_EQ(reads(), refreshReads);
}

TEST_F(AppModelSettingsReactionTests, ACustomRootWithPinsOnlyRefreshes) {
    update([](auto& s) {
        s.customRoots["claude"] = "/c";
        s.pinnedConversationIDs = {"c"};
    });
    EXPECT_EQ(syncs(), 1);
    EXPECT_EQ(reads(), refreshReads);
    EXPECT_EQ(ids(model->library().conversations()),
              (std::vector<std::string>{"c", "a", "b"}));  // sorted by the reload
}

TEST_F(AppModelSettingsReactionTests, ShowingHiddenConversationsReloadsWithoutSyncing) {
    update([](auto& s) { s.showHiddenConversations = true; });
    EXPECT_EQ(syncs(), 0);
    EXPECT_EQ(reads(), readsPerReload);
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"a", "b", "c", "hidden"}));
}

TEST_F(AppModelSettingsReactionTests, PinsResortAndRegroupWithoutReading) {
    update([](auto& s) {
        s.pinnedConversationIDs = {"c"};
        s.projectFolderLabels["/work/b"] = "Bee";
    });
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"a", "Bee"}));
    EXPECT_EQ(model->library().conversationProjectGroups()[0].conversations[0].stableID, "c");
    EXPECT_EQ(syncs(), 0);
    EXPECT_TRUE(nothingRead());
}

TEST_F(AppModelSettingsReactionTests, GroupOrderRegroupsWithoutReading) {
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"a", "b"}));
    update([](auto& s) { s.projectGroupOrder = {"project:/work/b", "project:/work/a"}; });
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(nothingRead());
}

// Every update counts, even one that changes nothing the lists depend on; a changed last used
// connector is taken up.
TEST_F(AppModelSettingsReactionTests, OtherChangesOnlyCountAndAChangedLastUsedConnectorIsTakenUp) {
    update([](auto& s) { s.lastUsedConnector = ConnectorKind::opencode; });
    EXPECT_EQ(model->settings().settingsRevision(), 1);
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::opencode);
    update([](auto& s) { s.sidebarWidth = 420; });
    EXPECT_EQ(model->settings().settingsRevision(), 2);
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::opencode);
    EXPECT_EQ(syncs(), 0);
    EXPECT_TRUE(nothingRead());
}

}  // namespace
}  // namespace tolva
