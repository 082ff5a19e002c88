#include <gtest/gtest.h>

#include "Analysis/AnalysisReplyParser.h"

namespace tolva {
namespace {

TEST(AnalysisReplyParserTests, ExtractsJSONFromTheThreeAnswerShapes) {
    struct Case {
        std::string reply;
        std::optional<std::string> json;
    };
    const std::vector<Case> cases = {
        // The whole reply, trimmed, when it parses as an array or object.
        {"\n  [1, 2]  \n", "[1, 2]"},
        {R"({"items":[1]})", R"({"items":[1]})"},
        // A json code fence, parsed or not.
        {"Here they are:\n```json\n[{\"a\":1}]\n```\nAnything else?", "[{\"a\":1}]"},
        {"```json\nnot json\n```", "not json"},
        {"x ```json\n[1]\n``` y ```json\n[2]\n```", "[1]"},
        // Otherwise from the first "[" to the last "]".
        {"```JSON\n[3]\n```", "[3]"},
        {"``` json\n[4]\n```", "[4]"},
        {"```\n[5]\n```", "[5]"},
        {"```json\n[6]", "[6]"},
        {"Result: [1, 2]. Done [really]", "[1, 2]. Done [really]"},
        {"no array here", std::nullopt},
        {"only ] then [", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(extractJSON(c.reply), c.json) << c.reply;
}

TEST(AnalysisReplyParserTests, ReadsVerdictsLenientlyAndSkipsMalformedOnes) {
    const std::string reply = R"(Sure:
```json
[
 {"conversationID":"a","frustrationScore":7,"errorScore":2.0,"issueCategory":"wrong_approach",
  "summary":"Went in circles.","keyQuote":"stop","suggestedAction":"Plan first"},
 {"conversationID":"b","frustrationScore":1,"errorScore":1,"issueCategory":"none","summary":"No issues detected",
  "keyQuote":null,"suggestedAction":3},
 {"conversationID":"c","frustrationScore":7.5,"errorScore":1,"issueCategory":"none","summary":"s"},
 {"conversationID":"d","frustrationScore":"7","errorScore":1,"issueCategory":"none","summary":"s"},
 {"conversationID":"e","frustrationScore":true,"errorScore":1,"issueCategory":"none","summary":"s"},
 {"conversationID":"f","frustrationScore":1,"errorScore":1,"issueCategory":"none"},
 {"conversationID":7,"frustrationScore":1,"errorScore":1,"issueCategory":"none","summary":"s"},
 {"conversationID":"not-in-batch","frustrationScore":12,"errorScore":0,"issueCategory":"invented","summary":"s"},
 {"conversationID":"a","frustrationScore":1,"errorScore":1,"issueCategory":"none","summary":"again"}
]
```)";
    const std::vector<ConversationAnalysis> expected = {
        {"a", 7, 2, "wrong_approach", "Went in circles.", "stop", "Plan first"},
        {"b", 1, 1, "none", "No issues detected", std::nullopt, std::nullopt},
        {"not-in-batch", 12, 0, "invented", "s", std::nullopt, std::nullopt},
        {"a", 1, 1, "none", "again", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(parseAnalysisResponse(reply), expected);
}

TEST(AnalysisReplyParserTests, ARepliedDocumentThatIsNotAnArrayOfObjectsGivesNoVerdicts) {
    const std::string verdict =
        R"({"conversationID":"a","frustrationScore":1,"errorScore":1,"issueCategory":"none","summary":"s"})";
    EXPECT_EQ(parseAnalysisResponse(verdict).size(), 0u);  // an object, not an array
    EXPECT_EQ(parseAnalysisResponse(R"({"verdicts":[)" + verdict + "]}").size(),
              0u);                                                        // the object parses whole
    EXPECT_EQ(parseAnalysisResponse("[" + verdict + ", 3]").size(), 0u);  // one item not an object
    EXPECT_EQ(parseAnalysisResponse("Verdicts: [" + verdict + "] (see [notes])").size(), 0u);
    EXPECT_EQ(parseAnalysisResponse("I could not judge these.").size(), 0u);
    EXPECT_EQ(parseAnalysisResponse("[" + verdict + "]").size(), 1u);
}

TEST(AnalysisReplyParserTests, ReadsRecommendationsLenientlyAndSkipsMalformedOnes) {
    const std::string reply = R"([
 {"id":"rec-1","type":"editInstructions","title":"Say how to build","detail":"d","actionLabel":"Open file",
  "actionContext":"/p/CLAUDE.md","draftContent":"Run make first.","severity":3},
 {"id":"rec-2","type":"switchModel","title":"t","detail":"d","actionLabel":"View suggestion","actionContext":null},
 {"id":"rec-3","type":"EditInstructions","title":"t","detail":"d","actionLabel":"a"},
 {"id":"rec-4","type":"addSkill","detail":"d","actionLabel":"a"},
 {"id":"rec-5","type":"rewritePrompt","title":"t","detail":"d","actionLabel":"a","severity":"2"},
 {"id":"rec-6","type":"removeSkill","title":"t","detail":"d","actionLabel":"a","severity":9.0,"draftContent":4}
])";
    const std::vector<QualityRecommendation> expected = {
        {"rec-1", RecommendationType::editInstructions, "Say how to build", "d", "Open file", "/p/CLAUDE.md",
         "Run make first.", 3},
        {"rec-2", RecommendationType::switchModel, "t", "d", "View suggestion", std::nullopt, std::nullopt,
         1},
        {"rec-5", RecommendationType::rewritePrompt, "t", "d", "a", std::nullopt, std::nullopt, 1},
        {"rec-6", RecommendationType::removeSkill, "t", "d", "a", std::nullopt, std::nullopt, 9},
    };
    EXPECT_EQ(parseRecommendationsResponse(reply), expected);
    EXPECT_TRUE(parseRecommendationsResponse("No recommendations.").empty());
}

TEST(AnalysisReplyParserTests, AVerdictEncodesWithItsFieldNamesAndLeavesOutAbsentOptionals) {
    EXPECT_EQ(
        writeJsonCompact(
            Json(ConversationAnalysis{"claude:1", 5, 2, "hallucination", "s", "quote", std::nullopt})),
        R"({"conversationID":"claude:1","errorScore":2,"frustrationScore":5,"issueCategory":"hallucination",)"
        R"("keyQuote":"quote","summary":"s"})");
}

}  // namespace
}  // namespace tolva
