#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/SystemPromptFacts.h"

namespace tolva {
namespace {

using testing::ConversationFixture;

// Passed to every extraction, and expected back unchanged in each fact's projectPath.
const std::optional<std::string> kProject = "/work/app";

std::vector<AnalyticsFact> promptsIn(const ConversationFixture& fixture) {
    return testing::collectFrom(fixture, [](const FactExtraction::ParsedConversation& parsed) {
        return SystemPromptFacts::extractSystemPrompts(parsed, kProject);
    });
}

std::vector<std::string> valueTexts(const std::vector<AnalyticsFact>& facts) {
    std::vector<std::string> texts;
    for (const AnalyticsFact& fact : facts) texts.push_back(fact.valueText.value_or("<none>"));
    return texts;
}

// The blank message gives nothing. The next three are equal once trimmed and case-folded, so only
// the first of them, messages[1], yields a fact, and the user message is never read as a prompt.
TEST(SystemPromptFactsTest, OneFactPerDistinctSystemMessage) {
    ConversationFixture fixture;
    fixture.add(ConversationRole::system, "   \n ");
    fixture.add(ConversationRole::system, "  You are a careful reviewer.\n");
    fixture.add(ConversationRole::system, "You are a careful reviewer.");
    fixture.add(ConversationRole::system, "YOU ARE A CAREFUL REVIEWER.  ");
    fixture.add(ConversationRole::user, "You are a user message, not a prompt.");
    const auto facts = promptsIn(fixture);
    ASSERT_EQ(facts.size(), 1u);

    const AnalyticsFact& fact = facts[0];
    const MessageRecord& message = fixture.messages[1];
    // The id is the conversation id, the message's stable id, "system_prompt", the name "system"
    // and index 0.
    EXPECT_EQ(fact.id, "codex:abc:" + message.stableID + ":system_prompt:system:0");
    EXPECT_EQ(fact.messageID, message.stableID);
    EXPECT_EQ(fact.conversationID, "codex:abc");
    EXPECT_EQ(fact.projectPath, kProject);
    EXPECT_EQ(fact.observedAt, message.createdAt);
    EXPECT_EQ(fact.factType, AnalyticsFactType::systemPrompt);
    EXPECT_EQ(fact.name, "system");
    EXPECT_EQ(fact.valueText, "You are a careful reviewer.");
    EXPECT_EQ(fact.excerpt, "You are a careful reviewer.");
    EXPECT_FALSE(fact.valueNumber);
    EXPECT_FALSE(fact.unit);
}

// rawPayloadJSON takes the message's raw JSON if it has any, falls back to the message metadata,
// and is absent when neither exists. sourcePath comes from the conversation.
TEST(SystemPromptFactsTest, MessagePayloadIsTheRawJsonOrElseTheMetadata) {
    ConversationFixture fixture;
    fixture.conversation.sourceFilePath = "/logs/a.jsonl";
    fixture.add(ConversationRole::system, "first", R"({"raw":1})", R"({"meta":1})");
    fixture.add(ConversationRole::system, "second", std::nullopt, R"({"meta":2})");
    fixture.add(ConversationRole::system, "third");
    const auto facts = promptsIn(fixture);
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts[0].rawPayloadJSON, R"({"raw":1})");
    EXPECT_EQ(facts[1].rawPayloadJSON, R"({"meta":2})");
    EXPECT_FALSE(facts[2].rawPayloadJSON);
    EXPECT_EQ(facts[2].sourcePath, "/logs/a.jsonl");
}

// The "system" key holds an array of text blocks, and their text is trimmed. Because the fact has
// no message, its id uses "conversation", its time is the conversation's updatedAt and its payload
// is the whole metadata. The payload is compared parsed, so key order and spacing do not matter.
TEST(SystemPromptFactsTest, ReadsPromptKeysInMetadata) {
    ConversationFixture fixture;
    fixture.conversation.sourceFilePath = "/logs/a.jsonl";
    fixture.conversation.rawMetadataJSON = R"({"system":[{"type":"text","text":"  Be brief.  "}],"other":1})";
    const auto facts = promptsIn(fixture);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].id, "codex:abc:conversation:system_prompt:system:0");
    EXPECT_FALSE(facts[0].messageID);
    EXPECT_EQ(facts[0].name, "system");
    EXPECT_EQ(facts[0].valueText, "Be brief.");
    EXPECT_EQ(facts[0].observedAt, fixture.conversation.updatedAt);
    EXPECT_EQ(facts[0].sourcePath, "/logs/a.jsonl");
    ASSERT_TRUE(facts[0].rawPayloadJSON);
    EXPECT_EQ(parseJsonDocument(*facts[0].rawPayloadJSON),
              parseJsonDocument(*fixture.conversation.rawMetadataJSON));
}

