#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "AnalyticsTestRecords.h"
#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/ConversationProjectGrouping.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;

std::vector<AnalyticsFact> factsOf(const ConversationFixture& fixture) {
    return AnalyticsFactExtractor::extractFacts(fixture.conversation, fixture.messages, fixture.blobs);
}

std::vector<std::string> factIDs(const std::vector<AnalyticsFact>& facts) {
    std::vector<std::string> result;
    for (const AnalyticsFact& fact : facts) result.push_back(fact.id);
    return result;
}

std::vector<AnalyticsFact> ofType(const std::vector<AnalyticsFact>& facts, AnalyticsFactType type) {
    std::vector<AnalyticsFact> result;
    for (const AnalyticsFact& fact : facts) {
        if (fact.factType == type) result.push_back(fact);
    }
    return result;
}

TEST(AnalyticsFactExtractorTest, AConversationWithoutDataYieldsItsClientFact) {
    ConversationFixture fixture;
    fixture.conversation.sourceFilePath = "/home/u/.codex/sessions/a.jsonl";
    const auto facts = factsOf(fixture);
    ASSERT_EQ(facts.size(), 1u);
    AnalyticsFact expected;
    expected.id = "codex:abc:conversation:client:codex:0";
    expected.conversationID = "codex:abc";
    expected.sourceKind = SourceKind::codex;
    expected.observedAt = fixture.conversation.updatedAt;
    expected.factType = AnalyticsFactType::client;
    expected.name = "codex";
    expected.valueText = "Codex";
    expected.sourcePath = "/home/u/.codex/sessions/a.jsonl";
    EXPECT_EQ(facts[0], expected);
}

TEST(AnalyticsFactExtractorTest, ClientFactNamesTheSourceByRawTextAndCanonicalIdentifier) {
    ConversationFixture fixture("rooCode:task-1", SourceKind::rooCode);
    const auto facts = factsOf(fixture);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].name, "rooCode");
    EXPECT_EQ(facts[0].valueText, "Roo Code");
    EXPECT_EQ(facts[0].id, "rooCode:task-1:conversation:client:roocode:0");
}

ConversationFixture claudeCodeSession() {
    ConversationFixture fixture("claude:s1", SourceKind::claude);
    fixture.conversation.projectPath = "/work/app";
    fixture.conversation.sourceFilePath = "/home/u/.claude/projects/-work-app/s1.jsonl";
    fixture.add(ConversationRole::user, "Please /review the change and use the pdf skill",
                R"({"type":"user","message":{"role":"user","content":"Please /review the change"}})");
    fixture.add(ConversationRole::assistant, "",
                R"({"type":"assistant","costUSD":0.5,"durationMs":1200,"message":{"model":"claude-opus-4-6",
                    "content":[{"type":"tool_use","name":"mcp__github__create_issue","input":{"title":"x"}},
                               {"type":"tool_use","name":"Bash","input":{"command":"git status"}}],
                    "usage":{"input_tokens":100,"cache_read_input_tokens":2000,"output_tokens":40}}})");
    fixture.add(ConversationRole::system, "You are Claude Code.");
    fixture.addBlob(
        R"({"type":"progress","data":{"type":"hook_progress","hookName":"SessionStart:startup"}})");
    return fixture;
}

TEST(AnalyticsFactExtractorTest, FactsComeInTheDocumentedOrder) {
    const ConversationFixture fixture = claudeCodeSession();
    const auto facts = factsOf(fixture);
    const std::string system = fixture.messages[2].stableID;
    EXPECT_THAT(
        factIDs(facts),
        ElementsAre(
            "claude:s1:conversation:client:claude:0", "claude:s1:conversation:model:claude-opus-4-6:0",
            "claude:s1:conversation:tool:bash:0", "claude:s1:conversation:tool:mcp__github__create_issue:1",
            "claude:s1:conversation:command:review:0", "claude:s1:conversation:skill:pdf:0",
            "claude:s1:conversation:hook:sessionstart:startup:0", "claude:s1:conversation:mcp:github:0",
            "claude:s1:" + system + ":system_prompt:system:0",
            "claude:s1:conversation:input_tokens:input_tokens:0",
            "claude:s1:conversation:output_tokens:output_tokens:0",
            "claude:s1:conversation:total_tokens:total_tokens:0",
            "claude:s1:conversation:cost_usd:cost_usd:0", "claude:s1:conversation:latency_ms:latency_ms:0"));
    const auto projectPath =
        ConversationProjectGrouping::normalizedProjectPath(fixture.conversation.projectPath);
    for (const AnalyticsFact& fact : facts) {
        EXPECT_EQ(fact.projectPath, projectPath) << fact.id;
        EXPECT_EQ(fact.sourceKind, SourceKind::claude) << fact.id;
    }
}

