/*
 * Tests the service's text search over conversations and messages against a QueryLibrary fixture.
 * search() wraps service().search and requires every result to come without warnings. The cases
 * pin several behaviours: case-insensitive occurrence scoring, where "WIDGETS!" counts for
 * "widget"; the layout of each hit; ordering by score with ties left in library order; the hidden
 * and conversation-id filters; and paging with total counts and cursors. They also check that
 * whitespace-only query text gives an empty envelope for every search entity.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LibraryQueries/AnalyticsQueryService.h"
#include "QueryLibraryFixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;

class SearchTests : public ::testing::Test {
protected:
    JSONValue search(TolvaSearchEntity entity, const std::string& text, const AnalyticsFilters& filters = {},
                     std::int64_t limit = 100, std::int64_t offset = 0) {
        TolvaQueryResult result = library.service().search(entity, text, filters, limit, offset);
        EXPECT_TRUE(result.warnings.empty());
        return result.data;
    }

    QueryLibrary library;
    SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude);
};

TEST_F(SearchTests, ConversationsScoreTheirWholeText) {
    ConversationRecord titleOnly = makeConversation("claude:title", claude, 1000, "Deploy the widget");
    ConversationRecord inMessages = makeConversation("claude:messages", claude, 2000, "Other");
    inMessages.subtitle = "widget subtitle";
    ConversationRecord none = makeConversation("claude:none", claude, 3000, "Nothing here");
    ConversationRecord hidden =
        makeConversation("claude:hidden", claude, 4000, "widget widget widget widget widget");
    hidden.isHidden = true;
    library.store(makeBatch(claude, {titleOnly, inMessages, none, hidden},
                            {makeMessage(inMessages, 0, "a widget"), makeMessage(inMessages, 1, "WIDGETS!"),
                             makeMessage(none, 0, "no match")}));

    // hidden is excluded by default, and claude:none contains no match.
    JSONValue data = search(TolvaSearchEntity::conversations, "widget");
    EXPECT_THAT(column(data, "hits"), ElementsAre("claude:messages", "claude:title"));
    EXPECT_EQ(number(data, "count"), 2);
    const JSONValue& best = array(data, "hits")[0];
    // The snippet is the title, the subtitle, the preview line and then the messages by ordinal.
    // "widget" occurs four times in it, giving score 4.
    EXPECT_EQ(best,
              JSONValue(JSONValue::Object{{"id", "claude:messages"},
                                          {"entity", "conversation"},
                                          {"score", 4},  // the preview repeats the last message
                                          {"snippet", "Other\nwidget subtitle\nWIDGETS!\na widget\nWIDGETS!"},
                                          {"conversation_id", "claude:messages"},
                                          {"message_id", nullptr}}));
    // The title alone gives score 1, so this hit ranks second.
    EXPECT_EQ(text(array(data, "hits")[1], "snippet"), "Deploy the widget");

    AnalyticsFilters withHidden;
    withHidden.includeHidden = true;
    withHidden.until = 1;  // search has no time window
    // hidden's title repeats widget five times, so it comes first once included.
    EXPECT_THAT(column(search(TolvaSearchEntity::conversations, "widget", withHidden), "hits"),
                ElementsAre("claude:hidden", "claude:messages", "claude:title"));
}

TEST_F(SearchTests, MessageHitsOfEqualScoreKeepLibraryOrder) {
    ConversationRecord b = makeConversation("claude:b", claude, 1000);
    ConversationRecord a = makeConversation("claude:a", claude, 2000);
    library.store(makeBatch(claude, {a, b},
                            {makeMessage(b, 0, "x"), makeMessage(b, 1, "x x"), makeMessage(a, 3, "x", 1),
                             makeMessage(a, 1, "x", 9), makeMessage(b, 2, "nothing")}));
    // An uppercase X matches the lowercase text.
    JSONValue data = search(TolvaSearchEntity::messages, "X");
    // b:1 scores 2 from "x x". The three hits with score 1 keep the library order: conversation a,
    // updated later, comes before b.
    EXPECT_THAT(column(data, "hits"), ElementsAre("claude:b:message:1", "claude:a:message:1",
                                                  "claude:a:message:3", "claude:b:message:0"));
    const JSONValue& first = array(data, "hits")[0];
    EXPECT_EQ(text(first, "entity"), "message");
    EXPECT_EQ(text(first, "message_id"), "claude:b:message:1");
    EXPECT_EQ(text(first, "conversation_id"), "claude:b");
    EXPECT_EQ(number(first, "score"), 2);

    AnalyticsFilters onlyA;
    onlyA.conversationIDs = {"claude:a"};
    // Only a:1 and a:3 belong to claude:a.
    EXPECT_EQ(number(search(TolvaSearchEntity::messages, "x", onlyA), "count"), 2);
}

TEST_F(SearchTests, PagesAndEmptyQueries) {
    ConversationRecord conversation = makeConversation("claude:a", claude);
    std::vector<MessageRecord> messages;
    for (int i = 0; i < 5; ++i) messages.push_back(makeMessage(conversation, i, "hit"));
    library.store(makeBatch(claude, {conversation}, messages));

    // Five hits in total. Limit 2 at offset 0 gives the cursor "2".
    JSONValue first = search(TolvaSearchEntity::messages, "hit", {}, 2, 0);
    EXPECT_EQ(array(first, "hits").size(), 2u);
    EXPECT_EQ(number(first, "count"), 5);
    EXPECT_EQ(text(first, "next_cursor"), "2");
    // Offset 4 returns the fifth hit, with nothing after it, so the cursor is null.
    JSONValue last = search(TolvaSearchEntity::messages, "hit", {}, 2, 4);
    EXPECT_EQ(array(last, "hits").size(), 1u);
    EXPECT_TRUE(member(last, "next_cursor").isNull());
    // Past the end the page is empty, but count still reports all 5.
    JSONValue beyond = search(TolvaSearchEntity::messages, "hit", {}, 2, 10);
    EXPECT_TRUE(array(beyond, "hits").empty());
    EXPECT_EQ(number(beyond, "count"), 5);

    // Query text made only of whitespace counts as empty for every search entity.
    for (TolvaSearchEntity entity : allCases<TolvaSearchEntity>()) {
        EXPECT_EQ(search(entity, " \t\n"),
                  JSONValue(JSONValue::Object{
                      {"hits", JSONValue::Array{}}, {"count", 0}, {"next_cursor", nullptr}}));
    }
}

}  // namespace
}  // namespace tolva::testing
