// Sending and hand-off over fake connectors: the two roads, the preflight sheet, the streamed
// output, and finding, linking and selecting the conversation the tool produced.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "AppUI/HandOff/ComposerModel.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

using testing::FakeConnector;

class HandOffFeatureTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        ConversationRecord claude = conversation("claude:source", 300);
        claude.sourceKind = SourceKind::claude;
        claude.sourceConversationID = "source";
        claude.isWritable = true;
        claude.title = "Fix login";
        db().conversations = {claude};
        db().messagesByConversation["claude:source"] = {
            message("claude:source", 0, "the login page breaks"),
            message("claude:source", 1, "found it", ConversationRole::assistant)};
        db().store();
        model->settingsStore().update([](AppSettingsSnapshot& s) {
            s.enableConversationReplies = true;
            s.lastUsedConnector = ConnectorKind::claude;
        });
        model->library().reloadFromDatabase();
        settle();
        ASSERT_EQ(model->library().selectedConversationID(), "claude:source");
    }
    testing::TestLibrary& db() { return *opener->database; }
    FakeConnector& connector(ConnectorKind kind) { return (*connectors)[kind]; }
    // A conversation that the tool wrote during the run.
    ConversationRecord produced(std::string id, SourceKind kind, std::string sourceID) {
        ConversationRecord c = conversation(std::move(id), wallClock->now() + 5);
        c.sourceKind = kind;
        c.sourceConversationID = std::move(sourceID);
        return c;
    }
    void send(const std::string& text) {
        model->handOff().setComposerText(QString::fromStdString(text));
        model->handOff().beginSend();
    }
    static ConnectorExecutionResult result(ConnectorKind kind, std::optional<std::string> threadHint) {
        return {kind, std::move(threadHint), "", {}};
    }
    // Codex, which will not name the conversation it writes, chosen for a hand-off; the library
    // holds a Codex conversation from before the run.
    void handOffToCodexWithoutThreadHintBesideAnOlderCodexConversation() {
        ConversationRecord older = conversation("codex:older", 200);
        older.sourceKind = SourceKind::codex;
        db().conversations.push_back(older);
        db().store();
        model->handOff().updateSelectedConnector(ConnectorKind::codex);
        connector(ConnectorKind::codex).events = {
            WriterEvent::completed(result(ConnectorKind::codex, std::nullopt))};
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(HandOffFeatureTests, ABlankComposerOrNoConversationDoesNothing) {
    model->handOff().setComposerText(" \n\t ");
    model->handOff().beginSend();
    settle();
    EXPECT_TRUE(connector(ConnectorKind::claude).runs.empty());
    EXPECT_EQ(model->status().writerStatus(), "");
    EXPECT_FALSE(model->status().writerError());
}

TEST_F(HandOffFeatureTests, WithRepliesOffEverySendIsRefused) {
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.enableConversationReplies = false; });
    settle();
    send("please continue");
    model->handOff().beginStandaloneSend();
    settle();
    EXPECT_EQ(model->status().writerError(), "Conversation replies are currently disabled.");
    EXPECT_EQ(model->status().writerStatus(), "");
    EXPECT_EQ(model->handOff().composerText(), "please continue");
    for (const auto& [kind, fake] : connectors->connectors) EXPECT_TRUE(fake->runs.empty());
}

// The displayed conversation is writable and the connector is its tool's: it continues in place,
// with no seed and no sheet; the tool reporting the source's own id links nothing and the source
// is selected again with a fresh detail.
TEST_F(HandOffFeatureTests, AWritableConversationContinuesInItsOwnTool) {
    connector(ConnectorKind::claude).events = {
        WriterEvent::started("Running Claude Code…"), WriterEvent::stdOut("done"),
        WriterEvent::completed(result(ConnectorKind::claude, "source"))};
    opener->sync->duringSync = [this] {
        db().messagesByConversation["claude:source"].push_back(message("claude:source", 2, "again"));
        db().store();
    };
    send("  please continue \n");
    EXPECT_TRUE(model->status().isSending());
    EXPECT_EQ(model->status().writerStatus(), "Sending…");
    settle();
    ASSERT_EQ(connector(ConnectorKind::claude).runs.size(), 1u);
    const auto& run = connector(ConnectorKind::claude).runs[0];
    EXPECT_EQ(run.how, "continue");
    EXPECT_EQ(run.prompt, "please continue");
    EXPECT_EQ(run.conversationID, "claude:source");
    EXPECT_FALSE(model->handOff().showSeedPreflight());
    EXPECT_EQ(model->status().writerStatus(), "Completed");
    EXPECT_EQ(model->status().writerOutput(), "done");
    EXPECT_EQ(model->handOff().composerText(), "");
    EXPECT_FALSE(model->status().isSending());
    EXPECT_TRUE(db().links().empty());
    EXPECT_EQ(model->library().selectedConversationID(), "claude:source");
    EXPECT_EQ(model->library().conversationDetail()->messages.size(), 3u);
}

