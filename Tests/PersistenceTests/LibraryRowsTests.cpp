#include <gtest/gtest.h>

#include <cmath>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/LibraryRows.h"
#include "PersistenceTests/LibraryTestSupport.h"

namespace tolva::testing {
namespace {

TEST(LibraryRowsTests, DateFromText) {
    struct Case {
        std::string text;
        std::optional<Date> expected;
    };
    const std::vector<Case> cases = {
        {"1700000000", 1700000000.0},
        {"-12.5", -12.5},
        {"+3e2", 300.0},
        {"0x10", 16.0},
        {"", std::nullopt},
        {" 1700000000", std::nullopt},
        {"\t1", std::nullopt},
        {"1700000000 ", std::nullopt},
        {"17abc", std::nullopt},
        {std::string("1\0"
                     "2",
                     3),
         std::nullopt},
        // Numbers that are not finite are as unreadable as any other bad date.
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryRows::dateFromText(c.text), c.expected) << "text: " << c.text;
}

class LibraryRowsStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        ImportPipeline::replaceImportBatch(
            library.db(),
            makeBatch(makeInstallation("i"), {makeConversation("c", "i")}, {makeMessage("c", 0, "hello")}));
    }

    void exec(const std::string& sql) { library.raw().execute(sql); }

    ConversationRecord storedConversation() {
        return library.db().read([&](LibraryReader& r) { return r.conversationsMatching({"c"}); }).at(0);
    }

    LibraryFixture library;
};

TEST_F(LibraryRowsStoreTests, UnknownEnumerationTextsTakeTheirFallbackCases) {
    exec("UPDATE messages SET role = 'Assistant', content_kind = 'raw_event'");
    auto message = library.db().read([&](LibraryReader& r) { return r.message("c:message:0"); });
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, ConversationRole::unknown);
    EXPECT_EQ(message->contentKind, MessageContentKind::text);

    exec("UPDATE source_installations SET kind = 'nope', access_mode = 'RW', health_status = 'sick'");
    auto installation = library.db().read([&](LibraryReader& r) { return r.installation("i"); });
    ASSERT_TRUE(installation);
    EXPECT_EQ(installation->kind, SourceKind::codex);
    EXPECT_EQ(installation->accessMode, SourceAccessMode::readOnly);
    EXPECT_EQ(installation->healthStatus, SourceHealthStatus::healthy);

    exec("UPDATE analytics_facts SET fact_type = 'weird', source_kind = 'Claude'");
    AnalyticsFactQuery all;
    const auto types = allCases<AnalyticsFactType>();
    all.factTypes = {types.begin(), types.end()};
    all.filters.includeHidden = true;
    auto facts = library.db().read([&](LibraryReader& r) { return r.analyticsFacts(all); });
    ASSERT_FALSE(facts.empty());
    for (const auto& fact : facts) {
        EXPECT_EQ(fact.factType, AnalyticsFactType::tool);
        EXPECT_EQ(fact.sourceKind, SourceKind::codex);
    }

    library.db().saveConversationLink(
        {"l", "c", "d", ConnectorKind::claude, ConversationLinkKind::importedFromMarkdown, 1});
    exec("UPDATE conversation_links SET connector_kind = 'CLAUDE', kind = 'spawn'");
    auto links = library.db().read([&](LibraryReader& r) { return r.allConversationLinks(); });
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].connectorKind, ConnectorKind::codex);
    EXPECT_EQ(links[0].kind, ConversationLinkKind::linkedSpawn);

    exec("INSERT INTO diagnostics VALUES ('d', NULL, 'fatal', 'text', 1)");
    auto diagnostics = library.db().read([&](LibraryReader& r) { return r.diagnostics(); });
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].severity, DiagnosticSeverity::info);
    EXPECT_EQ(diagnostics[0].installationID, std::nullopt);
}

TEST_F(LibraryRowsStoreTests, DatesDecodeLeniently) {
    struct Case {
        std::string storedValue;  // SQL literal
        Date expected;
    };
    // (Numeric-looking text is turned into a number by the column's affinity when stored.)
    const std::vector<Case> cases = {
        {"'1700000000'", 1700000000.0},
        {"'1700000000abc'", kDistantPast},
        {"1700000000000", 1700000000000.0},  // milliseconds stay seconds
        {"X'00'", kDistantPast},
        {"'nan'", kDistantPast},
        {"'-inf'", kDistantPast},
        {"1e999", kDistantPast},  // a stored infinity
        {"-1e999", kDistantPast},
    };
    for (const auto& c : cases) {
        exec("UPDATE conversations SET created_at = " + c.storedValue);
        EXPECT_EQ(storedConversation().createdAt, c.expected) << c.storedValue;
    }

    exec("UPDATE source_installations SET last_sync_at = NULL");
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("i"); })->lastSyncAt,
              std::nullopt);
    exec("UPDATE source_installations SET last_sync_at = 'soon'");
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("i"); })->lastSyncAt,
              std::nullopt);
    exec("UPDATE source_installations SET last_sync_at = 'Infinity'");
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("i"); })->lastSyncAt,
              std::nullopt);

    exec("INSERT INTO import_cursors VALUES ('i', 'k', '{}', 'never')");
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("i"); })->updatedAt,
              kDistantPast);
}

TEST_F(LibraryRowsStoreTests, FlagsOptionalsAndShapeErrors) {
    exec("UPDATE conversations SET is_hidden = 2");
    EXPECT_TRUE(storedConversation().isHidden);

    exec("INSERT INTO raw_source_blobs VALUES ('b', 'i', NULL, 'jsonl', '/p', 'content', 1)");
    auto detail = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c"); });
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->rawBlobs.size(), 1u);
    EXPECT_EQ(detail->rawBlobs[0].conversationID, std::nullopt);

    // A count stored as text cannot be read: the read fails instead of guessing.
    exec("UPDATE conversations SET message_count = 'many'");
    EXPECT_THROW(library.db().read([&](LibraryReader& r) { return r.allConversations(true); }),
                 DatabaseError);
}

}  // namespace
}  // namespace tolva::testing
