/*
 * Specifies how ModelNameDetector finds model names. normalizeModelName cleans or rejects a single
 * candidate, isModelKey decides which JSON keys carry names, and extractModels walks a
 * conversation's JSON, subtitle, metadata and blobs. The fixture helpers wrap a JSON document as a
 * conversation and run the extractor through testing::collectFrom. The key-based tests therefore
 * exercise the whole path from a raw document to the list of names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/ModelNameDetector.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the extractor over every part of the fixture through the shared collectFrom helper.
std::vector<std::string> modelsIn(const ConversationFixture& fixture) {
    return testing::collectFrom(fixture, ModelNameDetector::extractModels);
}

// Wraps one JSON document as a conversation's content and returns the names found in it.
std::vector<std::string> modelsInJSON(const std::string& json) {
    ConversationFixture fixture;
    fixture.addJSON(json);
    return modelsIn(fixture);
}

// An empty name means the candidate must be rejected.
struct CandidateCase {
    std::string candidate;
    std::optional<std::string> name;
};

class ModelCandidateTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(ModelCandidateTest, NormalisesOrRejects) {
    EXPECT_EQ(ModelNameDetector::normalizeModelName(GetParam().candidate), GetParam().name)
        << "candidate: " << GetParam().candidate;
}

// Worked limits from these values: gpt- plus 116 x's is 120 characters and passes, while 121
// fails. Of the bare o-series, only o1, o3 and o4 pass. Surrounding blanks are trimmed before
// quotes are stripped, so blanks inside the quotes survive. A single slash between a vendor and a
// name passes, while leading, trailing, doubled or URL slashes fail.
INSTANTIATE_TEST_SUITE_P(
    Candidates, ModelCandidateTest,
    ::testing::Values(
        // Stop words.
        CandidateCase{"gpt", {}}, CandidateCase{"claude", {}}, CandidateCase{"auto", {}},
        CandidateCase{"default", {}}, CandidateCase{"None", {}}, CandidateCase{"n/a", {}},
        // Family fragments.
        CandidateCase{"gpt-4o", "gpt-4o"}, CandidateCase{"claude-3-opus", "claude-3-opus"},
        CandidateCase{"Claude 3.5 Sonnet", "Claude 3.5 Sonnet"},
        // Bare names and the reasoning series.
        CandidateCase{"opus", "opus"}, CandidateCase{"o1", "o1"}, CandidateCase{"o3-mini", "o3-mini"},
        CandidateCase{"o4:high", "o4:high"}, CandidateCase{"o2", {}},
        // Version numbers and bare numbers.
        CandidateCase{"1.2.3", {}}, CandidateCase{"2.5-beta", {}}, CandidateCase{"v1.2.3", {}},
        CandidateCase{"v2.5-beta", {}}, CandidateCase{"4", {}},
        // Paths and URLs.
        CandidateCase{"openai/gpt-4o", "openai/gpt-4o"}, CandidateCase{"a//gpt-4", {}},
        CandidateCase{"/models/gpt-4o", {}}, CandidateCase{"gpt-4o/", {}}, CandidateCase{"~/gpt-4o", {}},
        CandidateCase{"https://api.example.com/gpt-4o", {}}, CandidateCase{"open ai/gpt-4o", {}},
        // "model" with a digit or separator, markers with a digit.
        CandidateCase{"my-model", "my-model"}, CandidateCase{"my model", {}},
        CandidateCase{"turbo 2", "turbo 2"}, CandidateCase{"turbo", {}},
        // Quotes and blanks.
        CandidateCase{"`gpt-4o`", "gpt-4o"}, CandidateCase{"\"gpt-4o\"", "gpt-4o"},
        CandidateCase{"'gpt-4o'", "gpt-4o"}, CandidateCase{"  gpt-4o\n", "gpt-4o"},
        CandidateCase{"\" gpt-4o \"", " gpt-4o "},
        // Excluded fragments and size limits.
        CandidateCase{"gpt-4o\nsecond line", {}}, CandidateCase{"<gpt-4o>", {}},
        CandidateCase{"[Pasted text gpt", {}}, CandidateCase{"gpt 1 2 3 4 5", {}},
        CandidateCase{"gpt-" + std::string(116, 'x'), "gpt-" + std::string(116, 'x')},
        CandidateCase{"gpt-" + std::string(117, 'x'), {}}, CandidateCase{"", {}}, CandidateCase{"``", {}}));

// Separators and compound forms such as defaultmodel, reasoning_model, modelslug and the plural
// model_ids are accepted. The key model_version, the llm_ prefix, a stray trailing letter and the
// empty key are not.
TEST(ModelNameDetectorTest, RecognisesModelKeysWhateverTheirSeparators) {
    for (const char* key : {"model", "model_name", "model-id", "modelslug", "defaultmodel", "reasoning_model",
                            "secondary-model", "model_ids"}) {
        EXPECT_TRUE(ModelNameDetector::isModelKey(key)) << key;
    }
    for (const char* key : {"model_version", "llm_model", "engine", "modelx", ""}) {
        EXPECT_FALSE(ModelNameDetector::isModelKey(key)) << key;
    }
}

// Values under other keys are ignored, even a plausible name under engine.
TEST(ModelNameDetectorTest, TakesNamesOnlyUnderModelKeys) {
    EXPECT_THAT(modelsInJSON(R"({"message":{"model":"claude-opus-4-6","engine":"gpt-4o"}})"),
                ElementsAre("claude-opus-4-6"));
    // Key normalising admits Model_Name with a trailing blank, and the plural models key yields
    // each string in its array. ElementsAre fixes the order, and the expected lists here run in
    // case-insensitive alphabetical order, not document order.
    EXPECT_THAT(modelsInJSON(R"({"Model_Name ":"gpt-4o","models":["o3","gemini-2.5-pro"]})"),
                ElementsAre("gemini-2.5-pro", "gpt-4o", "o3"));
    // Non-string values under model keys yield nothing.
    EXPECT_THAT(modelsInJSON(R"({"model":42,"modelName":true,"currentModel":null})"), IsEmpty());
}

// From a model object, only the id and name members are read; vendor holds a plausible-looking
// name yet is skipped.
TEST(ModelNameDetectorTest, ReadsTheCandidateKeysOfAModelObject) {
    EXPECT_THAT(modelsInJSON(R"({"defaultModel":{"id":"gpt-4.1","name":"GPT 4.1","vendor":"gpt-x"}})"),
                ElementsAre("GPT 4.1", "gpt-4.1"));
}

// Text under a model key that parses as JSON is also parsed and walked.
TEST(ModelNameDetectorTest, ReadsJsonHeldInTextUnderAModelKey) {
    // The array keeps the model key; the one-line text is itself plausible.
    EXPECT_THAT(modelsInJSON(R"({"model":"[\"qwen2\",\"llama3\"]"})"),
                ElementsAre("[\"qwen2\",\"llama3\"]", "llama3", "qwen2"));
    // Members of the parsed object are under "id", which is not a model key.
    EXPECT_THAT(modelsInJSON(R"({"model":"{\"id\":\"gpt-4\"}"})"), ElementsAre("{\"id\":\"gpt-4\"}"));
    // Here the text spans several lines, so it fails as a name, and its parsed member sits under
    // id, so nothing is found.
    EXPECT_THAT(modelsInJSON(R"({"model":"{\n\"id\":\"gpt-4\"\n}"})"), IsEmpty());
    // A document held in text elsewhere is searched for model keys.
    EXPECT_THAT(modelsInJSON(R"({"payload":"{\"model\":\"o3-mini\"}"})"), ElementsAre("o3-mini"));
}

// Duplicates merge only when they are exactly equal; names that differ in case are kept apart.
TEST(ModelNameDetectorTest, KeepsNamesThatDifferOnlyInCase) {
    EXPECT_THAT(modelsInJSON(R"([{"model":"GPT-4o"},{"model":"gpt-4o"}])"),
                ::testing::UnorderedElementsAre("GPT-4o", "gpt-4o"));
}

// The sources read are the subtitle split into pieces, the conversation metadata, each line of a
// blob parsed on its own (skipping the non-JSON line), and a message's raw JSON. The message's own
// text is not searched, even though it names gpt-4.1.
TEST(ModelNameDetectorTest, ReadsTheSubtitleTheMetadataAndBlobsButNotMessageText) {
    ConversationFixture fixture;
    fixture.conversation.subtitle = "GPT-4o \u2022 Claude 3 Opus | o3, default";
    fixture.conversation.rawMetadataJSON = R"({"settings":{"model_slug":"gpt-5-codex"}})";
    fixture.addBlob("{\"model\":\"gemini-2.5-flash\"}\nnot json\n{\"model\":\"qwen3-coder\"}");
    fixture.add(ConversationRole::assistant, "I am gpt-4.1", std::nullopt,
                R"({"model":"claude-sonnet-4-5"})");
    EXPECT_THAT(modelsIn(fixture), ElementsAre("Claude 3 Opus", "claude-sonnet-4-5", "gemini-2.5-flash",
                                               "GPT-4o", "gpt-5-codex", "o3", "qwen3-coder"));
}

// The subtitle splits on the bullet, the bar and the comma, and default is dropped as a stop word,
// the same verdict normalizeModelName gives it.
TEST(ModelNameDetectorTest, SubtitlePiecesGoThroughTheSameTest) {
    EXPECT_THAT(ModelNameDetector::extractModelNames("GPT-4o \u2022 Claude 3 Opus | o3, default"),
                ElementsAre("Claude 3 Opus", "GPT-4o", "o3"));
    EXPECT_THAT(ModelNameDetector::extractModelNames("Fix the login page"), IsEmpty());
}

// The subtitles sources write: a list of names, or a phrase that names a product but no model.
TEST(ModelNameDetectorTest, SubtitlesThatDescribeNameNoModel) {
    // Product names inside descriptive phrases do not count. A bullet-separated piece, or a whole
    // subtitle that looks like a name, is kept.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Recovered from ChatGPT cache", {}},
        {"Recovered from Claude chat cache", {}},
        {"Recovered from ChatGPT desktop files", {}},
        {"Recovered from desktop IndexedDB draft cache", {}},
        {"tolva \u2022 main \u2022 claude-sonnet-4", {"claude-sonnet-4"}},
        {"Claude 3.5 Sonnet", {"Claude 3.5 Sonnet"}},
        {"Claude Sonnet", {"Claude Sonnet"}},
        {"GPT-4o mini turbo", {"GPT-4o mini turbo"}},
    };
    for (const auto& [subtitle, names] : cases) {
        EXPECT_THAT(ModelNameDetector::extractModelNames(subtitle), ::testing::ElementsAreArray(names))
            << subtitle;
    }
}

TEST(ModelNameDetectorTest, NestedModelObjectsStayLinear) {
    // Each model object is walked again as candidates; without care this doubles at every level.
    std::string json = R"({"model":"gpt-4o"})";
    for (int level = 0; level < 300; ++level) json = R"({"model":)" + json + "}";
    // Only the innermost string is a name; all 301 nested objects must still be walked and yield
    // it once.
    EXPECT_THAT(modelsInJSON(json), ElementsAre("gpt-4o"));
}

}  // namespace
}  // namespace tolva
