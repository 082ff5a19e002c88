/*
 * Tests for ComposerModel, the composer's view model. Its header text chooses between continuing
 * and spawning from a flag, the source kind and the connector. Its actions only emit signals for a
 * listener to act on. After follow() it mirrors the app model's settings once settle() has let the
 * change through. The tests drive it either with a hand-built State through setState() or by
 * following a fixture's model.
 */
#include <gtest/gtest.h>

#include "AppUI/HandOff/ComposerModel.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

// Sets only the prompt and the two flags, leaving the other State fields at their defaults, so
// each canSend check depends on just these three values.
ComposerModel::State withPrompt(std::string prompt, bool sending = false, bool refreshing = false) {
    ComposerModel::State state;
    state.composerText = std::move(prompt);
    state.isSending = sending;
    state.isRefreshing = refreshing;
    return state;
}

// Continuing needs both a true first argument and a connector of the source's own tool. For
// example, (true, claude, claude) continues, while (false, claude, claude) spawns even though the
// tools match.
TEST(ComposerModelTests, TheHeaderSaysWhetherTheSendContinuesOrSpawns) {
    EXPECT_EQ(composerHeaderText(true, SourceKind::claude, ConnectorKind::claude), "Continue in Claude Code");
    EXPECT_EQ(composerHeaderText(true, SourceKind::claude, ConnectorKind::codex),
              "Spawn linked Codex thread");
    EXPECT_EQ(composerHeaderText(false, SourceKind::claude, ConnectorKind::claude),
              "Spawn linked Claude Code thread");
    EXPECT_EQ(composerHeaderText(true, SourceKind::cursor, ConnectorKind::opencode),
              "Spawn linked OpenCode thread");
    ComposerModel composer;
    ComposerModel::State gemini;
    gemini.selectedConnector = ConnectorKind::gemini;
    composer.setState(gemini);
    EXPECT_EQ(composer.headerText(true, "gemini", composer.selectedConnectorKind()),
              "Continue in Gemini CLI");
    // An unknown source kind cannot match any connector, so the text falls back to spawning with
    // the connector's name.
    EXPECT_EQ(composer.headerText(true, "no such source", "gemini"), "Spawn linked Gemini CLI thread");
    EXPECT_EQ(composer.headerText(true, "gemini", "codex"), "Spawn linked Codex thread");
}

// A send is counted only through the sendRequested signal. That shows beginSend emits nothing
// while canSend is false.
TEST(ComposerModelTests, SendNeedsAPromptAndNoSendRunning) {
    ComposerModel composer;
    int sends = 0;
    QObject::connect(&composer, &ComposerModel::sendRequested, [&] { ++sends; });
    // A prompt of only whitespace counts as empty.
    composer.setState(withPrompt(" \n\t"));
    EXPECT_FALSE(composer.canSend());
    composer.beginSend();
    composer.setState(withPrompt("Continue", /*sending=*/true));
    EXPECT_FALSE(composer.canSend());
    composer.beginSend();
    EXPECT_EQ(sends, 0);
    // A refresh does not stop a send.
    composer.setState(withPrompt("Continue", false, /*refreshing=*/true));
    EXPECT_TRUE(composer.canSend());
    composer.beginSend();
    EXPECT_EQ(sends, 1);
}

TEST(ComposerModelTests, ActionsBecomeRequests) {
    ComposerModel composer;
    std::vector<std::string> requests;
    QObject::connect(&composer, &ComposerModel::selectedConnectorRequested, [&](ConnectorKind kind) {
        requests.push_back("connector " + std::string(rawValue(kind)));
    });
    QObject::connect(&composer, &ComposerModel::composerTextEdited,
                     [&](const QString& text) { requests.push_back("text " + text.toStdString()); });
    QObject::connect(&composer, &ComposerModel::seedPreflightTextEdited,
                     [&](const QString& text) { requests.push_back("preamble " + text.toStdString()); });
    QObject::connect(&composer, &ComposerModel::seedPreflightCancelRequested,
                     [&] { requests.push_back("cancel"); });
    QObject::connect(&composer, &ComposerModel::seedPreflightConfirmRequested,
                     [&] { requests.push_back("confirm"); });
    composer.updateSelectedConnector("copilot");
    // An unknown connector name emits no request: the expected list holds only the copilot one.
    composer.updateSelectedConnector("nonsense");
    composer.editComposerText("fix it");
    composer.editSeedPreflightText("You are continuing…");
    composer.cancelSeedPreflight();
    composer.confirmSeedPreflight();
    EXPECT_EQ(requests, (std::vector<std::string>{"connector copilot", "text fix it",
                                                  "preamble You are continuing…", "cancel", "confirm"}));
    const QVariantList connectors = composer.connectors();
    // Five connectors are listed, and the fourth one (index 3) is the Copilot CLI.
    ASSERT_EQ(connectors.size(), 5);
    EXPECT_EQ(connectors[3].toMap()["name"].toString(), "GitHub Copilot CLI");
}

class ComposerModelFollowsTheAppModel : public testing::AppModelFixture {};

TEST_F(ComposerModelFollowsTheAppModel, MirrorsTheComposerState) {
    auto appModel = makeModel();
    ComposerModel composer;
    composer.follow(appModel.get());
    EXPECT_FALSE(composer.repliesEnabled());
    appModel->settingsStore().update([](AppSettingsSnapshot& s) {
        s.enableConversationReplies = true;
        s.lastUsedConnector = ConnectorKind::opencode;
    });
    // The settings update reaches the following composer only after pending events run, so it is
    // read after settle().
    settle();
    EXPECT_TRUE(composer.repliesEnabled());
    EXPECT_EQ(composer.selectedConnectorKind(), "opencode");
    EXPECT_EQ(composer.selectedConnectorName(), "OpenCode");
    appModel->settingsStore().update([](AppSettingsSnapshot& s) { s.enableConversationReplies = false; });
    settle();
    EXPECT_FALSE(composer.repliesEnabled());
}

}  // namespace
}  // namespace tolva
