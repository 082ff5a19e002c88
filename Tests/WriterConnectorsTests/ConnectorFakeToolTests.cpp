// The connectors running real processes: fake tools written as shell scripts and named by the
// settings' executable paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport/FakeTool.h"
#include "WriterConnectors/ConnectorRegistry.h"
#include "WriterConnectorsTests/FakeRunner.h"

namespace tolva {
namespace {

using testing::TemporaryDirectory;

// Returns a reference to the settings field that holds the executable path for the given kind, so
// writeTools can assign each connector's script path through one switch. The last return is
// reached only for a value outside the listed cases.
std::string& executableSetting(AppSettingsSnapshot& settings, ConnectorKind kind) {
    switch (kind) {
        case ConnectorKind::codex:
            return settings.codexBinaryPath;
        case ConnectorKind::claude:
            return settings.claudeBinaryPath;
        case ConnectorKind::gemini:
            return settings.geminiBinaryPath;
        case ConnectorKind::copilot:
            return settings.copilotBinaryPath;
        case ConnectorKind::opencode:
            return settings.opencodeBinaryPath;
    }
    return settings.codexBinaryPath;
}

// Builds a record whose stableID is "codex:" plus the source id. For example, conversation("019a",
// p) gives stableID "codex:019a", sourceConversationID "019a" and projectPath p. The connectors
// read the source id and the project path from it.
ConversationRecord conversation(std::string sourceID, std::optional<std::string> projectPath) {
    ConversationRecord c;
    c.stableID = "codex:" + sourceID;
    c.sourceConversationID = std::move(sourceID);
    c.title = "Earlier work";
    c.projectPath = std::move(projectPath);
    return c;
}

class ConnectorFakeToolTests : public ::testing::Test {
protected:
    // Every connector's executable setting names a script in a folder whose name has a space.
    void writeTools(std::string_view body) {
        // Writes one script per kind, named by the kind's raw value and all holding the same body.
        // The path that writeFakeTool returns then replaces that kind's executable setting.
        for (ConnectorKind kind : allCases<ConnectorKind>()) {
            executableSetting(settings, kind) =
                testing::writeFakeTool(folder, "my tools/" + std::string(rawValue(kind)), body);
        }
    }