// Another tool goes through the seed and the sheet, and runs only after the sheet's Send; the
// seed's prompt is the one of the moment Send was pressed, and the edited preamble is sent.
TEST_F(HandOffFeatureTests, AHandOffToAnotherToolGoesThroughTheSeedSheet) {
    model->handOff().updateSelectedConnector(ConnectorKind::codex);
    send(" hand this over ");
    settle();
    EXPECT_TRUE(connector(ConnectorKind::codex).runs.empty());
    ASSERT_TRUE(model->handOff().showSeedPreflight());
    ASSERT_TRUE(model->handOff().pendingSeed());
    EXPECT_EQ(model->handOff().pendingSeed()->userPrompt, "hand this over");
    EXPECT_EQ(model->handOff().pendingSeed()->connectorKind, ConnectorKind::codex);
    EXPECT_NE(model->handOff().seedPreflightText().find("Original title: Fix login"), std::string::npos);
    EXPECT_NE(model->handOff().seedPreflightText().find("the login page breaks"), std::string::npos);

    model->handOff().setComposerText("edited afterwards");
    model->handOff().setSeedPreflightText("");
    model->handOff().confirmSeedPreflight();
    EXPECT_FALSE(model->handOff().showSeedPreflight());
    settle();
    ASSERT_EQ(connector(ConnectorKind::codex).runs.size(), 1u);
    const auto& run = connector(ConnectorKind::codex).runs[0];
    EXPECT_EQ(run.how, "start");
    ASSERT_TRUE(run.seed);
    EXPECT_EQ(run.seed->composedPrompt(), "hand this over");
    EXPECT_FALSE(model->handOff().pendingSeed());
}

// The composer's requests are the model's actions: the prompt, the connector, Send, and the
// preflight sheet's text, Cancel and Send.
TEST_F(HandOffFeatureTests, TheComposersRequestsAreTheModelsActions) {
    ComposerModel composer;
    composer.follow(model.get());
    composer.editComposerText(" hand this over ");
    EXPECT_EQ(model->handOff().composerText(), " hand this over ");
    composer.updateSelectedConnector("codex");
    EXPECT_EQ(model->handOff().selectedConnectorKind(), ConnectorKind::codex);
    composer.beginSend();
    settle();
    ASSERT_TRUE(model->handOff().showSeedPreflight());
    EXPECT_TRUE(composer.showSeedPreflight());
    composer.cancelSeedPreflight();
    EXPECT_FALSE(model->handOff().showSeedPreflight());

    composer.beginSend();
    settle();
    ASSERT_TRUE(model->handOff().showSeedPreflight());
    composer.editSeedPreflightText("Seed written by hand");
    EXPECT_EQ(model->handOff().seedPreflightText(), "Seed written by hand");
    composer.confirmSeedPreflight();
    settle();
    ASSERT_EQ(connector(ConnectorKind::codex).runs.size(), 1u);
    EXPECT_EQ(connector(ConnectorKind::codex).runs[0].seed->composedPrompt(),
              "Seed written by hand\n\nhand this over");

    // A composer that stopped following asks nothing more of the model.
    composer.follow(nullptr);
    composer.editComposerText("not sent");
    EXPECT_NE(model->handOff().composerText(), "not sent");
}

