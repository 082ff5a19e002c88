/*
 * Tests the helpers that find ChatGPT conversations in parsed JSON. One predicate decides whether
 * a single value is a conversation object. A depth-first collector returns pointers into the value
 * it was given. A decoder accepts only object or array documents that lie within the parser's
 * nesting cap. The `titles` helper turns collected pointers into strings, so each comparison
 * checks both which objects were found and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceAdapters/ChatGPT/ChatGPTConversationObjects.h"

namespace tolva {
namespace {

namespace CO = ChatGPTConversationObjects;

// Reads the string "title" of each found object in the collector's order; every pointer must point
// at an object that has a string title.
std::vector<std::string> titles(const std::vector<const Json*>& found) {
    std::vector<std::string> result;
    for (const Json* object : found) result.push_back((*object)["title"].get<std::string>());
    return result;
}

TEST(ChatGPTConversationObjectsTest, RecognisesConversationObjects) {
    struct Case {
        Json object;
        bool expected;
    };
    // Together the cases give the rule: a string title, even an empty one, plus a `mapping`
    // object, a `messages` array of objects, or a string `conversation_id` or `id`. A numeric
    // title, a string inside `messages`, an array `mapping` beside a numeric id, and an array that
    // merely holds a conversation all fail.
    const Case cases[] = {
        {{{"title", "a"}, {"mapping", Json::object()}}, true},
        {{{"title", "a"}, {"messages", Json::array()}}, true},
        {{{"title", "a"}, {"messages", Json::array({Json::object(), {{"x", 1}}})}}, true},
        {{{"title", "a"}, {"conversation_id", "c"}}, true},
        {{{"title", "a"}, {"id", "c"}}, true},
        {{{"title", ""}, {"id", ""}}, true},
        {{{"id", "c"}, {"mapping", Json::object()}}, false},
        {{{"title", 5}, {"id", "c"}}, false},
        {{{"title", "a"}, {"messages", Json::array({"text"})}}, false},
        {{{"title", "a"}, {"mapping", Json::array()}, {"id", 7}}, false},
        {{{"title", "a"}}, false},
        {Json::array({{{"title", "a"}, {"id", "c"}}}), false},
    };
    // Streaming the object into the failure message shows which case went wrong.
    for (const Case& c : cases) EXPECT_EQ(CO::isConversationObject(c.object), c.expected) << c.object;
}

TEST(ChatGPTConversationObjectsTest, CollectsDepthFirstWithEachObjectBeforeItsMembers) {
    // The "no title" object is not a conversation, but its members are still searched; "text" and
    // 42 are skipped.
    const Json value = Json::array({
        {{"title", "outer"},
         {"id", "1"},
         {"mapping", {{"node", {{"title", "nested in mapping"}, {"id", "2"}}}}},
         {"z", Json::array({{{"title", "last member"}, {"conversation_id", "3"}}})}},
        {{"id", "no title"},
         {"items", Json::array({{{"title", "found below a non-conversation"}, {"id", "4"}}})}},
        {{"title", "second top"}, {"messages", Json::array()}},
        "text",
        42,
    });
    EXPECT_EQ(titles(CO::collectConversationObjects(value)),
              (std::vector<std::string>{"outer", "nested in mapping", "last member",
                                        "found below a non-conversation", "second top"}));
    // A scalar root has no members, so nothing is collected.
    EXPECT_TRUE(CO::collectConversationObjects(Json("x")).empty());
}

// Values that come from the parser are capped at its depth, but the walk itself needs no such cap.
TEST(ChatGPTConversationObjectsTest, DeepValuesDoNotOverflowTheStack) {
    Json value = {{"title", "bottom"}, {"id", "b"}};
    // With 200000 nested arrays, a walk that recursed once per level would risk overflowing the
    // stack; moving each level into its wrapper keeps the build itself linear.
    for (int i = 0; i < 200000; ++i) {
        Json wrapper = Json::array();
        wrapper.push_back(std::move(value));
        value = std::move(wrapper);
    }
    EXPECT_EQ(titles(CO::collectConversationObjects(value)), std::vector<std::string>{"bottom"});
}

TEST(ChatGPTConversationObjectsTest, DecodesOnlyJSONContainers) {
    EXPECT_TRUE(CO::decodeJSONContainer(R"([{"title":"a","id":"b"}])"));
    EXPECT_TRUE(CO::decodeJSONContainer(R"({"title":"a"})"));
    EXPECT_FALSE(CO::decodeJSONContainer("42"));
    EXPECT_FALSE(CO::decodeJSONContainer(R"("text")"));
    // Truncated input fails to parse.
    EXPECT_FALSE(CO::decodeJSONContainer("{\"a\":"));
    // 600 nested arrays lie beyond the parser's depth cap, so this is rejected even though its
    // brackets balance.
    EXPECT_FALSE(CO::decodeJSONContainer(std::string(600, '[') + std::string(600, ']')))
        << "nesting beyond the parser's cap is not JSON";
}

}  // namespace
}  // namespace tolva