    // Holds the fake scripts, the invocation record and the project folders for one test.
    TemporaryDirectory folder;
    AppSettingsSnapshot settings;
    // The standard registry, so every run here starts a real process.
    const ConnectorRegistry registry = ConnectorRegistry::standard();
};

// The script records how it was called and prints a JSON line with thread_id and message. It then
// prints a line on standard error and ends with a chunk whose first line ends in "\r\n" and whose
// last line has no newline at all.
TEST_F(ConnectorFakeToolTests, ToolsReceiveTheirArgumentsAndWorkingFolderAndTheirOutputComesBack) {
    const auto record = folder.path() / "invocation";
    writeTools(testing::recordInvocation(record) +
               "\necho '{\"thread_id\":\"thread-9\",\"message\":\"started\"}'"
               "\necho 'warming up' >&2"
               "\nprintf '{\"text\":\"done\"}\\r\\nplain tail'");
    const std::string project = (folder.path() / "project dir").string();
    std::filesystem::create_directories(project);
    // The newline, the quotes and "$HOME" must reach the tool exactly as written. The expectations
    // below compare the recorded arguments byte for byte.
    const std::string prompt = "multi\nline \"quoted\" $HOME";

    for (ConnectorKind kind : allCases<ConnectorKind>()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        const WritableConversationConnector& connector = registry.connector(kind);
        const ComposerSeed seed{conversation("019a", project), kind, "Context", prompt};

        // The seed is present, so the typed "unused" is not sent. The seed's context and prompt
        // are joined by a blank line into the text the tool receives.
        testing::RunOutcome started = testing::readRun(connector.startConversation("unused", seed, settings));
        ASSERT_FALSE(started.error) << started.errorDescription();
        std::vector<std::string> invocation = testing::readInvocation(record);
        ASSERT_FALSE(invocation.empty());
        // The test expects the record's first entry to be the folder the tool ran in, here the
        // seed conversation's project.
        EXPECT_EQ(invocation.front(), project);
        const std::string sent = "Context\n\n" + prompt;
        // The prompt comes either as an argument of its own or joined to "--prompt=", because the
        // tools take it in different ways.
        EXPECT_THAT(invocation, ::testing::Contains(::testing::AnyOf(sent, "--prompt=" + sent)));

        const ConnectorExecutionResult result = started.result();
        EXPECT_EQ(result.connectorKind, kind);
        EXPECT_EQ(result.threadHint, "thread-9");
        // "started" comes from the message key of the first JSON line. "done" comes from the text
        // key, with the "\r" dropped. "plain tail" is a last line with no newline, and it is still
        // read. The three are joined by "\n".
        EXPECT_EQ(result.finalText, "started\ndone\nplain tail");
        EXPECT_THAT(result.rawEvents, ::testing::Contains("warming up"));

        // The record is read again after the continue run. It must name the same project and carry
        // the conversation's source id "019a".
        testing::RunOutcome continued =
            testing::readRun(connector.continueConversation(conversation("019a", project), prompt, settings));
        ASSERT_FALSE(continued.error) << continued.errorDescription();
        invocation = testing::readInvocation(record);
        EXPECT_EQ(invocation.front(), project);
        EXPECT_THAT(invocation, ::testing::Contains(::testing::AnyOf(prompt, "--prompt=" + prompt)));
        EXPECT_THAT(invocation, ::testing::Contains(::testing::HasSubstr("019a")));
    }
}

// When the tool fails, its standard output and error lines are joined in arrival order after the
// exit-code prefix. Each line still appears as an event, and no completed event follows.
TEST_F(ConnectorFakeToolTests, FailingToolEndsWithItsExitCodeAndOutput) {
    writeTools("echo 'resuming'\necho 'no such thread' >&2\nexit 2");
    testing::RunOutcome outcome =
        testing::readRun(registry.connector(ConnectorKind::opencode)
                             .continueConversation(conversation("t1", folder.string()), "p", settings));
    EXPECT_EQ(outcome.errorDescription(), "Connector exited with code 2. resuming\nno such thread");
    EXPECT_EQ(outcome.events, (std::vector<WriterEvent>{WriterEvent::started("Running OpenCode…"),
                                                        WriterEvent::stdOut("resuming"),
                                                        WriterEvent::stdErr("no such thread")}));
}

// "~/claude" must be tried as written, with no home-folder expansion. The test expects a failure
// reported as exit code 127 whose output names the literal path.
TEST_F(ConnectorFakeToolTests, ExecutableSettingIsTakenLiterallyWithoutExpandingTheHomeFolder) {
    settings.claudeBinaryPath = "~/claude";
    const ComposerSeed seed{conversation("c", folder.string()), ConnectorKind::claude, "", "hi"};
    testing::RunOutcome outcome =
        testing::readRun(registry.connector(ConnectorKind::claude).startConversation("hi", seed, settings));
    EXPECT_THAT(outcome.errorDescription(), ::testing::StartsWith("Connector exited with code 127. "));
    EXPECT_THAT(outcome.errorDescription(), ::testing::HasSubstr("~/claude"));
}

// A missing working folder fails before the tool runs. Only the started event appears, and the
// error names the missing path instead of an exit code.
TEST_F(ConnectorFakeToolTests, MissingWorkingFolderIsALaunchError) {
    writeTools("echo never");
    const std::string missing = (folder.path() / "gone").string();
    testing::RunOutcome outcome =
        testing::readRun(registry.connector(ConnectorKind::gemini)
                             .continueConversation(conversation("t", missing), "p", settings));
    EXPECT_EQ(outcome.events, std::vector<WriterEvent>{WriterEvent::started("Running Gemini…")});
    EXPECT_THAT(outcome.errorDescription(), ::testing::HasSubstr(missing));
}

}  // namespace
}  // namespace tolva