TEST(AnalyticsFactExtractorTest, FillsListAndNumericFacts) {
    const ConversationFixture fixture = claudeCodeSession();
    const auto facts = factsOf(fixture);

    const AnalyticsFact tool = ofType(facts, AnalyticsFactType::tool).at(1);
    EXPECT_EQ(tool.name, "mcp__github__create_issue");
    EXPECT_EQ(tool.valueText, tool.name);
    EXPECT_EQ(tool.sourcePath, fixture.conversation.sourceFilePath);
    EXPECT_EQ(tool.observedAt, fixture.conversation.updatedAt);
    EXPECT_FALSE(tool.messageID || tool.valueNumber || tool.unit || tool.excerpt || tool.rawPayloadJSON);

    const std::vector<std::tuple<AnalyticsFactType, double, std::string>> numbers = {
        {AnalyticsFactType::inputTokens, 2000, "tokens"},
        {AnalyticsFactType::outputTokens, 40, "tokens"},
        {AnalyticsFactType::totalTokens, 2040, "tokens"},
        {AnalyticsFactType::costUSD, 0.5, "usd"},
        {AnalyticsFactType::latencyMS, 1200, "ms"}};
    for (const auto& [type, value, unit] : numbers) {
        const auto found = ofType(facts, type);
        ASSERT_EQ(found.size(), 1u) << rawValue(type);
        EXPECT_EQ(found[0].name, rawValue(type));
        EXPECT_EQ(found[0].valueNumber, value);
        EXPECT_EQ(found[0].unit, unit);
        EXPECT_FALSE(found[0].valueText || found[0].excerpt || found[0].rawPayloadJSON);
    }
}

TEST(AnalyticsFactExtractorTest, IdentifiersUseTheCanonicalNameAndThePosition) {
    ConversationFixture fixture;
    fixture.addJSON(R"([{"model":"GPT-4o"},{"model":"gpt-4o"},{"model":"\" o3 \""}])");
    fixture.add(ConversationRole::user, "see /commands/deploy:.md, then /ship");
    const auto facts = factsOf(fixture);

    // Names that differ only in case share the canonical name and differ in position; a leading
    // blank sorts first and stays in the name but not in the identifier.
    const auto models = ofType(facts, AnalyticsFactType::model);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].id, "codex:abc:conversation:model:o3:0");
    EXPECT_EQ(models[0].name, " o3 ");
    EXPECT_EQ(models[0].valueText, " o3 ");
    EXPECT_THAT(
        (std::set<std::string>{models[1].id, models[2].id}),
        ElementsAre("codex:abc:conversation:model:gpt-4o:1", "codex:abc:conversation:model:gpt-4o:2"));
    EXPECT_THAT((std::set<std::string>{models[1].name, models[2].name}), ElementsAre("GPT-4o", "gpt-4o"));

    const auto commands = ofType(facts, AnalyticsFactType::command);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].id, "codex:abc:conversation:command::0");
    EXPECT_EQ(commands[0].name, "");
}

TEST(AnalyticsFactExtractorTest, TotalNeedsATotalOrBothSides) {
    ConversationFixture inputOnly;
    inputOnly.conversation.rawMetadataJSON = R"({"input_tokens":70})";
    const auto facts = factsOf(inputOnly);
    EXPECT_EQ(ofType(facts, AnalyticsFactType::inputTokens).size(), 1u);
    EXPECT_TRUE(ofType(facts, AnalyticsFactType::totalTokens).empty());

    ConversationFixture totalOnly;
    totalOnly.addBlob(R"({"total_tokens":9})");
    EXPECT_EQ(ofType(factsOf(totalOnly), AnalyticsFactType::totalTokens).at(0).valueNumber, 9);
    EXPECT_TRUE(ofType(factsOf(totalOnly), AnalyticsFactType::inputTokens).empty());
}

TEST(AnalyticsFactExtractorTest, OnlyWholeDocumentsCount) {
    ConversationFixture fixture;
    fixture.addBlob("{\n  \"model\": \"gpt-4o\"\n}\n{\"model\":\"o3\"}\n42\n\"text\"");
    fixture.addJSON(R"("{\"model\":\"gpt-5\"}")");
    fixture.addJSON("17");
    fixture.addJSON("{\"model\": \"o1\"");
    const auto models = ofType(factsOf(fixture), AnalyticsFactType::model);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].name, "o3");
}

TEST(AnalyticsFactExtractorTest, SameInputSameFacts) {
    const ConversationFixture fixture = claudeCodeSession();
    EXPECT_EQ(factsOf(fixture), factsOf(fixture));
    EXPECT_EQ(AnalyticsFactExtractor::extractFacts(fixture.input()), factsOf(fixture));
}

TEST(AnalyticsFactExtractorTest, BlankProjectPathGivesNoProject) {
    ConversationFixture fixture;
    fixture.conversation.projectPath = "   ";
    EXPECT_FALSE(factsOf(fixture).at(0).projectPath);
}

// `levels` documents, each held as a JSON string `depth` arrays deep inside the next; the
// innermost names a model and a token count.
std::string nestedEmbeddedDocuments(int levels, int depth) {
    std::string document = R"({"model":"gpt-4o","input_tokens":7,"tool_name":"Read"})";
    for (int level = 1; level < levels; ++level) {
        document = std::string(depth, '[') + writeJsonCompact(Json(document)) + std::string(depth, ']');
    }
    return document;
}

