#include <gtest/gtest.h>

#include "Analysis/AnthropicAPIClient.h"
#include "Analysis/QualityAnalysisService.h"
#include "FakeMessageSender.h"
#include "RecordingHttpTransport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using testing::FakeMessageSender;
using testing::TemporaryDirectory;

std::string lines(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "\n") + parts[i];
    return text;
}

const std::string kAnalysisPrompt = lines({
    "You are analyzing LLM conversations to identify user frustration and LLM errors.",
    "",
    "For each conversation, output a JSON array with one object per conversation containing:",
    "- conversationID: the exact ID from the input",
    "- frustrationScore: 1-10 (1=no frustration, 10=extremely frustrated)",
    "- errorScore: 1-10 (1=no errors, 10=severe/repeated errors)",
    "- issueCategory: one of \"none\", \"hallucination\", \"wrong_approach\", \"ignoring_instructions\", "
    "\"repetitive_errors\", \"style_mismatch\", \"incomplete_output\", \"misunderstanding\"",
    "- summary: 1-2 sentence description of any issues found (or \"No issues detected\")",
    "- keyQuote: the most relevant user quote showing frustration/error (or null)",
    "- suggestedAction: a brief actionable suggestion (or null)",
    "",
    "Only conversations scoring 4+ on either frustration or error are considered \"flagged\".",
    "Be conservative -- normal technical discussion is not frustration.",
    "Respond with ONLY a JSON array, no other text.",
});

const std::string kRecommendationsPrompt = lines({
    "You are generating actionable recommendations based on conversation quality analysis.",
    "",
    "Output a JSON array of recommendation objects, each with:",
    "- id: unique string (e.g. \"rec-1\")",
    "- type: one of \"editInstructions\", \"addSkill\", \"removeSkill\", \"switchModel\", \"switchTool\", "
    "\"rewritePrompt\"",
    "- title: short title (under 80 chars)",
    "- detail: 1-3 sentence explanation",
    "- actionLabel: button text (e.g. \"Open file\", \"View suggestion\")",
    "- actionContext: file path or skill/model name (or null)",
    "- draftContent: if type is \"rewritePrompt\" or \"editInstructions\", provide the suggested content to "
    "add/change (or null)",
    "- severity: 1 (minor), 2 (moderate), 3 (important)",
    "",
    "Focus on the most impactful, specific recommendations. Max 8 recommendations.",
    "Respond with ONLY a JSON array, no other text.",
});

AnalysisConversation conversation(std::string id, SourceKind kind, std::string title,
                                  std::optional<std::string> projectPath = std::nullopt) {
    AnalysisConversation input;
    input.conversation.stableID = std::move(id);
    input.conversation.sourceKind = kind;
    input.conversation.title = std::move(title);
    input.conversation.projectPath = std::move(projectPath);
    return input;
}

void addMessage(AnalysisConversation& input, std::int64_t ordinal, ConversationRole role, std::string text) {
    MessageRecord& message = input.messages.emplace_back();
    message.conversationID = input.conversation.stableID;
    message.stableID = input.conversation.stableID + ":message:" + std::to_string(ordinal);
    message.ordinal = ordinal;
    message.role = role;
    message.text = std::move(text);
}

AnalysisConversation conversationWithMessages(std::string id, std::size_t count) {
    AnalysisConversation input = conversation(std::move(id), SourceKind::codex, "T");
    for (std::size_t i = 0; i < count; ++i) {
        addMessage(input, static_cast<std::int64_t>(i), ConversationRole::user, "m" + std::to_string(i));
    }
    return input;
}

AnalyticsFact fact(AnalyticsFactType type, std::string name) {
    AnalyticsFact f;
    f.factType = type;
    f.name = std::move(name);
    return f;
}