TEST_F(HandOffFeatureTests, ASeedForAConversationNoLongerShownIsDropped) {
    db().conversations.push_back(conversation("other", 100));
    db().store();
    model->handOff().updateSelectedConnector(ConnectorKind::codex);
    send("hand over");
    model->library().selectConversation(std::string("other"));
    settle();
    EXPECT_FALSE(model->handOff().showSeedPreflight());
    EXPECT_FALSE(model->handOff().pendingSeed());

    model->library().selectConversation(std::string("claude:source"));
    settle();
    model->handOff().updateSelectedConnector(ConnectorKind::codex);  // selecting it chose its own tool
    send("hand over");
    settle();
    ASSERT_TRUE(model->handOff().showSeedPreflight());
    model->handOff().cancelSeedPreflight();
    EXPECT_FALSE(model->handOff().showSeedPreflight());
    EXPECT_FALSE(model->handOff().pendingSeed());
    settle();
    EXPECT_TRUE(connector(ConnectorKind::codex).runs.empty());
}

TEST_F(HandOffFeatureTests, OutputLinesAccumulateWithStandardErrorMarked) {
    connector(ConnectorKind::claude).events = {WriterEvent::stdErr("warming up"),
                                               WriterEvent::stdOut("answer"), WriterEvent::stdErr("done")};
    const int reads = db().reads();
    send("go");
    settle();
    EXPECT_EQ(model->status().writerOutput(), "[stderr] warming up\nanswer\n[stderr] done");
    EXPECT_EQ(model->status().writerStatus(), "Sending…");  // no started or completed event: no lookup either
    // The refresh's sync found the library as it was: its lists are not read again, only the
    // cursor of the one installation for the watcher (never set up before); no lookup either.
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);
    EXPECT_EQ(db().reads(), reads + 1);
}

// A long output is published at most once per turn of the event loop, not once per line.
TEST_F(HandOffFeatureTests, LiveOutputIsPublishedOncePerTurn) {
    std::vector<WriterEvent> lines;
    for (int i = 0; i < 500; ++i) lines.push_back(WriterEvent::stdOut("line " + std::to_string(i)));
    connector(ConnectorKind::claude).events = lines;
    send("go");
    testing::SignalCounter published(&model->status(), &WindowStatus::writerStateChanged);
    tasks->runNext();  // reads the 500 lines and the stream's end
    QCoreApplication::processEvents();
    // The output once, and the refresh that follows the run clearing the error line.
    EXPECT_LE(published.count(), 3);
    EXPECT_EQ(model->status().writerOutput().substr(0, 13), "line 0\nline 1");
    EXPECT_NE(model->status().writerOutput().find("\nline 499"), std::string::npos);
}

// The tool names the conversation it wrote (the thread hint): it is linked from the source with
// the connector that was launched, and selected.
TEST_F(HandOffFeatureTests, AHandOffLinksAndSelectsTheConversationTheToolWrote) {
    model->handOff().updateSelectedConnector(ConnectorKind::codex);
    connector(ConnectorKind::codex).events = {
        WriterEvent::completed(result(ConnectorKind::codex, "thread-7"))};
    opener->sync->duringSync = [this] {
        db().conversations.push_back(produced("codex:thread-7", SourceKind::codex, "thread-7"));
        db().store();
    };
    send("hand over");
    settle();
    model->handOff().confirmSeedPreflight();
    settle();
    const std::vector<ConversationLink> links = db().links();
    ASSERT_EQ(links.size(), 1u);
    const ConversationLink& link = links[0];
    EXPECT_EQ(link.sourceConversationID, "claude:source");
    EXPECT_EQ(link.linkedConversationID, "codex:thread-7");
    EXPECT_EQ(link.connectorKind, ConnectorKind::codex);
    EXPECT_EQ(link.kind, ConversationLinkKind::linkedSpawn);
    EXPECT_EQ(link.createdAt, wallClock->now());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QString::fromStdString(link.id))
                    .hasMatch())
        << link.id;
    EXPECT_EQ(model->library().selectedConversationID(), "codex:thread-7");
    EXPECT_EQ(model->library().conversationDetail()->conversation.stableID, "codex:thread-7");
    EXPECT_EQ(model->handOff().composerText(), "");
    EXPECT_FALSE(model->status().isSending());
}