// isSystemPromptKey accepts only these exact lower-case spellings. Metadata keys, however, are
// lower-cased before the check: "SYSTEM_PROMPT" and "Developer_Prompt" count and give lower-case
// fact names, while spaced and hyphenated keys do not. The object under Developer_Prompt is read
// through its "content" member.
TEST(SystemPromptFactsTest, RecognisesOnlyTheSixPromptKeys) {
    for (const char* key :
         {"system", "systemprompt", "system_prompt", "instructions", "developerprompt", "developer_prompt"}) {
        EXPECT_TRUE(SystemPromptFacts::isSystemPromptKey(key)) << key;
    }
    for (const char* key : {"system prompt", "system-prompt", "developer-prompt", "prompt", "systems"}) {
        EXPECT_FALSE(SystemPromptFacts::isSystemPromptKey(key)) << key;
    }
    ConversationFixture fixture;
    fixture.conversation.rawMetadataJSON =
        R"({"System Prompt":"a","system-prompt":"b","SYSTEM_PROMPT":"c","Developer_Prompt":{"content":"d"}})";
    const auto facts = promptsIn(fixture);
    EXPECT_THAT(valueTexts(facts), ::testing::UnorderedElementsAre("c", "d"));
    for (const AnalyticsFact& fact : facts) {
        EXPECT_TRUE(fact.name == "system_prompt" || fact.name == "developer_prompt") << fact.name;
    }
}

// A number value and an empty string give no prompt. The search goes on into nested objects.
TEST(SystemPromptFactsTest, SearchesBelowPromptKeysWithoutText) {
    ConversationFixture fixture;
    fixture.conversation.rawMetadataJSON =
        R"({"system":42,"instructions":"","settings":{"system":{"value":{"instructions":"nested"}}}})";
    // The settings' "system" value holds no text under its text keys, so only the nested
    // "instructions" gives a prompt.
    EXPECT_THAT(valueTexts(promptsIn(fixture)), ::testing::ElementsAre("nested"));
}

// Facts come in source order: message, then metadata, then blob. "blob prompt " matches "Blob
// prompt" after trimming and case folding, and the last blob line repeats the message prompt, so
// neither adds a fact. The index in each id is the fact's position, which is 0 to 3 here.
TEST(SystemPromptFactsTest, RepeatedPromptsInBlobsGiveOneFact) {
    ConversationFixture fixture;
    fixture.add(ConversationRole::system, "Message prompt");
    fixture.conversation.rawMetadataJSON = R"({"instructions":"Metadata prompt"})";
    // On the repeated line the prompt's value is not searched again.
    fixture.addBlob(R"({"instructions":{"text":"Blob prompt","extra":{"system":"Inner"}}})"
                    "\n"
                    R"({"instructions":{"text":"blob prompt ","extra":{"system":"Second inner"}}})"
                    "\n"
                    R"({"developer_prompt":"Message prompt"})",
                    "/logs/blob.jsonl");
    const auto facts = promptsIn(fixture);
    EXPECT_THAT(valueTexts(facts),
                ::testing::ElementsAre("Message prompt", "Metadata prompt", "Blob prompt", "Inner"));
    EXPECT_EQ(facts[0].id, "codex:abc:" + fixture.messages[0].stableID + ":system_prompt:system:0");
    EXPECT_EQ(facts[1].id, "codex:abc:conversation:system_prompt:instructions:1");
    EXPECT_EQ(facts[2].sourcePath, "/logs/blob.jsonl");
    EXPECT_EQ(facts[3].id, "codex:abc:conversation:system_prompt:system:3");
}

// The 600-character prompt is kept whole in valueText, and the excerpt holds only its first 500
// characters.
TEST(SystemPromptFactsTest, ExcerptHoldsTheFirst500Characters) {
    ConversationFixture fixture;
    const std::string prompt = std::string(300, 'a') + std::string(300, 'b');
    fixture.add(ConversationRole::system, prompt);
    const auto facts = promptsIn(fixture);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].valueText, prompt);
    EXPECT_EQ(facts[0].excerpt, prompt.substr(0, 500));
}

// Only the first 240 characters are compared. The first two prompts share those 240 x's and count
// once, while the third differs at its 240th character, which makes 2 facts.
TEST(SystemPromptFactsTest, PromptsDifferingAfter240CharactersCountOnce) {
    ConversationFixture fixture;
    const std::string shared(240, 'x');
    fixture.add(ConversationRole::system, shared + " first ending");
    fixture.add(ConversationRole::system, shared + " second ending");
    fixture.add(ConversationRole::system, std::string(239, 'x') + "y");
    EXPECT_EQ(promptsIn(fixture).size(), 2u);
}

}  // namespace
}  // namespace tolva