// Runs `work` on a thread with a small stack, as a worker thread of the application may have.
// AddressSanitizer's red zones make every frame several times larger, so the stack grows alike.
void runOnSmallStack(const std::function<void()>& work) {
#ifdef __SANITIZE_ADDRESS__
    constexpr std::size_t kStackSize = 8 * 512 * 1024;
#else
    constexpr std::size_t kStackSize = 512 * 1024;
#endif
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(AnalyticsFactExtractorTest, JsonNestedPastTheDepthCapIsNotJson) {
    ConversationFixture withinCap;
    withinCap.addJSON(nestedEmbeddedDocuments(3, 150));
    const auto found = factsOf(withinCap);
    EXPECT_EQ(ofType(found, AnalyticsFactType::model).size(), 1u);
    EXPECT_EQ(ofType(found, AnalyticsFactType::tool).size(), 1u);
    EXPECT_EQ(ofType(found, AnalyticsFactType::inputTokens).size(), 1u);

    // Thousands of levels in all, through documents held in strings: skipped, not fatal.
    ConversationFixture pastCap;
    pastCap.addJSON(nestedEmbeddedDocuments(18, 500));
    pastCap.addBlob(std::string(100000, '[') + std::string(100000, ']'));
    pastCap.conversation.rawMetadataJSON = nestedEmbeddedDocuments(18, 500);
    std::vector<AnalyticsFact> facts;
    runOnSmallStack([&] { facts = factsOf(pastCap); });
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].factType, AnalyticsFactType::client);
}

// A blob that is one JSON array (a session file written on one line) is read an element at a time;
// what it yields must not change with that, up to the depth cap, nor come from a document cut short.
TEST(AnalyticsFactExtractorTest, ABlobArrayYieldsWhatItsWholeDocumentDoes) {
    const auto namesOf = [](const std::vector<AnalyticsFact>& facts) {
        std::vector<std::string> names;
        for (const AnalyticsFact& fact : facts) {
            if (fact.factType != AnalyticsFactType::client) names.push_back(fact.name);
        }
        return names;
    };
    for (const int depth : {1, 511, 512}) {
        const std::string document = nestedEmbeddedDocuments(2, depth);
        ConversationFixture asBlob, asMessage;
        asBlob.addBlob(document);
        asMessage.addJSON(document);
        std::vector<AnalyticsFact> blobFacts, messageFacts;
        runOnSmallStack([&] {
            blobFacts = factsOf(asBlob);
            messageFacts = factsOf(asMessage);
        });
        EXPECT_EQ(namesOf(blobFacts), namesOf(messageFacts)) << depth;
        EXPECT_EQ(ofType(blobFacts, AnalyticsFactType::model).size(), depth < 512 ? 1u : 0u) << depth;
        EXPECT_EQ(ofType(blobFacts, AnalyticsFactType::inputTokens).size(), depth < 512 ? 1u : 0u) << depth;
    }

    ConversationFixture cutShort;
    cutShort.addBlob(R"([{"model":"gpt-4o","input_tokens":7},{"model":"o3")");
    ASSERT_EQ(factsOf(cutShort).size(), 1u) << "the elements before the fault give nothing";
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

// Messages given in pieces, none held after its piece, must give the facts of the whole list:
// what the list's walks decide at the end (the tool-message placeholder, the command and skill
// names in texts, the system prompts in message order) is folded as the pieces come.
TEST(AnalyticsFactExtractorTest, MessagesObservedInPiecesGiveTheWholeListsFacts) {
    ConversationFixture fixture("cline:t1", SourceKind::cline);
    fixture.add(ConversationRole::user, "Run /deploy then use the pdf skill");
    fixture.add(ConversationRole::system, "You are a careful agent.");
    fixture.add(ConversationRole::tool, "$ ls");
    fixture.add(ConversationRole::assistant, "Done; next /review", R"({"model":"gpt-4o","input_tokens":9})");
    fixture.add(ConversationRole::system, "You are a careful agent.");
    fixture.add(ConversationRole::assistant, "", R"({"tool_name":"read_file"})");
    fixture.add(ConversationRole::system, "Stay in the project folder.");
    fixture.addBlob(R"([{"say":"api_req_started","output_tokens":3}])");
    const std::vector<AnalyticsFact> whole = factsOf(fixture);
    ASSERT_GT(whole.size(), 8u);

    const auto messages = FactExtraction::recordAddresses(fixture.messages);
    for (const std::size_t pieceSize : {1u, 2u, 3u, 7u}) {
        FactObservations observed;
        for (std::size_t first = 0; first < messages.size(); first += pieceSize) {
            const std::vector<const MessageRecord*> piece(
                messages.begin() + first, messages.begin() + std::min(messages.size(), first + pieceSize));
            AnalyticsFactExtractor::observeMessages(piece, first, observed);
        }
        EXPECT_EQ(
            AnalyticsFactExtractor::extractFacts(
                fixture.conversation, FactExtraction::recordAddresses(fixture.blobs), std::move(observed)),
            whole)
            << pieceSize;
    }
}

}  // namespace
}  // namespace tolva