// The connector changed while the tool ran (another conversation selected, or another choice):
// the lookup and the link still use the tool that was launched.
TEST_F(HandOffFeatureTests, TheLookupUsesTheConnectorThatWasLaunched) {
    model->handOff().updateSelectedConnector(ConnectorKind::codex);
    connector(ConnectorKind::codex).events = {
        WriterEvent::completed(result(ConnectorKind::codex, "thread-8"))};
    db().conversations.push_back(produced("gemini:thread-8", SourceKind::gemini, "thread-8"));
    db().store();
    opener->sync->duringSync = [this] {
        db().conversations.push_back(produced("codex:thread-8", SourceKind::codex, "thread-8"));
        db().store();
    };
    send("hand over");
    settle();
    model->handOff().confirmSeedPreflight();
    model->handOff().updateSelectedConnector(ConnectorKind::gemini);  // before the run's stream is read
    settle();
    const std::vector<ConversationLink> links = db().links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].linkedConversationID, "codex:thread-8");
    EXPECT_EQ(links[0].connectorKind, ConnectorKind::codex);
}

// Without a thread hint the tool's newest conversation is taken, hidden or not, but only when it
// was updated after the run began: an older one of that tool is not linked, and the lookup waits
// for a refresh that began after the run ended, even when one was running already.
TEST_F(HandOffFeatureTests, TheNewestConversationCountsOnlyWhenTheRunCanHaveWrittenIt) {
    handOffToCodexWithoutThreadHintBesideAnOlderCodexConversation();
    bool toolEnded = false;
    opener->sync->duringSync = [&] {
        if (!toolEnded) return;
        ConversationRecord newer = produced("codex:newer", SourceKind::codex, "newer");
        newer.isHidden = true;
        db().conversations.push_back(newer);
        db().store();
    };
    send("hand over");
    settle();
    model->library().refreshAll();  // a refresh under way when the tool ends
    model->handOff().confirmSeedPreflight();
    ASSERT_EQ(tasks->pendingCount(), 2u);
    tasks->runNext();  // the refresh's sync, which cannot see the new conversation yet
    tasks->runNext();  // the tool's stream
    toolEnded = true;
    settle();
    const std::vector<ConversationLink> links = db().links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].linkedConversationID, "codex:newer");
    EXPECT_EQ(model->library().selectedConversationID(), "codex:newer");
}

TEST_F(HandOffFeatureTests, AnOlderConversationOfTheToolIsNotTakenForTheNewOne) {
    handOffToCodexWithoutThreadHintBesideAnOlderCodexConversation();
    send("hand over");
    settle();
    model->handOff().confirmSeedPreflight();
    settle();
    EXPECT_TRUE(db().links().empty());
    EXPECT_EQ(model->library().selectedConversationID(), "claude:source");  // the source, found again
}

TEST_F(HandOffFeatureTests, AToolThatFailsLeavesThePromptAndRefreshesNothing) {
    connector(ConnectorKind::claude).events = {WriterEvent::started("Running Claude Code…"),
                                               WriterEvent::stdOut("partial")};
    connector(ConnectorKind::claude).error = "Connector exited with code 2. partial";
    send("please continue");
    settle();
    EXPECT_EQ(model->status().writerStatus(), "Failed");
    EXPECT_EQ(model->status().writerError(), "Connector exited with code 2. partial");
    EXPECT_EQ(model->status().writerOutput(), "partial");
    EXPECT_EQ(model->handOff().composerText(), "please continue");
    EXPECT_FALSE(model->status().isSending());
    EXPECT_TRUE(opener->sync->syncedSettings.empty());
}

TEST_F(HandOffFeatureTests, ALibraryFailureAfterTheRunIsTheSendsFailure) {
    connector(ConnectorKind::claude).events = {
        WriterEvent::completed(result(ConnectorKind::claude, "source"))};
    db().failRead(1);  // the lookup, after the watcher's cursor read (the sync changed nothing)
    send("please continue");
    settle();
    EXPECT_EQ(model->status().writerStatus(), "Failed");
    EXPECT_EQ(model->status().writerError(), "read failed");
    EXPECT_EQ(model->handOff().composerText(), "");  // the run itself went through
    EXPECT_FALSE(model->status().isSending());
}