std::string verdictJSON(const std::string& id, int frustration, int error) {
    return R"({"conversationID":")" + id + R"(","frustrationScore":)" + std::to_string(frustration) +
           R"(,"errorScore":)" + std::to_string(error) +
           R"(,"issueCategory":"wrong_approach","summary":"Looped."})";
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST(QualityAnalysisServiceTests, SendsABatchAsOneRequestWithEveryConversationsBlock) {
    AnalysisConversation build = conversation("claude:a", SourceKind::claude, "Fix the build", "/work/app");
    std::string longText;
    for (int i = 0; i < 2001; ++i) longText += "👍🏽";  // one character of two code points
    addMessage(build, 2, ConversationRole::assistant, "  Done.  ");
    addMessage(build, 0, ConversationRole::user, "Build fails\non CI");
    addMessage(build, 1, ConversationRole::tool, "exit 1");
    addMessage(build, 1, ConversationRole::system, "retrying");
    addMessage(build, 3, ConversationRole::unknown, longText);
    const FactsByConversation facts = {
        {"claude:a",
         {fact(AnalyticsFactType::model, "claude-sonnet"), fact(AnalyticsFactType::tool, "Bash"),
          fact(AnalyticsFactType::model, "claude-haiku"), fact(AnalyticsFactType::model, "claude-sonnet")}}};
    auto sender = std::make_shared<FakeMessageSender>();
    QualityAnalysisService service(sender);

    service.analyzeConversations({build, conversation("rooCode:b", SourceKind::rooCode, "Empty")}, facts, {});

    ASSERT_EQ(sender->calls.size(), 1u);
    const auto& call = sender->calls[0];
    EXPECT_EQ(call.model, "claude-opus-4-6");
    EXPECT_EQ(call.maxTokens, 4096);
    EXPECT_EQ(call.system, kAnalysisPrompt);
    ASSERT_EQ(call.messages.size(), 1u);
    EXPECT_EQ(call.messages[0].role, "user");
    EXPECT_EQ(
        call.userText(),
        "Analyze these conversations:\n\n"
        "=== CONVERSATION: claude:a ===\nTitle: Fix the build\nSource: claude\nProject: /work/app\n"
        "Models: claude-haiku, claude-sonnet\nMessages: 5\n\n"
        "[User]: Build fails\non CI\n\n[Tool]: exit 1\n\n[System]: retrying\n\n[Assistant]:   Done.  \n\n"
        "[Unknown]: " +
            longText.substr(0, longText.size() / 2001 * 2000) +
            "\n=== END CONVERSATION ===\n\n"
            "=== CONVERSATION: rooCode:b ===\nTitle: Empty\nSource: rooCode\nProject: none\nModels: "
            "\nMessages: 0\n\n"
            "=== END CONVERSATION ===");
}

TEST(QualityAnalysisServiceTests, SendsOnlyTheNewest200MessagesOfALongConversation) {
    auto sender = std::make_shared<FakeMessageSender>();
    QualityAnalysisService service(sender);

    service.analyzeConversations(
        {conversationWithMessages("codex:long", 250), conversationWithMessages("codex:next", 3)}, {}, {});

    ASSERT_EQ(sender->calls.size(), 2u);
    const std::string& text = sender->calls[0].userText();
    EXPECT_NE(text.find("Messages: 250\n\n[User]: m50\n\n[User]: m51\n"), std::string::npos);
    EXPECT_NE(text.find("[User]: m249\n=== END CONVERSATION ==="), std::string::npos);
    EXPECT_EQ(text.find("[User]: m49\n"), std::string::npos);
    EXPECT_EQ(occurrences(text, "[User]: "), 200u);
    EXPECT_NE(sender->calls[1].userText().find("=== CONVERSATION: codex:next ==="), std::string::npos);
}

TEST(QualityAnalysisServiceTests, ReportsProgressAfterEachBatchAndOnceAtTheEnd) {
    auto sender = std::make_shared<FakeMessageSender>();
    QualityAnalysisService service(sender);
    std::vector<double> progress;
    const auto record = [&](double fraction) { progress.push_back(fraction); };

    service.analyzeConversations({conversationWithMessages("a", 150), conversationWithMessages("b", 150),
                                  conversationWithMessages("c", 150)},
                                 {}, record);
    EXPECT_EQ(progress, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(sender->calls.size(), 3u);

    progress.clear();
    const DeepQualityAnalysis nothing = service.analyzeConversations({}, {}, record);
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(sender->calls.size(), 3u);
    EXPECT_EQ(nothing, DeepQualityAnalysis{});
}

TEST(QualityAnalysisServiceTests, AFailedRequestEndsTheRunWithItsError) {
    auto sender =
        std::make_shared<FakeMessageSender>(std::vector<std::string>{"[" + verdictJSON("a", 9, 9) + "]"});
    sender->failingCall = 2;
    QualityAnalysisService service(sender);
    std::vector<double> progress;

    try {
        service.analyzeConversations({conversationWithMessages("a", 150), conversationWithMessages("b", 150),
                                      conversationWithMessages("c", 150)},
                                     {}, [&](double fraction) { progress.push_back(fraction); });
        ADD_FAILURE() << "the run should have failed";
    } catch (const AnthropicAPIError& error) {
        EXPECT_EQ(error.description(), "Anthropic API error (HTTP 529): overloaded");
    }
    EXPECT_EQ(sender->calls.size(), 2u);  // no third batch, no recommendations
    EXPECT_EQ(progress, std::vector<double>{0.25});
}

TEST(QualityAnalysisServiceTests, ACancelledRunEndsWithoutSendingAnything) {
    auto transport = std::make_shared<testing::RecordingHttpTransport>();
    QualityAnalysisService service(std::make_shared<AnthropicAPIClient>("sk-ant-test", transport));
    std::stop_source cancel;
    cancel.request_stop();

    try {
        service.analyzeConversations({conversationWithMessages("a", 1)}, {}, {}, cancel.get_token());
        ADD_FAILURE() << "the run should have been cancelled";
    } catch (const AnthropicAPIError& error) {
        EXPECT_EQ(error.description(), "Network error: The request was cancelled.");
    }
    EXPECT_TRUE(transport->requests.empty());
}

TEST(QualityAnalysisServiceTests, AsksForRecommendationsOnlyWhenAScoreReachesFour) {
    struct Case {
        int frustration;
        int error;
        bool flagged;
    };
    for (const Case c : {Case{3, 3, false}, Case{4, 1, true}, Case{1, 4, true}, Case{1, 1, false}}) {
        auto sender = std::make_shared<FakeMessageSender>(std::vector<std::string>{
            "[" + verdictJSON("a", c.frustration, c.error) + "]",
            R"([{"id":"rec-1","type":"addSkill","title":"t","detail":"d","actionLabel":"a"}])"});
        QualityAnalysisService service(sender);

        const auto result = service.analyzeConversations({conversationWithMessages("a", 2)}, {}, {});

        ASSERT_EQ(result.conversationAnalyses.size(), 1u);
        EXPECT_EQ(result.conversationAnalyses[0].isFlagged(), c.flagged);
        EXPECT_EQ(sender->calls.size(), c.flagged ? 2u : 1u) << c.frustration << "/" << c.error;
        EXPECT_EQ(result.recommendations.size(), c.flagged ? 1u : 0u);
    }
}

TEST(QualityAnalysisServiceTests,
     AsksForRecommendationsWithTheFlaggedVerdictsTheirModelsAndInstructionFiles) {
    TemporaryDirectory projects;
    const std::string app = projects.string() + "/app";
    const std::string tool = projects.string() + "/tool/";
    projects.write("app/CLAUDE.md", "# rules");
    projects.write("app/.claude/CLAUDE.md", "# more rules");
    projects.write("tool/AGENTS.md", "# agents");
    projects.write("quiet/README.md", "no instruction files");

    const std::vector<AnalysisConversation> conversations = {
        conversation("claude:1", SourceKind::claude, "Fix the build", app),
        conversation("codex:2", SourceKind::codex, "Write the parser", tool),
        conversation("codex:3", SourceKind::codex, "Small talk", tool),
        conversation("gemini:4", SourceKind::gemini, "No rules here", projects.string() + "/quiet"),
        conversation("claude:1", SourceKind::claude, "A duplicate id loses", "/elsewhere"),
    };
    const FactsByConversation facts = {
        {"claude:1", {fact(AnalyticsFactType::model, "opus"), fact(AnalyticsFactType::model, "opus")}},
        {"codex:2",
         {fact(AnalyticsFactType::model, "opus"), fact(AnalyticsFactType::model, "gpt-5"),
          fact(AnalyticsFactType::tool, "shell")}},
        {"codex:3", {fact(AnalyticsFactType::model, "gpt-5")}},
    };
    const std::string recommendations =
        R"([{"id":"rec-1","type":"editInstructions","title":"Name the build command","detail":"d","actionLabel":"Open file",)"
        R"("actionContext":")" +
        app + R"(/CLAUDE.md","draftContent":"Use make.","severity":2}])";
    auto sender = std::make_shared<FakeMessageSender>(
        std::vector<std::string>{"[" + verdictJSON("claude:1", 6, 6) + "," + verdictJSON("codex:2", 2, 5) +
                                     "," + verdictJSON("codex:3", 1, 1) + "," +
                                     verdictJSON("gemini:4", 8, 7) + "," + verdictJSON("ghost:9", 5, 3) + "]",
                                 recommendations});
    QualityAnalysisService service(sender);

    const DeepQualityAnalysis result = service.analyzeConversations(conversations, facts, {});

    ASSERT_EQ(sender->calls.size(), 2u);
    const auto& call = sender->calls[1];
    EXPECT_EQ(call.model, "claude-opus-4-6");
    EXPECT_EQ(call.maxTokens, 4096);
    EXPECT_EQ(call.system, kRecommendationsPrompt);
    EXPECT_EQ(call.userText(),
              "Flagged conversations (4 of 5 total):\n"
              "- Fix the build (claude): frustration=6, error=6, category=wrong_approach, summary=Looped.\n"
              "- Write the parser (codex): frustration=2, error=5, category=wrong_approach, summary=Looped.\n"
              "- No rules here (gemini): frustration=8, error=7, category=wrong_approach, summary=Looped.\n"
              "- Untitled (unknown): frustration=5, error=3, category=wrong_approach, summary=Looped.\n\n"
              "Model issue distribution:\n"
              "gpt-5: 1 flagged convos, avg error 5.0\n"
              "opus: 3 flagged convos, avg error 5.666666666666667\n\n"
              "Instruction files found:\n"
              "Project " +
                  app + ": " + app + "/CLAUDE.md, " + app +
                  "/.claude/CLAUDE.md\n"
                  "Project " +
                  tool + ": " + tool +
                  "AGENTS.md\n\n"
                  "Generate specific, actionable recommendations to reduce frustration and errors.");
    EXPECT_EQ(result.conversationAnalyses.size(), 5u);
    ASSERT_EQ(result.recommendations.size(), 1u);
    EXPECT_EQ(result.recommendations[0].actionContext, app + "/CLAUDE.md");
}

TEST(QualityAnalysisServiceTests, SaysNoneFoundWhenNoFlaggedProjectHasInstructionFiles) {
    auto sender =
        std::make_shared<FakeMessageSender>(std::vector<std::string>{"[" + verdictJSON("a", 7, 2) + "]"});
    QualityAnalysisService service(sender);

    service.analyzeConversations({conversation("a", SourceKind::aider, "Chat", "/nonexistent/project")}, {},
                                 {});

    ASSERT_EQ(sender->calls.size(), 2u);
    EXPECT_EQ(sender->calls[1].userText(),
              "Flagged conversations (1 of 1 total):\n"
              "- Chat (aider): frustration=7, error=2, category=wrong_approach, summary=Looped.\n\n"
              "Model issue distribution:\n\n\n"
              "Instruction files found:\nNone found\n\n"
              "Generate specific, actionable recommendations to reduce frustration and errors.");
}

}  // namespace
}  // namespace tolva
