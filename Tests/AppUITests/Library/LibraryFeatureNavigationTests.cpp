// Navigation and selection: the filter, selecting, the connector that follows the selection, the
// sidebar width commits and the onboarding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "AppCore/AppIdentity.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;

class LibraryFeatureNavigationTests : public testing::AppModelFixture {
protected:
    testing::TestLibrary& db() { return *opener->database; }
    double storedWidth() { return model->settingsStore().snapshot().sidebarWidth; }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(LibraryFeatureNavigationTests, TheFilterIsStoredAsGivenAndReloadsTheList) {
    ConversationRecord login = conversation("codex:login", 100);
    login.title = "Fix login";
    ConversationRecord other = conversation("claude:other", 90);
    other.sourceKind = SourceKind::claude;
    db().conversations = {login, other};
    db().store();
    model->library().setSearchText(std::string("  login "));
    settle();
    EXPECT_EQ(model->library().searchText(), "  login ");
    EXPECT_EQ(ids(model->library().conversations()), std::vector<std::string>{"codex:login"});
    model->library().setSearchText(std::string());

    model->library().setSelectedKinds(std::set<SourceKind>{SourceKind::codex});
    settle();
    EXPECT_EQ(ids(model->library().conversations()), std::vector<std::string>{"codex:login"});
    model->library().setSelectedKinds(std::set<SourceKind>{});
    settle();
    EXPECT_EQ(model->library().selectedKinds().size(), 14u);
    EXPECT_EQ(ids(model->library().conversations()),
              (std::vector<std::string>{"codex:login", "claude:other"}));
    model->library().setSelectedKinds(QStringList{"claude", "noSuchSource"});
    EXPECT_EQ(model->library().selectedKinds(), std::set<SourceKind>{SourceKind::claude});
}

TEST_F(LibraryFeatureNavigationTests, SelectingShowsTheConversationsAndDropsADraft) {
    db().conversations = {conversation("a", 100)};
    db().store();
    model->analysis().prepareRetro();
    model->library().setStandaloneConversationDraft({"New", "", "", std::nullopt});
    model->library().selectConversation(std::nullopt);  // no id: the pane and the draft stay
    settle();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_TRUE(model->library().standaloneConversationDraft());
    EXPECT_FALSE(model->library().conversationDetail());

    model->library().selectConversation(QStringLiteral("a"));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_FALSE(model->library().standaloneConversationDraft());
    settle();
    ASSERT_TRUE(model->library().activeConversationForCurrentView());
    EXPECT_TRUE(model->library().isConversationSelectedForCurrentView(db().conversations[0]));
    model->analysis().prepareRetro();
    EXPECT_FALSE(model->library().activeConversationForCurrentView());
    EXPECT_FALSE(model->library().isConversationSelectedForCurrentView(db().conversations[0]));
}

// The connector follows a writable conversation of a tool that has one; otherwise it returns to
// the last used one. The settings are not changed.
TEST_F(LibraryFeatureNavigationTests, TheConnectorFollowsTheSelectedConversation) {
    ConversationRecord writableCodex = conversation("codex:1", 100);
    writableCodex.sourceKind = SourceKind::codex;
    writableCodex.isWritable = true;
    ConversationRecord readOnlyClaude = conversation("claude:1", 90);
    readOnlyClaude.sourceKind = SourceKind::claude;
    ConversationRecord cursor = conversation("cursor:1", 80);
    cursor.sourceKind = SourceKind::cursor;
    cursor.isWritable = true;
    db().conversations = {writableCodex, readOnlyClaude, cursor};
    db().store();
    model->settingsStore().update(
        [](AppSettingsSnapshot& s) { s.lastUsedConnector = ConnectorKind::gemini; });
    settle();

    const std::pair<const char*, ConnectorKind> steps[] = {{"codex:1", ConnectorKind::codex},
                                                           {"claude:1", ConnectorKind::gemini},
                                                           {"codex:1", ConnectorKind::codex},
                                                           {"cursor:1", ConnectorKind::gemini}};
    for (const auto& [id, expected] : steps) {
        model->library().selectConversation(std::string(id));
        settle();
        EXPECT_EQ(model->handOff().selectedConnectorKind(), expected) << id;
    }
    EXPECT_EQ(model->settingsStore().snapshot().lastUsedConnector, ConnectorKind::gemini);

    model->library().selectConversation(std::nullopt);  // no detail: the connector stays
    settle();
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::gemini);
}