// Each conversation has its own composer: the draft typed under one, and the status and failure of
// its last send, stay with it while others are shown, and a refresh (which clears the window's
// error) leaves the failure's reason in its composer.
TEST_F(HandOffFeatureTests, ADraftAndItsFailureBelongToTheirConversation) {
    ConversationRecord other = conversation("claude:other", 200);
    other.sourceKind = SourceKind::claude;
    other.isWritable = true;
    db().conversations.push_back(other);
    db().store();
    model->library().reloadFromDatabase();
    settle();
    ComposerModel composer;
    composer.follow(model.get());
    const auto show = [&](const char* id) {
        model->library().selectConversation(std::optional<std::string>(id));
        settle();
        ASSERT_EQ(model->library().conversationDetail()->conversation.stableID, id);
    };

    connector(ConnectorKind::claude).error = "Connector exited with code 2. quota";
    send("please continue");
    settle();
    EXPECT_EQ(composer.writerStatus(), "Failed");
    EXPECT_EQ(composer.writerError(), "Connector exited with code 2. quota");

    show("claude:other");
    EXPECT_EQ(composer.composerText(), "");
    EXPECT_EQ(composer.writerStatus(), "");
    EXPECT_EQ(composer.writerError(), "");
    model->handOff().setComposerText("a note for the other one");

    model->library().refreshAll();
    settle();
    EXPECT_FALSE(model->status().writerError());  // the window's error is cleared by the refresh
    show("claude:source");
    EXPECT_EQ(composer.composerText(), "please continue");
    EXPECT_EQ(composer.writerStatus(), "Failed");
    EXPECT_EQ(composer.writerError(), "Connector exited with code 2. quota");
    show("claude:other");
    EXPECT_EQ(composer.composerText(), "a note for the other one");
    EXPECT_EQ(composer.writerError(), "");

    // A send that goes through empties its own composer only.
    connector(ConnectorKind::claude).error.clear();
    connector(ConnectorKind::claude).events = {
        WriterEvent::completed(result(ConnectorKind::claude, "source"))};
    show("claude:source");
    model->handOff().beginSend();
    settle();
    ASSERT_EQ(connector(ConnectorKind::claude).runs.size(), 2u);
    EXPECT_EQ(composer.composerText(), "");
    EXPECT_EQ(composer.writerStatus(), "Completed");
    EXPECT_EQ(composer.writerError(), "");
    show("claude:other");
    EXPECT_EQ(composer.composerText(), "a note for the other one");
}

TEST_F(HandOffFeatureTests, AStandaloneSendStartsANewConversationAndSelectsIt) {
    model->handOff().updateSelectedConnector(ConnectorKind::gemini);
    model->library().setStandaloneConversationDraft({"New", "", "", std::nullopt});
    connector(ConnectorKind::gemini).events = {WriterEvent::completed(result(ConnectorKind::gemini, "g-1"))};
    opener->sync->duringSync = [this] {
        db().conversations.push_back(produced("gemini:g-1", SourceKind::gemini, "g-1"));
        db().store();
    };
    model->handOff().setComposerText(" start fresh ");
    model->handOff().beginStandaloneSend();
    settle();
    ASSERT_EQ(connector(ConnectorKind::gemini).runs.size(), 1u);
    EXPECT_EQ(connector(ConnectorKind::gemini).runs[0].how, "start");
    EXPECT_EQ(connector(ConnectorKind::gemini).runs[0].prompt, "start fresh");
    EXPECT_FALSE(connector(ConnectorKind::gemini).runs[0].seed);
    EXPECT_FALSE(model->library().standaloneConversationDraft());
    EXPECT_EQ(model->library().selectedConversationID(), "gemini:g-1");
    EXPECT_TRUE(db().links().empty());

    connector(ConnectorKind::gemini).events = {
        WriterEvent::completed(result(ConnectorKind::gemini, std::nullopt))};
    opener->sync->duringSync = nullptr;
    model->handOff().setComposerText("another");
    db().conversations.back().updatedAt = 1;  // nothing this run can have written
    db().store();
    model->handOff().beginStandaloneSend();
    settle();
    EXPECT_FALSE(model->library().selectedConversationID());
    EXPECT_FALSE(model->library().conversationDetail());
}

}  // namespace
}  // namespace tolva
