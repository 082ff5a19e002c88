/*
 * Tests the service's list queries over a QueryLibrary fixture. Every entity shares one envelope:
 * items, a total count and a next cursor. The tests cover paging by limit and offset and each
 * AnalyticsFilters field. They also cover item shape and ordering for conversations, clients,
 * installations, projects, fact names, models and messages. list() wraps service().list, and ids()
 * keeps only the id column of "items". The last tests write raw SQL through execute() to plant
 * values the import path would not produce. They show how unknown kinds, unknown fact types and
 * odd date text read back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibraryQueries/Internal/LibraryListQueries.h"
#include "Platform/PathText.h"
#include "QueryLibraryFixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;

class ListQueriesTests : public ::testing::Test {
protected:
    // By default the helper asks for the first page of up to 100 items, with no filters.
    TolvaQueryResult list(TolvaListEntity entity, const AnalyticsFilters& filters = {},
                          std::int64_t limit = 100, std::int64_t offset = 0) {
        return library.service().list(entity, filters, limit, offset);
    }
    std::vector<std::string> ids(TolvaListEntity entity, const AnalyticsFilters& filters = {}) {
        return column(list(entity, filters).data, "items");
    }

    QueryLibrary library;
    SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude, "Claude A");
    SourceInstallation codex = makeInstallation("codex:/b", SourceKind::codex, "codex B");
};

TEST_F(ListQueriesTests, EmptyLibraryGivesEmptyEnvelopes) {
    // Every list entity must return the same empty envelope, with count 0 and a null cursor. Only
    // messages adds the broad-messages warning; a later test shows it is absent once conversation
    // ids are given.
    for (TolvaListEntity entity : allCases<TolvaListEntity>()) {
        TolvaQueryResult result = list(entity);
        EXPECT_EQ(result.data, JSONValue(JSONValue::Object{
                                   {"items", JSONValue::Array{}}, {"count", 0}, {"next_cursor", nullptr}}))
            << rawValue(entity);
        if (entity == TolvaListEntity::messages) {
            EXPECT_THAT(result.warnings, ElementsAre(LibraryListQueries::kBroadMessagesWarning));
        } else {
            EXPECT_TRUE(result.warnings.empty());
        }
    }
}

TEST_F(ListQueriesTests, PagingCountsEverythingAndCursorsAdvance) {
    std::vector<ConversationRecord> conversations;
    // Update times run from 1000 to 1119, so claude:119 is the newest and heads the list.
    for (int i = 0; i < 120; ++i)
        conversations.push_back(makeConversation("claude:" + std::to_string(i), claude, 1000 + i));
    library.store(makeBatch(claude, conversations));

    struct Case {
        std::int64_t limit, offset;
        std::size_t items;
        JSONValue cursor;
    };
    // Each case gives limit, offset, expected page size and expected cursor. The cursor is offset
    // plus page size as text while rows remain: 0+50 gives "50", while 100+20 reaches 120 and
    // gives null. An offset of -5 acts like 0. A limit of zero or below returns nothing.
    const Case cases[] = {
        {50, 0, 50, "50"},
        {50, 100, 20, nullptr},
        {50, 120, 0, nullptr},
        {50, 500, 0, nullptr},
        {50, -5, 50, "50"},
        // A page of nothing never advances, so it offers no cursor to follow.
        {0, 0, 0, nullptr},
        {-3, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        JSONValue data = list(TolvaListEntity::conversations, {}, c.limit, c.offset).data;
        EXPECT_EQ(array(data, "items").size(), c.items) << c.limit << " " << c.offset;
        // count is always the full 120 for every page, including pages past the end.
        EXPECT_EQ(number(data, "count"), 120);
        EXPECT_EQ(member(data, "next_cursor"), c.cursor) << c.limit << " " << c.offset;
    }
    // Newest first, and the second page continues where the first ended.
    JSONValue second = list(TolvaListEntity::conversations, {}, 2, 2).data;
    // Offset 2 skips claude:119 and claude:118, the two newest.
    EXPECT_THAT(column(second, "items"), ElementsAre("claude:117", "claude:116"));
}

TEST_F(ListQueriesTests, FiltersSelectConversations) {
    std::string home = paths::processHomeDirectory();
    ConversationRecord a = makeConversation("claude:a", claude, 1000);
    // a uses an absolute path under the process home directory. b names the same folder with ~,
    // surrounding spaces and a trailing slash, so the project filter below treats the two as one
    // folder.
    a.projectPath = home + "/work/app";
    ConversationRecord b = makeConversation("claude:b", claude, 2000);
    b.projectPath = "  ~/work/app/  ";
    ConversationRecord hidden = makeConversation("claude:hidden", claude, 3000);
    hidden.isHidden = true;
    ConversationRecord blank = makeConversation("claude:blank", claude, 4000);
    // A path made only of spaces, stored to check how blanks are handled.
    blank.projectPath = "   ";
    ConversationRecord other = makeConversation("codex:x", codex, 5000);
    library.store(makeBatch(claude, {a, b, hidden, blank},
                            {modelMessage(a, 0, "gpt-5"), modelMessage(hidden, 0, "gpt-5")}));
    library.store(makeBatch(codex, {other}, {modelMessage(other, 0, "GPT-5")}));

    auto selected = [&](AnalyticsFilters filters) { return ids(TolvaListEntity::conversations, filters); };
    // Hidden conversations are left out by default, and the rest are ordered newest update first.
    EXPECT_THAT(selected({}), ElementsAre("codex:x", "claude:blank", "claude:b", "claude:a"));
    AnalyticsFilters withHidden;
    withHidden.includeHidden = true;
    EXPECT_EQ(selected(withHidden).size(), 5u);

    AnalyticsFilters kinds;
    // gemini has no rows. The listed kinds act as a set, and matching any one of them is enough.
    kinds.sourceKinds = {SourceKind::codex, SourceKind::gemini};
    EXPECT_THAT(selected(kinds), ElementsAre("codex:x"));
    // Adding claude's installation to the codex kind yields nothing, so separate filter fields
    // combine with AND.
    kinds.installationIDs = {claude.id};
    EXPECT_TRUE(selected(kinds).empty());

    AnalyticsFilters byConversation;
    byConversation.conversationIDs = {"claude:a", "a"};  // "a" is only the source's own id
    EXPECT_THAT(selected(byConversation), ElementsAre("claude:a"));

    AnalyticsFilters byProject;
    // ~ expansion and the dot segment resolve to the same folder as a and b.
    byProject.projectPaths = {"~/work/./app"};
    EXPECT_THAT(selected(byProject), ElementsAre("claude:b", "claude:a"));
    // The text "unassigned" selects nothing here, not even blank, whose path is only spaces.
    byProject.projectPaths = {"unassigned"};
    EXPECT_TRUE(selected(byProject).empty());
    byProject.projectPaths = {"  ", ""};  // nothing but blanks restricts nothing
    // 4 is every visible conversation, the same as with no filter.
    EXPECT_EQ(selected(byProject).size(), 4u);

    AnalyticsFilters byModel;
    byModel.models = {"gpt-5"};  // case matters
    // codex:x used "GPT-5", so it does not match. hidden is excluded because includeHidden is off.
    EXPECT_THAT(selected(byModel), ElementsAre("claude:a"));
    byModel.includeHidden = true;
    EXPECT_THAT(selected(byModel), ElementsAre("claude:hidden", "claude:a")) << "with its facts";
    byModel.models = {" gpt-5"};
    // Model names are not trimmed before comparing.
    EXPECT_TRUE(selected(byModel).empty());
}

TEST_F(ListQueriesTests, NamesCompareCanonically) {
    // The same word, once as a precomposed code point and once as e plus a combining accent. Data
    // is stored decomposed and looked up composed, yet both the id filter and the tool filter
    // match.
    std::string composed = "caf\u00e9", decomposed = "cafe\u0301";
    ConversationRecord conversation = makeConversation("claude:" + decomposed, claude, 1000);
    library.store(makeBatch(claude, {conversation}, {toolMessage(conversation, 0, decomposed)}));

    AnalyticsFilters byID;
    byID.conversationIDs = {"claude:" + composed};
    EXPECT_EQ(ids(TolvaListEntity::conversations, byID).size(), 1u);
    AnalyticsFilters byTool;
    byTool.tools = {composed};
    EXPECT_EQ(ids(TolvaListEntity::conversations, byTool).size(), 1u);
}

TEST_F(ListQueriesTests, ClientsCountConversationsInWindowAndEveryInstallation) {
    SourceInstallation secondClaude = makeInstallation("claude:/second", SourceKind::claude, "Claude 2");
    // A disabled installation with no conversations, which still counts toward installation_count
    // below.
    secondClaude.isEnabled = false;
    library.store(makeBatch(
        claude, {makeConversation("claude:1", claude, 1000), makeConversation("claude:2", claude, 5000)}));
    library.store(makeBatch(secondClaude, {}));
    library.store(makeBatch(codex, {makeConversation("codex:1", codex, 100)}));

    AnalyticsFilters filters;
    // since 900 drops codex:1 at time 100, so no codex client appears. The claude client reports
    // installation_count 2: secondClaude is counted even though the installation filter leaves it
    // out.
    filters.since = 900;
    filters.installationIDs = {claude.id, codex.id};
    JSONValue data = list(TolvaListEntity::clients, filters).data;
    // The display name "Claude Code" is the client's own name, not the installation's "Claude A".
    EXPECT_EQ(data, JSONValue(JSONValue::Object{
                        {"items", JSONValue::Array{JSONValue::Object{{"id", "claude"},
                                                                     {"display_name", "Claude Code"},
                                                                     {"conversation_count", 2},
                                                                     {"installation_count", 2}}}},
                        {"count", 1},
                        {"next_cursor", nullptr}}));
}

TEST_F(ListQueriesTests, InstallationsFollowTheirConversations) {
    // An installation with no conversations, named so that it would sort first by name.
    SourceInstallation empty = makeInstallation("claude:/empty", SourceKind::claude, "alpha");
    ConversationRecord withModel = makeConversation("codex:m", codex, 1000);
    library.store(makeBatch(claude, {makeConversation("claude:1", claude, 1000)}));
    library.store(makeBatch(codex, {withModel}, {modelMessage(withModel, 0, "gpt-5")}));
    library.store(makeBatch(empty, {}));

    // Ordered by display name ignoring case: alpha, Claude A, codex B.
    EXPECT_THAT(ids(TolvaListEntity::installations), ElementsAre("claude:/a", "codex:/b"));
    AnalyticsFilters noMatch;
    noMatch.models = {"gpt-nothing"};
    // A model filter that matches no conversation returns every installation, the empty one
    // included.
    EXPECT_THAT(ids(TolvaListEntity::installations, noMatch),
                ElementsAre("claude:/empty", "claude:/a", "codex:/b"));
    // In that same case the source kind still restricts the result.
    noMatch.sourceKinds = {SourceKind::claude};
    EXPECT_THAT(ids(TolvaListEntity::installations, noMatch), ElementsAre("claude:/empty", "claude:/a"));
    AnalyticsFilters oneMatch;
    oneMatch.models = {"gpt-5"};
    oneMatch.until = 1;  // the window never removes an installation
    // gpt-5 occurs only in codex:m, so only its installation is returned.
    EXPECT_THAT(ids(TolvaListEntity::installations, oneMatch), ElementsAre("codex:/b"));

    JSONValue item = array(list(TolvaListEntity::installations, oneMatch).data, "items").front();
    // last_sync_at is copied from the item itself and only checked to be a string below. Every
    // other field is compared exactly.
    EXPECT_EQ(item, JSONValue(JSONValue::Object{{"id", "codex:/b"},
                                                {"kind", "codex"},
                                                {"display_name", "codex B"},
                                                {"root_path", "/roots/codex:/b"},
                                                {"access_mode", "readOnly"},
                                                {"is_beta", false},
                                                {"is_enabled", true},
                                                {"health_status", "healthy"},
                                                {"health_message", nullptr},
                                                {"last_sync_at", member(item, "last_sync_at")},
                                                {"metadata_json", nullptr}}));
    EXPECT_TRUE(member(item, "last_sync_at").stringValue());
}

TEST_F(ListQueriesTests, ProjectsGroupNormalisedPaths) {
    std::string home = paths::processHomeDirectory();
    std::vector<ConversationRecord> conversations;
    // Entries 1 and 2 are the same folder written two ways. Entries 3, 4 and 5 have no path, an
    // empty path and a whitespace-only path.
    for (auto [id, path] :
         std::vector<std::pair<std::string, std::optional<std::string>>>{{"1", home + "/work/app"},
                                                                         {"2", "~/work/app/"},
                                                                         {"3", std::nullopt},
                                                                         {"4", ""},
                                                                         {"5", " \n"},
                                                                         {"6", "/zeta"},
                                                                         {"7", "/Alpha"}}) {
        ConversationRecord conversation = makeConversation("claude:" + id, claude, 1000);
        conversation.projectPath = path;
        conversations.push_back(conversation);
    }
    library.store(makeBatch(claude, conversations));
    JSONValue data = list(TolvaListEntity::projects).data;
    // The expected order matches conversation counts 3, 2, 1 and 1: the no-project group, then the
    // home folder, then /Alpha before /zeta.
    EXPECT_THAT(column(data, "items"), ElementsAre("unassigned", home + "/work/app", "/Alpha", "/zeta"));
    EXPECT_THAT(column(data, "items", "display_name"),
                ElementsAre("No Project Folder", home + "/work/app", "/Alpha", "/zeta"));
    // 3 counts conversations 3, 4 and 5 together.
    EXPECT_EQ(number(array(data, "items")[0], "conversation_count"), 3);
    EXPECT_THAT(strings(member(array(data, "items")[0], "source_kinds")), ElementsAre("claude"));
}

TEST_F(ListQueriesTests, FactNamesCountConversationsInWindow) {
    ConversationRecord early = makeConversation("claude:early", claude, 1000);
    ConversationRecord late = makeConversation("claude:late", claude, 5000);
    ConversationRecord other = makeConversation("codex:1", codex, 5000);
    library.store(makeBatch(claude, {early, late},
                            {toolMessage(early, 0, "Bash"), toolMessage(late, 0, "Bash"),
                             toolMessage(late, 1, "Edit"), toolMessage(late, 2, "bash")}));
    library.store(makeBatch(codex, {other}, {toolMessage(other, 0, "Edit"), toolMessage(other, 1, "Edit")}));

    JSONValue data = list(TolvaListEntity::tools).data;
    // Names are case-sensitive, so Bash and bash are separate entries. Bash and Edit both count 2,
    // and bash counts 1.
    EXPECT_THAT(column(data, "items"), ElementsAre("Bash", "Edit", "bash"));
    const JSONValue& edit = array(data, "items")[1];
    EXPECT_EQ(text(edit, "name"), "Edit");
    // codex:1 has two Edit messages but adds only 1, because counts are of conversations, not
    // messages.
    EXPECT_EQ(number(edit, "conversation_count"), 2);
    EXPECT_THAT(strings(member(edit, "source_kinds")), ElementsAre("claude", "codex"));

    AnalyticsFilters window;
    // since 4000 drops early, at time 1000. Edit keeps late and codex:1 for 2 and moves first,
    // while Bash keeps only late.
    window.since = 4000;
    data = list(TolvaListEntity::tools, window).data;
    EXPECT_EQ(number(array(data, "items")[0], "conversation_count"), 2);  // Edit: late and codex
    EXPECT_EQ(number(array(data, "items")[1], "conversation_count"), 1);  // Bash: late only
}

TEST_F(ListQueriesTests, ConversationItemsAndOrder) {
    ConversationRecord hidden = makeConversation("claude:hidden", claude, 3000, "Hidden");
    hidden.isHidden = true;
    hidden.subtitle = "";
    ConversationRecord lower = makeConversation("claude:2", claude, 1000, "alpha");
    ConversationRecord upper = makeConversation("claude:1", claude, 1000, "Alpha");
    ConversationRecord sameB = makeConversation("claude:B", claude, 1000, "Same");
    ConversationRecord samea = makeConversation("claude:a", claude, 1000, "Same");
    ConversationRecord createdLater = makeConversation("claude:z", claude, 1000, "zz");
    createdLater.createdAt = 999;
    library.store(makeBatch(claude, {hidden, samea, lower, upper, sameB, createdLater},
                            {modelMessage(hidden, 0, "gpt-5")}));

    AnalyticsFilters filters;
    filters.includeHidden = true;
    JSONValue data = list(TolvaListEntity::conversations, filters).data;
    // Later update first; then later creation; then title ignoring case, the stored order deciding
    // between "alpha" and "Alpha" (stored first); exactly equal titles by stable id.
    EXPECT_THAT(column(data, "items"),
                ElementsAre("claude:hidden", "claude:z", "claude:2", "claude:1", "claude:B", "claude:a"));
    const JSONValue& item = array(data, "items")[0];
    // Listed conversations leave out system_prompt_count, which get includes.
    EXPECT_EQ(item.member("system_prompt_count"), nullptr);
    // An empty subtitle stays an empty string rather than becoming null.
    EXPECT_EQ(text(item, "subtitle"), "");
    EXPECT_TRUE(member(item, "project_path").isNull());
    EXPECT_EQ(member(item, "is_hidden"), JSONValue(true));
    EXPECT_EQ(strings(member(item, "models")), std::vector<std::string>{"gpt-5"})
        << "a hidden conversation listed shows its facts, as getting it does";
    const JSONValue got = library.service().get(TolvaGetEntity::conversation, "claude:hidden").data;
    EXPECT_EQ(strings(member(item, "models")),
              strings(member(member(member(got, "item"), "conversation"), "models")));
    // Update time 3000 seconds after the epoch renders as 00:50:00.
    EXPECT_EQ(text(item, "updated_at"), "1970-01-01T00:50:00.000Z");

    // The models list honours includeHidden, because gpt-5 comes only from the hidden
    // conversation.
    EXPECT_THAT(column(list(TolvaListEntity::models, filters).data, "items", "name"), ElementsAre("gpt-5"));
    EXPECT_TRUE(array(list(TolvaListEntity::models).data, "items").empty()) << "not without the hidden ones";
}

TEST_F(ListQueriesTests, MessagesNewestFirstWithExcerpts) {
    ConversationRecord a = makeConversation("claude:a", claude, 1000);
    ConversationRecord b = makeConversation("claude:b", claude, 1000);
    a.projectPath = "/p/";
    std::string longText(300, 'x');
    std::string emoji;
    // 250 pairs of e and a combining accent, which is 500 code points.
    for (int i = 0; i < 250; ++i) emoji += "e\u0301";
    library.store(makeBatch(
        claude, {a, b},
        {makeMessage(a, 0, longText, 100), makeMessage(a, 1, emoji, 200), makeMessage(b, 0, "b0", 200),
         makeMessage(a, 2, "late", 300, ConversationRole::assistant)}));

    AnalyticsFilters filters;
    filters.conversationIDs = {"claude:a", "claude:b"};
    // until 250 drops a:2, stored at 300. Because conversation ids are given, the query carries no
    // broad warning.
    filters.until = 250;
    TolvaQueryResult result = list(TolvaListEntity::messages, filters);
    EXPECT_TRUE(result.warnings.empty());
    // Newest first. a:1 and b:0 share time 200, and a:1 is listed ahead.
    EXPECT_THAT(column(result.data, "items"),
                ElementsAre("claude:a:message:1", "claude:b:message:0", "claude:a:message:0"));
    const JSONValue::Array& items = array(result.data, "items");
    // 300 x characters are cut to 240.
    EXPECT_EQ(text(items[2], "text_excerpt"), std::string(240, 'x'));
    std::string expected;
    for (int i = 0; i < 240; ++i) expected += "e\u0301";
    // The excerpt keeps 240 whole pairs. The limit counts letter-plus-accent clusters, not code
    // points, and never separates an accent from its letter.
    EXPECT_EQ(text(items[0], "text_excerpt"), expected);
    // The stored "/p/" comes back as "/p".
    EXPECT_EQ(text(items[0], "project_path"), "/p");
    EXPECT_EQ(text(items[0], "source_kind"), "claude");
    EXPECT_EQ(number(items[0], "ordinal"), 1);
    EXPECT_EQ(text(items[0], "role"), "user");

    AnalyticsFilters byProject;
    // A project filter alone still draws the broad warning.
    byProject.projectPaths = {"/p"};
    EXPECT_THAT(list(TolvaListEntity::messages, byProject).warnings,
                ElementsAre(LibraryListQueries::kBroadMessagesWarning));
}

TEST_F(ListQueriesTests, UnknownStoredTextsReadAsTheirFallbacks) {
    library.store(makeBatch(claude, {makeConversation("claude:a", claude, 1000)}));
    // The raw row uses a source kind and a fact type that the code has no case for.
    library.execute(
        "INSERT INTO analytics_facts (id, conversation_id, source_kind, observed_at, fact_type, name) "
        "VALUES ('odd', 'claude:a', 'mystery', 1000, 'Widget', 'Probe')");
    JSONValue data = list(TolvaListEntity::tools).data;
    EXPECT_THAT(column(data, "items"), ElementsAre("Probe"));  // an unknown fact type reads as a tool
    // The unknown source kind 'mystery' is reported as codex.
    EXPECT_THAT(strings(member(array(data, "items")[0], "source_kinds")), ElementsAre("codex"));
    AnalyticsFilters byTool;
    byTool.tools = {"Probe"};
    EXPECT_THAT(ids(TolvaListEntity::conversations, byTool), ElementsAre("claude:a"));
}

TEST_F(ListQueriesTests, OverflowingDateTextReadsAsTheDefaultDate) {
    library.store(makeBatch(claude, {makeConversation("claude:a", claude, 1000)}));
    // '1e400' overflows a double, and 'soon' is not a number. Both read back as the default date
    // below.
    library.execute("UPDATE conversations SET updated_at = '1e400', created_at = 'soon'");
    JSONValue data = list(TolvaListEntity::conversations).data;
    ASSERT_EQ(array(data, "items").size(), 1u) << JSONRendering::render(data, true);
    const JSONValue& item = array(data, "items").front();
    EXPECT_EQ(text(item, "updated_at"), "0001-01-01T00:00:00.000Z");
    EXPECT_EQ(text(item, "created_at"), "0001-01-01T00:00:00.000Z");
}

TEST_F(ListQueriesTests, DatesReadAsTheLibraryDatabaseReadsThem) {
    library.store(makeBatch(claude, {makeConversation("claude:a", claude, 1000)}));
    // Hexadecimal text keeps its text storage class, and reads as the number it spells.
    library.execute("UPDATE conversations SET updated_at = '0x6553F100', created_at = '0x1.8p1'");
    JSONValue data = list(TolvaListEntity::conversations).data;
    const JSONValue& item = array(data, "items").at(0);
    // The list reports the same seconds that the library's own reader returns, as the check below
    // shows.
    EXPECT_EQ(text(item, "updated_at"), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(text(item, "created_at"), "1970-01-01T00:00:03.000Z");
    // Read all conversations, hidden included, through the database reader to compare stored
    // values.
    const ConversationRecord stored =
        library.db().read([&](LibraryReader& r) { return r.allConversations(true); }).at(0);
    EXPECT_EQ(stored.updatedAt, 1700000000.0);
    EXPECT_EQ(stored.createdAt, 3.0);
}

}  // namespace
}  // namespace tolva::testing
