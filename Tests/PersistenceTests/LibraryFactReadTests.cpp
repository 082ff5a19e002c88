#include <gtest/gtest.h>

#include "LibrarySync/ImportPipeline.h"
#include "PersistenceTests/LibraryTestSupport.h"

namespace tolva::testing {
namespace {

std::set<AnalyticsFactType> everyType() {
    auto all = allCases<AnalyticsFactType>();
    return {all.begin(), all.end()};
}

class LibraryFactReadTests : public ::testing::Test {
protected:
    void SetUp() override {
        auto visible = makeConversation("v", "A");
        auto hidden = makeConversation("h", "A");
        hidden.isHidden = true;
        ImportPipeline::replaceImportBatch(db(), makeBatch(makeInstallation("A"), {visible, hidden}));
        ImportPipeline::replaceImportBatch(db(),
                                           makeBatch(makeInstallation("B"), {makeConversation("w", "B")}));
        // Facts written here, so the reads are checked against known rows.
        library.raw().execute("DELETE FROM analytics_facts");
        insertFact("f1", "v", "model", 100, "claude", "'/p'");
        insertFact("f2", "v", "tool", 200, "claude", "NULL");
        insertFact("f3", "h", "tool", 300, "claude", "NULL");
        insertFact("f4", "w", "cost_usd", 150, "codex", "'/q'");
        insertFact("f5", "gone", "model", 250, "claude", "NULL");
        insertFact("f6", "v", "weird", 50, "claude", "NULL");
    }

    void insertFact(const std::string& id, const std::string& conversation, const std::string& type,
                    double observed, const std::string& kind, const std::string& projectSQL) {
        library.raw().execute("INSERT INTO analytics_facts VALUES ('" + id + "', '" + conversation +
                              "', NULL, '" + kind + "', " + projectSQL + ", " + std::to_string(observed) +
                              ", '" + type + "', 'name', NULL, 1.5, 'usd', NULL, NULL, NULL)");
    }

    std::vector<std::string> facts(const AnalyticsFactQuery& query) {
        std::vector<std::string> result;
        for (const auto& fact : db().read([&](LibraryReader& r) { return r.analyticsFacts(query); }))
            result.push_back(fact.id);
        return result;
    }

    AnalyticsFactQuery everything() {
        AnalyticsFactQuery query;
        query.factTypes = everyType();
        query.filters.includeHidden = true;
        return query;
    }

    TolvaDatabase& db() { return library.db(); }
    LibraryFixture library;
};

using IDs = std::vector<std::string>;

TEST_F(LibraryFactReadTests, TypesAndVisibility) {
    EXPECT_EQ(facts(everything()), (IDs{"f3", "f5", "f2", "f4", "f1", "f6"}));

    auto visibleOnly = everything();
    visibleOnly.filters.includeHidden = false;  // hidden and orphaned facts are left out
    EXPECT_EQ(facts(visibleOnly), (IDs{"f2", "f4", "f1", "f6"}));

    auto emptyTypes = everything();
    emptyTypes.factTypes = {};  // every known type, so an unknown stored type is left out
    EXPECT_EQ(facts(emptyTypes), (IDs{"f3", "f5", "f2", "f4", "f1"}));

    auto tools = everything();
    tools.factTypes = {AnalyticsFactType::tool};
    EXPECT_EQ(facts(tools), (IDs{"f3", "f2"}));

    auto decoded = db().read([&](LibraryReader& r) { return r.analyticsFacts(tools); }).at(1);
    EXPECT_EQ(decoded.conversationID, "v");
    EXPECT_EQ(decoded.valueNumber, 1.5);
    EXPECT_EQ(decoded.unit, "usd");
    EXPECT_EQ(decoded.valueText, std::nullopt);
}

TEST_F(LibraryFactReadTests, FiltersCombine) {
    auto range = everything();
    range.filters.since = 150;
    range.filters.until = 250;  // both inclusive
    EXPECT_EQ(facts(range), (IDs{"f5", "f2", "f4"}));

    auto kinds = everything();
    kinds.filters.sourceKinds = {SourceKind::codex};
    EXPECT_EQ(facts(kinds), IDs{"f4"});

    auto installations = everything();
    installations.filters.installationIDs = {"B"};
    EXPECT_EQ(facts(installations), IDs{"f4"});

    auto conversations = everything();
    conversations.filters.conversationIDs = {"v"};
    EXPECT_EQ(facts(conversations), (IDs{"f2", "f1", "f6"}));

    auto projects = everything();
    projects.filters.projectPaths = {"/p", "/elsewhere"};
    EXPECT_EQ(facts(projects), IDs{"f1"});

    auto both = conversations;
    both.filters.since = 100;
    both.factTypes = {AnalyticsFactType::model};
    EXPECT_EQ(facts(both), IDs{"f1"});
}

TEST_F(LibraryFactReadTests, Paging) {
    struct Case {
        std::optional<std::int64_t> limit;
        std::int64_t offset;
        IDs expected;
    };
    const std::vector<Case> cases = {
        {0, 0, {}},
        {-3, 0, {}},
        {2, 1, {"f5", "f2"}},
        {2, -4, {"f3", "f5"}},
        {std::nullopt, 5, {"f6"}},
        {std::nullopt, -1, {"f3", "f5", "f2", "f4", "f1", "f6"}},
    };
    for (const auto& c : cases) {
        auto query = everything();
        query.limit = c.limit;
        query.offset = c.offset;
        EXPECT_EQ(facts(query), c.expected) << c.limit.value_or(-99) << " " << c.offset;
    }
}

// Identifier lists longer than SQLite's host-parameter limit (250,000 in this build) still read.
TEST_F(LibraryFactReadTests, IdentifierListsBeyondTheParameterLimit) {
    std::set<std::string> many;
    for (int i = 0; i < 250'001; ++i) many.insert("id-" + std::to_string(i));
    many.insert("v");
    many.insert("w");

    std::vector<std::string> found;
    for (const auto& c : db().read([&](LibraryReader& r) { return r.conversationsMatching(many); }))
        found.push_back(c.stableID);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (IDs{"v", "w"}));

    EXPECT_TRUE(db().read([&](LibraryReader& r) { return r.messageCountsByConversation(many); }).empty());

    auto query = everything();
    query.filters.conversationIDs = many;
    EXPECT_EQ(facts(query), (IDs{"f2", "f4", "f1", "f6"}));
    query.filters.conversationIDs = {};
    query.filters.installationIDs = many;
    query.filters.installationIDs.insert("A");
    EXPECT_EQ(facts(query), (IDs{"f3", "f2", "f1", "f6"}));
}

TEST_F(LibraryFactReadTests, IdentifiersWithQuotesBackslashesAndOddBytesMatchExactly) {
    std::string odd = "q\"uo\\te\n\x01\xff";
    auto conversation = makeConversation(odd, "C");
    ImportPipeline::replaceImportBatch(
        db(), makeBatch(makeInstallation("C"), {conversation}, {makeMessage(odd, 0, "x")}));
    auto found = db().read([&](LibraryReader& r) { return r.conversationsMatching({odd, "q"}); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].stableID, odd);
    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.messageCountsByConversation({odd}); }),
              (std::map<std::string, std::int64_t>{{odd, 1}}));
}

}  // namespace
}  // namespace tolva::testing