// The connector the shown conversation brought, or the one the person picked since, stays through
// a settings change, an unarchived conversation, a refresh and the conversation read again (as when
// the window becomes active); the last used one is not taken back.
TEST_F(LibraryFeatureNavigationTests, TheConnectorStaysThroughSettingsChangesAndReloads) {
    ConversationRecord claude = conversation("claude:1", 100);
    claude.sourceKind = SourceKind::claude;
    claude.isWritable = true;
    db().conversations = {claude, conversation("archived", 90)};
    db().store();
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.archivedConversationIDs = {"archived"}; });
    model->library().selectConversation(std::string("claude:1"));
    settle();
    ASSERT_EQ(model->settingsStore().snapshot().lastUsedConnector, ConnectorKind::codex);
    ASSERT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::claude);

    const std::pair<const char*, std::function<void()>> disturbances[] = {
        {"a setting toggled",
         [&] {
             model->settingsStore().update(
                 [](auto& s) { s.groupConversationsByProject = !s.groupConversationsByProject; });
         }},
        {"a conversation unarchived",
         [&] { model->library().unarchiveConversation(QStringLiteral("archived")); }},
        {"a refresh", [&] { model->library().refreshAll(); }},
        {"the conversation read again", [&] { model->library().loadSelectedConversation(); }},
    };
    const auto expectConnectorStays = [&](ConnectorKind kind, const char* how) {
        for (const auto& [what, disturb] : disturbances) {
            disturb();
            settle();
            EXPECT_EQ(model->handOff().selectedConnectorKind(), kind) << how << ", then " << what;
        }
    };
    expectConnectorStays(ConnectorKind::claude, "brought by the conversation");
    EXPECT_EQ(ids(model->library().conversations()), (std::vector<std::string>{"claude:1", "archived"}));

    model->handOff().updateSelectedConnector(ConnectorKind::gemini);
    settle();
    expectConnectorStays(ConnectorKind::gemini, "picked");
}

TEST_F(LibraryFeatureNavigationTests, WidthsThatCannotBeStoredChangeNothing) {
    for (double width :
         {0.5, 0.0, -10.0, std::nan(""), std::numeric_limits<double>::infinity(), 359.6, 360.4}) {
        model->settings().updateSidebarWidth(width);
    }
    EXPECT_TRUE(timer->scheduled.empty());
    timer->advance(1s);
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), 0);
    EXPECT_EQ(storedWidth(), 360);
}

TEST_F(LibraryFeatureNavigationTests, AWidthIsStoredRoundedAFifthOfASecondAfterTheLastChange) {
    model->settings().updateSidebarWidth(361.4);
    timer->advance(199ms);
    EXPECT_EQ(storedWidth(), 360);
    timer->advance(1ms);
    EXPECT_EQ(storedWidth(), 361);

    model->settings().updateSidebarWidth(399.5);  // halves round away from zero
    for (double width : {410.0, 420.0}) {
        timer->advance(50ms);
        model->settings().updateSidebarWidth(width);
    }
    settle();
    const int revision = model->settings().settingsRevision();
    timer->advance(1s);
    settle();
    EXPECT_EQ(storedWidth(), 420);
    EXPECT_EQ(model->settings().settingsRevision(), revision + 1);  // one store for the burst
}

TEST_F(LibraryFeatureNavigationTests, DismissingTheOnboardingOpensTheReportHalfASecondLater) {
    ASSERT_TRUE(model->settings().showOnboarding());
    model->settings().dismissOnboarding();
    EXPECT_FALSE(model->settings().showOnboarding());
    EXPECT_TRUE(defaults.boolValue(AppIdentity::firstLaunchExperienceDefaultsKey));
    timer->advance(499ms);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    timer->advance(1ms);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_TRUE(model->analysis().isPreparingRetro());
}

TEST_F(LibraryFeatureNavigationTests, CancellingADraftReturnsToWhereItBegan) {
    db().conversations = {conversation("a", 100), conversation("b", 50)};
    db().store();
    model->library().reloadFromDatabase();
    settle();
    model->handOff().setComposerText("draft text");
    model->library().setStandaloneConversationDraft({"New", "", "", "b"});
    model->library().cancelStandaloneConversationDraft();
    settle();
    EXPECT_FALSE(model->library().standaloneConversationDraft());
    EXPECT_EQ(model->handOff().composerText(), "");
    EXPECT_EQ(model->library().selectedConversationID(), "b");

    model->library().setStandaloneConversationDraft({"New", "", "", std::nullopt});
    model->library().cancelStandaloneConversationDraft();
    settle();
    EXPECT_EQ(model->library().selectedConversationID(), "a");  // the first listed one

    db().conversations.clear();
    db().store();
    model->library().reloadFromDatabase();
    settle();
    model->analysis().prepareRetro();
    model->library().cancelStandaloneConversationDraft();
    EXPECT_FALSE(model->library().selectedConversationID());
    EXPECT_FALSE(model->library().conversationDetail());
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
}

}  // namespace
}  // namespace tolva
