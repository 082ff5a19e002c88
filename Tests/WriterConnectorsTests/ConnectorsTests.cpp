/*
 * Checks the command lines that each CommandLineConnector builds. All five connectors of a
 * registry share one FakeRunner, which records each call instead of starting a process. kTools
 * gives each kind's status text, its executable, and its expected start and resume arguments as
 * functions of the text and the conversation id. The tests compare the runner's recorded calls
 * against those. Other tests pin the refusals: identifiers or prompts a tool would read as
 * options, NUL characters, empty identifiers and Codex's lone "-". None of these refusals reaches
 * the runner. The last test checks that the standard registry gives each connector a real process
 * runner of its own.
 */
#include <gtest/gtest.h>

#include "WriterConnectors/ConnectorRegistry.h"
#include "WriterConnectors/ConnectorSupport.h"
#include "WriterConnectorsTests/FakeRunner.h"

namespace tolva {
namespace {

using testing::FakeRunner;
using Arguments = std::vector<std::string>;

// The command lines of each tool; S is the text sent, I the conversation's own id, P the prompt
// (none of which starts with "-" here).
struct ToolLines {
    ConnectorKind kind;
    // The text of the first event, the started event.
    const char* status;
    // Matches the path that settingsWithDistinctExecutables gives this kind.
    std::string executable;
    // The arguments of a start, given the text that is sent.
    Arguments (*start)(const std::string& S);
    // The arguments of a continue, given the conversation's source id and the prompt.
    Arguments (*resume)(const std::string& I, const std::string& P);
};

// Codex and Claude put "--" before the text. Gemini joins it to "--prompt=", Copilot passes it
// after "--prompt", and OpenCode passes it bare. These forms hold for texts that do not start with
// "-".
const ToolLines kTools[] = {
    {ConnectorKind::codex, "Running Codex…", "/tools/codex-bin",
     [](const std::string& S) -> Arguments {
         return {"exec", "--json", "--skip-git-repo-check", "--", S};
     },
     [](const std::string& I, const std::string& P) -> Arguments {
         return {"exec", "resume", I, "--json", "--skip-git-repo-check", "--", P};
     }},
    {ConnectorKind::claude, "Running Claude…", "/tools/claude-bin",
     [](const std::string& S) -> Arguments {
         return {"-p", "--output-format", "stream-json", "--", S};
     },
     [](const std::string& I, const std::string& P) -> Arguments {
         return {"-p", "--output-format", "stream-json", "-r", I, "--", P};
     }},
    {ConnectorKind::gemini, "Running Gemini…", "/tools/gemini-bin",
     [](const std::string& S) -> Arguments {
         return {"--output-format", "stream-json", "--prompt=" + S};
     },
     [](const std::string& I, const std::string& P) -> Arguments {
         return {"--resume", I, "--output-format", "stream-json", "--prompt=" + P};
     }},
    {ConnectorKind::copilot, "Running GitHub Copilot CLI…", "/tools/copilot-bin",
     [](const std::string& S) -> Arguments {
         return {"--output-format", "json", "--prompt", S};
     },
     [](const std::string& I, const std::string& P) -> Arguments {
         return {"--resume=" + I, "--output-format", "json", "--prompt", P};
     }},
    {ConnectorKind::opencode, "Running OpenCode…", "/tools/opencode-bin",
     [](const std::string& S) -> Arguments {
         return {"run", "--format", "json", S};
     },
     [](const std::string& I, const std::string& P) -> Arguments {
         return {"run", "--session", I, "--format", "json", P};
     }},
};

// Each path is distinct, so a recorded call shows which setting the connector read.
AppSettingsSnapshot settingsWithDistinctExecutables() {
    AppSettingsSnapshot settings;
    settings.codexBinaryPath = "/tools/codex-bin";
    settings.claudeBinaryPath = "/tools/claude-bin";
    settings.geminiBinaryPath = "/tools/gemini-bin";
    settings.copilotBinaryPath = "/tools/copilot-bin";
    settings.opencodeBinaryPath = "/tools/opencode-bin";
    return settings;
}

// A registry whose connectors share one recording runner.
ConnectorRegistry registryWith(const std::shared_ptr<FakeRunner>& runner) {
    // Every call, from whichever connector, lands in one list. Each test builds a fresh runner so
    // that the list holds only its own calls.
    return ConnectorRegistry(CodexConnector(runner), ClaudeConnector(runner), GeminiConnector(runner),
                             CopilotConnector(runner), OpenCodeConnector(runner));
}

// The record's source kind is claude, yet it is used with every connector. This shows that the
// connector called picks the tool, not the conversation's source.
ConversationRecord claudeConversation(std::string sourceID, std::optional<std::string> projectPath) {
    ConversationRecord c;
    c.stableID = "claude:" + sourceID;
    c.sourceKind = SourceKind::claude;
    c.sourceConversationID = std::move(sourceID);
    c.title = "Earlier work";
    c.projectPath = std::move(projectPath);
    return c;
}

// The seed names Codex but is used with every connector. Its context and prompt are trimmed and
// joined by a blank line, so "  Context line.\n\n" and "  do it  " become "Context line.\n\ndo
// it".
TEST(ConnectorsTests, StartRunsTheTypedPromptUntouchedOrTheSeedsComposedPromptInItsProject) {
    const AppSettingsSnapshot settings = settingsWithDistinctExecutables();
    const ComposerSeed seed{claudeConversation("abc", "/work/app"), ConnectorKind::codex,
                            "  Context line.\n\n", "  do it  "};
    const ComposerSeed seedWithoutProject{claudeConversation("abc", std::nullopt), ConnectorKind::codex,
                                          "Context", "go"};
    for (const ToolLines& tool : kTools) {
        SCOPED_TRACE(std::string(rawValue(tool.kind)));
        auto runner = std::make_shared<FakeRunner>();
        const ConnectorRegistry registry = registryWith(runner);
        const WritableConversationConnector& connector = registry.connector(tool.kind);
        EXPECT_EQ(connector.kind(), tool.kind);

        // With no seed, the typed prompt is sent untrimmed and without a working folder.
        testing::RunOutcome outcome =
            testing::readRun(connector.startConversation("  typed\n \"prompt\" ", {}, settings));
        ASSERT_FALSE(outcome.error) << outcome.errorDescription();
        EXPECT_EQ(outcome.events.front(), WriterEvent::started(tool.status));
        EXPECT_EQ(outcome.result().connectorKind, tool.kind);

        testing::readRun(connector.startConversation("ignored", seed, settings));
        testing::readRun(connector.startConversation("ignored", seedWithoutProject, settings));
        // A seed's project becomes the working folder, and a seed without a project runs with
        // none.
        EXPECT_EQ(runner->calls(), (std::vector<FakeRunner::Call>{
                                       {tool.executable, tool.start("  typed\n \"prompt\" "), std::nullopt},
                                       {tool.executable, tool.start("Context line.\n\ndo it"), "/work/app"},
                                       {tool.executable, tool.start("Context\n\ngo"), std::nullopt},
                                   }));
    }
}

// The prompt " next step " is passed untrimmed, unlike a seed's prompt. The conversation's source
// id and project are passed as well.
TEST(ConnectorsTests, ContinuePassesTheConversationsOwnIdentifierAndRunsInItsProject) {
    const AppSettingsSnapshot settings = settingsWithDistinctExecutables();
    for (const ToolLines& tool : kTools) {
        SCOPED_TRACE(std::string(rawValue(tool.kind)));
        auto runner = std::make_shared<FakeRunner>();
        const ConnectorRegistry registry = registryWith(runner);
        const WritableConversationConnector& connector = registry.connector(tool.kind);

        testing::RunOutcome outcome = testing::readRun(connector.continueConversation(
            claudeConversation("019a-thread", "/work/app"), " next step ", settings));
        ASSERT_FALSE(outcome.error) << outcome.errorDescription();
        EXPECT_EQ(outcome.events.front(), WriterEvent::started(tool.status));
        testing::readRun(
            connector.continueConversation(claudeConversation("t2", std::nullopt), "p", settings));
        EXPECT_EQ(runner->calls(),
                  (std::vector<FakeRunner::Call>{
                      {tool.executable, tool.resume("019a-thread", " next step "), "/work/app"},
                      {tool.executable, tool.resume("t2", "p"), std::nullopt},
                  }));
    }
}

// An identifier that starts with "-" is refused, and so is an empty or whitespace-only one. The
// refusal names the tool, emits no events and never calls the runner.
TEST(ConnectorsTests, ContinueRefusesAnIdentifierTheToolWouldReadAsAnOption) {
    const AppSettingsSnapshot settings;
    struct Case {
        const char* id;
        const char* reason;
    };
    const Case cases[] = {
        {"--dangerously-skip-permissions",
         "its identifier \"--dangerously-skip-permissions\" starts with \"-\", so <tool> would read it as an "
         "option."},
        {"-x", "its identifier \"-x\" starts with \"-\", so <tool> would read it as an option."},
        {"", "it has no conversation identifier."},
        {" \n", "it has no conversation identifier."},
    };
    for (const ToolLines& tool : kTools) {
        auto runner = std::make_shared<FakeRunner>();
        const ConnectorRegistry registry = registryWith(runner);
        const std::string name(displayName(tool.kind));
        for (const Case& c : cases) {
            testing::RunOutcome outcome = testing::readRun(registry.connector(tool.kind).continueConversation(
                claudeConversation(c.id, "/work"), "prompt", settings));
            std::string reason = c.reason;
            // Replaces the six-character placeholder "<tool>" with the tool's display name.
            if (auto at = reason.find("<tool>"); at != std::string::npos) reason.replace(at, 6, name);
            EXPECT_EQ(outcome.errorDescription(),
                      "Can't continue this conversation in " + name + ": " + reason);
            EXPECT_TRUE(outcome.events.empty());
        }
        EXPECT_TRUE(runner->calls().empty()) << "nothing was started for " << name;
    }
}

// A prompt such as "--dangerously-skip-permissions" must reach the tool as text: after "--" where
// the tool ends its options so, joined to its option where the tool takes such a value whole, or
// refused where neither is sure.
TEST(ConnectorsTests, APromptThatStartsWithADashIsNeverWhereTheToolReadsOptions) {
    const AppSettingsSnapshot settings = settingsWithDistinctExecutables();
    const std::string S = "--dangerously-skip-permissions";
    const std::string P = "-rf everything";
    struct Case {
        ConnectorKind kind;
        Arguments start;
        Arguments resume;
    };
    // Copilot is not listed because it refuses such prompts, as checked below. OpenCode adds "--"
    // only here, for text that starts with "-". The non-dash lines in kTools have no "--".
    const Case cases[] = {
        {ConnectorKind::codex,
         {"exec", "--json", "--skip-git-repo-check", "--", S},
         {"exec", "resume", "t1", "--json", "--skip-git-repo-check", "--", P}},
        {ConnectorKind::claude,
         {"-p", "--output-format", "stream-json", "--", S},
         {"-p", "--output-format", "stream-json", "-r", "t1", "--", P}},
        {ConnectorKind::gemini,
         {"--output-format", "stream-json", "--prompt=" + S},
         {"--resume", "t1", "--output-format", "stream-json", "--prompt=" + P}},
        {ConnectorKind::opencode,
         {"run", "--format", "json", "--", S},
         {"run", "--session", "t1", "--format", "json", "--", P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        auto runner = std::make_shared<FakeRunner>();
        const ConnectorRegistry registry = registryWith(runner);
        const WritableConversationConnector& connector = registry.connector(c.kind);
        EXPECT_FALSE(testing::readRun(connector.startConversation(S, {}, settings)).error);
        EXPECT_FALSE(
            testing::readRun(connector.continueConversation(claudeConversation("t1", {}), P, settings))
                .error);
        ASSERT_EQ(runner->calls().size(), 2u);
        EXPECT_EQ(runner->calls()[0].arguments, c.start);
        EXPECT_EQ(runner->calls()[1].arguments, c.resume);
    }

    // Copilot gives the same refusal for a start and for a continue, and neither one reaches the
    // runner.
    auto runner = std::make_shared<FakeRunner>();
    const ConnectorRegistry registry = registryWith(runner);
    const WritableConversationConnector& copilot = registry.connector(ConnectorKind::copilot);
    const std::string refusal =
        "Can't send this prompt to GitHub Copilot CLI: it starts with \"-\", which GitHub Copilot CLI could "
        "read as an option; begin it with another character.";
    EXPECT_EQ(testing::readRun(copilot.startConversation(S, {}, settings)).errorDescription(), refusal);
    EXPECT_EQ(testing::readRun(copilot.continueConversation(claudeConversation("t1", {}), P, settings))
                  .errorDescription(),
              refusal);
    EXPECT_TRUE(runner->calls().empty());
}

TEST(ConnectorsTests, RefusesWhatTheToolCouldNotReceiveWhole) {
    using namespace std::string_literals;
    const AppSettingsSnapshot settings;
    // The std::string literal keeps the NUL and what follows it inside the string's length.
    const std::string withNul = "summarise\0 --yolo"s;
    const ComposerSeed seedWithNul{claudeConversation("abc", "/work"), ConnectorKind::codex, "Context\0"s,
                                   "go"};
    for (const ToolLines& tool : kTools) {
        SCOPED_TRACE(std::string(rawValue(tool.kind)));
        auto runner = std::make_shared<FakeRunner>();
        const ConnectorRegistry registry = registryWith(runner);
        const WritableConversationConnector& connector = registry.connector(tool.kind);
        const std::string name(displayName(tool.kind));
        const std::string nulPrompt =
            "Can't send this prompt to " + name + ": it holds a NUL character, which would cut it short.";
        EXPECT_EQ(testing::readRun(connector.startConversation(withNul, {}, settings)).errorDescription(),
                  nulPrompt);
        EXPECT_EQ(
            testing::readRun(connector.startConversation("go", seedWithNul, settings)).errorDescription(),
            nulPrompt);
        EXPECT_EQ(
            testing::readRun(connector.continueConversation(claudeConversation("t1", {}), withNul, settings))
                .errorDescription(),
            nulPrompt);
        // A NUL in the identifier gives an identifier-specific message, even though the text after
        // the NUL starts with "-".
        EXPECT_EQ(testing::readRun(
                      connector.continueConversation(claudeConversation("t1\0-x"s, {}), "go", settings))
                      .errorDescription(),
                  "Can't continue this conversation in " + name +
                      ": its identifier holds a NUL character, which would cut it short.");
        // NUL refusals cover a typed prompt, a seed's context and a continue prompt, and none of
        // them starts the tool.
        EXPECT_TRUE(runner->calls().empty());
    }

    // "-" alone is Codex's word for reading the instructions from standard input, "--" or not.
    auto runner = std::make_shared<FakeRunner>();
    const ConnectorRegistry registry = registryWith(runner);
    const WritableConversationConnector& codex = registry.connector(ConnectorKind::codex);
    EXPECT_EQ(
        testing::readRun(codex.startConversation("-", {}, settings)).errorDescription(),
        "Can't send this prompt to Codex: it is only \"-\", which makes Codex wait for its instructions on "
        "standard input.");
    EXPECT_TRUE(runner->calls().empty());
    // Only the exact text "-" is refused. "- " goes through, after "--".
    EXPECT_FALSE(testing::readRun(codex.startConversation("- ", {}, settings)).error);
}

TEST(ConnectorsTests, RegistryHandsOutEachKindAndTheStandardOneRunsProcesses) {
    const ConnectorRegistry registry = ConnectorRegistry::standard();
    std::set<const ProcessRunning*> runners;
    for (ConnectorKind kind : allCases<ConnectorKind>()) {
        // The reference dynamic_cast throws std::bad_cast, which fails the test, if a connector is
        // not a CommandLineConnector.
        const auto& connector = dynamic_cast<const CommandLineConnector&>(registry.connector(kind));
        EXPECT_EQ(connector.kind(), kind);
        EXPECT_NE(dynamic_cast<const ProcessCommandRunner*>(connector.runner().get()), nullptr);
        runners.insert(connector.runner().get());
    }
    // Five distinct runner pointers mean that no two connectors share a runner.
    EXPECT_EQ(runners.size(), 5u) << "each connector has a runner of its own";
}

}  // namespace
}  // namespace tolva
