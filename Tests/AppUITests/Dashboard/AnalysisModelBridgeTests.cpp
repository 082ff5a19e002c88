#include <gtest/gtest.h>

#include <cstdlib>

#include "AppUI/Dashboard/AnalysisModelBridge.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

class AnalysisModelBridgeTests : public testing::AppModelFixture {
protected:
    AnalysisModelBridgeTests() {
        if (const char* key = std::getenv("ANTHROPIC_API_KEY")) savedKey = key;
        ::unsetenv("ANTHROPIC_API_KEY");
    }
    ~AnalysisModelBridgeTests() override {
        if (savedKey) ::setenv("ANTHROPIC_API_KEY", savedKey->c_str(), 1);
    }

    // The dashboard bound to the model, showing the report over these conversations.
    void showReportOf(std::vector<ConversationRecord> conversations) {
        opener->database->conversations = std::move(conversations);
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
        bridge.setModel(model.get());
        bridge.setDashboard(&dashboard);
        model->analysis().prepareRetro();
        settle();
    }

    std::optional<std::string> savedKey;
    std::unique_ptr<AppModel> model = makeModel();
    AnalysisDashboard dashboard;
    AnalysisModelBridge bridge;
};

TEST_F(AnalysisModelBridgeTests, TheModelsStateReachesTheDashboard) {
    dashboard.setSummary(RetroSummary{});
    bridge.setDashboard(&dashboard);
    bridge.setModel(model.get());
    EXPECT_FALSE(dashboard.hasSummary());  // the model has no report yet
    EXPECT_EQ(dashboard.timeRangeIndex(), static_cast<int>(RetroTimeRange::sevenDays));
    EXPECT_FALSE(dashboard.deepAnalysisState().isRunning);
    EXPECT_FALSE(dashboard.deepAnalysisState().hasResolvedKey);  // none in the test's home

    // A key in the home folder's credentials file resolves too.
    home.write(".claude/.credentials", "sk-ant-api03-fromfile\n");
    emit model->settingsChanged();
    EXPECT_TRUE(dashboard.deepAnalysisState().hasResolvedKey);
}

// Every new report of the model reaches the dashboard: one cleared for a load under another filter
// (the placeholder, not the old figures), the loaded one, and the deep analysis's verdicts merged in.
TEST_F(AnalysisModelBridgeTests, EveryReportTheModelPublishesReachesTheDashboard) {
    showReportOf({conversation("codex:1", 100)});
    ASSERT_TRUE(dashboard.hasSummary());
    EXPECT_EQ(dashboard.summary()->conversationCount, 1);

    model->analysis().dismissRetro();
    model->library().setSearchText(std::string("other"));
    settle();
    model->analysis().prepareRetro();  // no report cached for this filter: it loads afresh
    EXPECT_FALSE(dashboard.hasSummary());
    EXPECT_FALSE(dashboard.showsLoadingBar());
    settle();
    ASSERT_TRUE(dashboard.hasSummary());
    EXPECT_EQ(dashboard.summary()->conversationCount, 2);

    analysis->fallbackKey = "sk-ant-env";
    analysis->result.recommendations.push_back({});
    model->analysis().runDeepAnalysis();
    settle();
    ASSERT_TRUE(dashboard.summary()->quality);
    EXPECT_TRUE(dashboard.summary()->quality->isDeepAnalysis);
    EXPECT_EQ(dashboard.summary()->quality->recommendations.size(), 1u);
    EXPECT_FALSE(dashboard.deepAnalysisState().isRunning);
}

TEST_F(AnalysisModelBridgeTests, SaveAndRunStoresTheKeyInTheSettingsAsTyped) {
    bridge.setModel(model.get());
    bridge.setDashboard(&dashboard);
    dashboard.setApiKeyDraft(" sk-ant-typed ");
    dashboard.saveKeyAndRun();
    settle();
    EXPECT_EQ(model->settingsStore().snapshot().anthropicAPIKey, " sk-ant-typed ");
    EXPECT_EQ(fileMode(environment.settingsFileURL), 0600u);
    EXPECT_TRUE(dashboard.deepAnalysisState().hasResolvedKey);
    EXPECT_EQ(dashboard.apiKeyDraft(), "");
}

TEST_F(AnalysisModelBridgeTests, ASkillRowOpensTheSkillsManagerOnThatSkill) {
    bridge.setModel(model.get());
    bridge.setDashboard(&dashboard);
    dashboard.showSkill(QStringLiteral(" Code-Review "));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
    EXPECT_EQ(model->skills().skillSearchText(), "Code-Review");  // until a scan finds it
    EXPECT_TRUE(model->skills().isScanningSkills());
}

// The view's range, its flagged conversations and its close are the model's own actions.
TEST_F(AnalysisModelBridgeTests, TheViewsActionsReachTheModel) {
    showReportOf({conversation("codex:1", 100), conversation("codex:2", 90)});
    dashboard.chooseTimeRange(static_cast<int>(RetroTimeRange::thirtyDays));
    EXPECT_EQ(model->analysis().retroTimeRange(), RetroTimeRange::thirtyDays);
    settle();
    EXPECT_EQ(dashboard.timeRangeIndex(), static_cast<int>(RetroTimeRange::thirtyDays));

    dashboard.openFlaggedConversation("codex:2");
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_EQ(model->library().selectedConversationID(), "codex:2");
    dashboard.showSkill("deploy");  // the skills manager's, where the model has it
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
}

// A recommendation's file opens through the model's desktop; when nothing could open it, the
// status line says so.
TEST_F(AnalysisModelBridgeTests, AFileNothingCouldOpenIsSaidInTheStatusLine) {
    const auto notes = home.write("work/CLAUDE.md", "Be brief.\n");
    bridge.setModel(model.get());
    bridge.setDashboard(&dashboard);
    dashboard.openActionFile(QString::fromStdString(notes.string()));
    EXPECT_EQ(workspace->opened, std::vector<std::string>{notes.string()});
    EXPECT_FALSE(model->status().writerError());

    workspace->openFailure = "xdg-open could not open it (no method available).";
    dashboard.openActionFile(QString::fromStdString(notes.string()));
    EXPECT_EQ(model->status().writerError(),
              "Couldn’t open “" + notes.string() + "”: xdg-open could not open it (no method available).");
}

TEST_F(AnalysisModelBridgeTests, AnUnboundDashboardAsksNothing) {
    bridge.setModel(model.get());
    bridge.setDashboard(&dashboard);
    bridge.setDashboard(nullptr);
    dashboard.setApiKeyDraft("sk-ant-x");
    dashboard.saveKeyAndRun();
    settle();
    EXPECT_EQ(model->settingsStore().snapshot().anthropicAPIKey, "");
}

}  // namespace
}  // namespace tolva
