#include <gtest/gtest.h>

#include "LibrarySync/ImportPipeline.h"
#include "PersistenceTests/LibraryTestSupport.h"

namespace tolva::testing {
namespace {

std::vector<std::string> ids(const std::vector<ConversationRecord>& conversations) {
    std::vector<std::string> result;
    for (const auto& c : conversations) result.push_back(c.stableID);
    return result;
}

class LibraryReaderTests : public ::testing::Test {
protected:
    void SetUp() override {
        auto claude = makeInstallation("claude-inst", SourceKind::claude);
        auto login = makeConversation("login", "claude-inst", 300);
        login.title = "Fix the login page";
        login.subtitle = "auth flow";
        login.projectPath = "/work/app";
        auto hidden = makeConversation("hidden", "claude-inst", 400);
        hidden.title = "Hidden login thread";
        hidden.isHidden = true;
        auto both = makeConversation("both", "claude-inst", 200);
        both.title = "Misc";
        auto split = makeConversation("split", "claude-inst", 100);
        split.title = "walrus";
        auto batch =
            makeBatch(claude, {login, hidden, both, split},
                      {makeMessage("login", 0, "please look at the sign-in form", 10),
                       makeMessage("login", 1, "done", 20, ConversationRole::assistant),
                       makeMessage("both", 0, "walrus and narwhal together", 30),
                       makeMessage("split", 0, "narwhal only", 40), makeMessage("split", 1, "bye", 41)});
        batch.rawBlobs = {makeBlob("login-blob", "claude-inst", "login", 5),
                          makeBlob("install-blob", "claude-inst", std::nullopt, 9)};
        batch.diagnostics = {
            DiagnosticRecord{"d-claude", "claude-inst", DiagnosticSeverity::warning, "w", 3}};
        batch.cursor = ImportCursor{"claude-inst", "claude.v1", "{}", 1};
        ImportPipeline::replaceImportBatch(db(), batch);

        auto codexInst = makeInstallation("codex-inst", SourceKind::codex);
        codexInst.displayName = "Zed";
        auto codex = makeConversation("codex:1", "codex-inst", 300, SourceKind::codex);
        codex.title = "apple";
        codex.sourceConversationID = "shared-id";
        auto codex2 = makeConversation("codex:2", "codex-inst", 300, SourceKind::codex);
        codex2.title = "Banana";
        codex2.sourceConversationID = "shared-id";
        ImportPipeline::replaceImportBatch(
            db(), makeBatch(codexInst, {codex, codex2}, {makeMessage("codex:1", 0, "hello codex", 5)}));
        auto lower = makeInstallation("lower");
        lower.displayName = "alpha";
        db().syncInstallations({lower});

        db().saveConversationLink(
            {"l1", "login", "codex:1", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 1});
        db().saveConversationLink(
            {"l2", "codex:2", "login", ConnectorKind::claude, ConversationLinkKind::linkedSpawn, 2});
        db().saveConversationLink(
            {"l3", "x", "y", ConnectorKind::claude, ConversationLinkKind::linkedSpawn, 3});
    }

    TolvaDatabase& db() { return library.db(); }

    std::vector<std::string> search(const std::string& text, bool showHidden = false) {
        ConversationQuery query;
        query.searchText = text;
        query.showHidden = showHidden;
        return ids(db().read([&](LibraryReader& r) { return r.listConversations(query); }));
    }

    LibraryFixture library;
};

TEST_F(LibraryReaderTests, ListFiltersByKindHiddenAndDateInListOrder) {
    ConversationQuery query;
    // Same update time: by title case-insensitively ("apple", "Banana", "Fix the login page").
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.listConversations(query); })),
              (std::vector<std::string>{"codex:1", "codex:2", "login", "both", "split"}));
    query.selectedKinds = {SourceKind::codex};
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.listConversations(query); })),
              (std::vector<std::string>{"codex:1", "codex:2"}));
    query.selectedKinds = {};
    query.showHidden = true;
    query.updatedAfter = 300;  // inclusive
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.listConversations(query); })),
              (std::vector<std::string>{"hidden", "codex:1", "codex:2", "login"}));

    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.allConversations(false); })).size(), 5u);
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.allConversations(true); })).front(), "hidden");
}

TEST_F(LibraryReaderTests, ArchiveFiltersRunAfterTheFetch) {
    ConversationQuery query;
    query.archivedConversationIDs = {"both"};
    query.archivedProjectPaths = {"/work/app"};
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.listConversations(query); })),
              (std::vector<std::string>{"codex:1", "codex:2", "split"}));
}

TEST_F(LibraryReaderTests, FullTextSearch) {
    EXPECT_EQ(search("log"), std::vector<std::string>{"login"});  // prefix search on the title
    EXPECT_EQ(search("log", true), (std::vector<std::string>{"hidden", "login"}));
    EXPECT_TRUE(search("auth sign").empty());
    // Words must meet in the conversation's own texts or in one message.
    EXPECT_EQ(search("login auth"), std::vector<std::string>{"login"});
    EXPECT_EQ(search("walrus narwhal"), std::vector<std::string>{"both"});
    EXPECT_EQ(search("sign-in"), std::vector<std::string>{"login"});
    EXPECT_EQ(search("\"please\", FORM!"), std::vector<std::string>{"login"});
    EXPECT_EQ(search("NOT OR"), std::vector<std::string>{});
    // Blank or punctuation-only search texts search nothing: the whole list comes back.
    EXPECT_EQ(search("   \n").size(), 5u);
    EXPECT_EQ(search("...").size(), 5u);
    EXPECT_EQ(search("\"\"").size(), 5u);
}

TEST_F(LibraryReaderTests, SymbolOnlyWordsDoNotEmptyTheSearch) {
    EXPECT_EQ(search("→ login"), std::vector<std::string>{"login"});
    EXPECT_EQ(search("login ✅ 🚀"), std::vector<std::string>{"login"});
    EXPECT_EQ(search("→").size(), 5u);
}

TEST_F(LibraryReaderTests, LookupsByIDAndSource) {
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) {
                  return r.conversationsMatching({"split", "codex:1", "missing", "hidden"});
              })),
              (std::vector<std::string>{"hidden", "codex:1", "split"}));
    EXPECT_TRUE(db().read([&](LibraryReader& r) { return r.conversationsMatching({}); }).empty());

    auto recent = db().read([&](LibraryReader& r) { return r.mostRecentConversation(SourceKind::claude); });
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->stableID, "hidden");  // hidden ones count
    EXPECT_FALSE(db().read([&](LibraryReader& r) { return r.mostRecentConversation(SourceKind::aider); }));

    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.conversation("shared-id", SourceKind::codex); })
                  ->sourceConversationID,
              "shared-id");
    EXPECT_FALSE(
        db().read([&](LibraryReader& r) { return r.conversation("shared-id", SourceKind::claude); }));
    EXPECT_EQ(ids(db().read([&](LibraryReader& r) { return r.conversationsWithSourceID("shared-id"); })),
              (std::vector<std::string>{"codex:1", "codex:2"}));
    EXPECT_TRUE(db().read([&](LibraryReader& r) { return r.conversationsWithSourceID("nothing"); }).empty());
}

TEST_F(LibraryReaderTests, DetailHoldsEverythingThatBelongsToTheConversation) {
    EXPECT_FALSE(db().read([&](LibraryReader& r) { return r.conversationDetail("missing"); }));
    auto detail = db().read([&](LibraryReader& r) { return r.conversationDetail("login"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.title, "Fix the login page");
    ASSERT_EQ(detail->messages.size(), 2u);
    EXPECT_EQ(detail->messages[0].text, "please look at the sign-in form");
    std::vector<std::string> blobs, links;
    for (const auto& b : detail->rawBlobs) blobs.push_back(b.id);
    for (const auto& l : detail->links) links.push_back(l.id);
    EXPECT_EQ(blobs, (std::vector<std::string>{"install-blob", "login-blob"}));  // newest first
    EXPECT_EQ(links, (std::vector<std::string>{"l2", "l1"}));
    ASSERT_EQ(detail->diagnostics.size(), 1u);
    EXPECT_EQ(detail->diagnostics[0].id, "d-claude");
}

TEST_F(LibraryReaderTests, InstallationsCursorsDiagnosticsAndLinks) {
    std::vector<std::string> names;
    for (const auto& i : db().read([&](LibraryReader& r) { return r.listInstallations(); }))
        names.push_back(i.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"Installation claude-inst", "Zed", "alpha"}));  // byte order
    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.installation("codex-inst"); })->kind,
              SourceKind::codex);
    EXPECT_FALSE(db().read([&](LibraryReader& r) { return r.installation("nope"); }));
    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.importCursor("claude-inst"); })->cursorKey,
              "claude.v1");
    EXPECT_FALSE(db().read([&](LibraryReader& r) { return r.importCursor("codex-inst"); }));
    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.diagnostics(); }).size(), 1u);
    auto links = db().read([&](LibraryReader& r) { return r.allConversationLinks(); });
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].id, "l3");
}

TEST_F(LibraryReaderTests, MessagesAndCounts) {
    auto all = db().read([&](LibraryReader& r) { return r.allMessages(); });
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].conversationID, "both");
    EXPECT_EQ(all[1].conversationID, "codex:1");
    EXPECT_EQ(all[2].stableID, "login:message:0");
    EXPECT_EQ(all[3].stableID, "login:message:1");
    EXPECT_EQ(db().read([&](LibraryReader& r) { return r.message("split:message:0"); })->text,
              "narwhal only");
    EXPECT_FALSE(db().read([&](LibraryReader& r) { return r.message("nope"); }));

    auto counts = db().read([&](LibraryReader& r) {
        return r.messageCountsByConversation({"login", "split", "codex:2", "missing"});
    });
    EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{{"login", 2}, {"split", 2}}));
    EXPECT_TRUE(db().read([&](LibraryReader& r) { return r.messageCountsByConversation({}); }).empty());
}

TEST_F(LibraryReaderTests, RetroInputsFollowTheListWithTheirOwnMessagesAndBlobs) {
    ConversationQuery query;
    query.searchText = "walrus";
    auto inputs = db().read([&](LibraryReader& r) { return r.retroInputs(query); });
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].conversation.stableID, "both");
    EXPECT_EQ(inputs[0].messages.size(), 1u);
    EXPECT_EQ(inputs[1].conversation.stableID, "split");

    query.searchText = "login";
    inputs = db().read([&](LibraryReader& r) { return r.retroInputs(query); });
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_EQ(inputs[0].rawBlobs.size(), 1u);  // the installation's own blob is not part of it
    EXPECT_EQ(inputs[0].rawBlobs[0].id, "login-blob");

    query.searchText = "nothing-matches-this";
    EXPECT_TRUE(db().read([&](LibraryReader& r) { return r.retroInputs(query); }).empty());
    query = {};
    query.selectedKinds = {SourceKind::codex};
    inputs = db().read([&](LibraryReader& r) { return r.retroInputs(query); });
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_TRUE(inputs[1].messages.empty());
    EXPECT_TRUE(inputs[1].rawBlobs.empty());
}

// The change counter moves with every commit, ours or another connection's, and only then.
TEST_F(LibraryReaderTests, DataVersionChangesOnlyWhenSomethingWasCommitted) {
    const std::int64_t first = db().dataVersion();
    db().read([&](LibraryReader& r) { return r.listConversations({}); });
    db().read([&](LibraryReader& r) { return r.conversationDetail("login"); });
    EXPECT_EQ(db().dataVersion(), first);

    db().saveConversationLink(
        {"l4", "login", "split", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 4});
    const std::int64_t afterOwnWrite = db().dataVersion();
    EXPECT_NE(afterOwnWrite, first);
    EXPECT_EQ(db().dataVersion(), afterOwnWrite);

    library.raw().execute("UPDATE conversations SET title = 'renamed' WHERE stable_id = 'split'");
    EXPECT_NE(db().dataVersion(), afterOwnWrite);
}

// Everything one read() call reads is one snapshot: another connection's commit between two of its
// reads shows only in the next call. A throwing call leaves the database usable.
TEST_F(LibraryReaderTests, OneReadCallSeesOneSnapshot) {
    const auto title = [](LibraryReader& reader) {
        return reader.conversationDetail("split")->conversation.title;
    };
    const auto [before, during] = db().read([&](LibraryReader& reader) {
        std::string first = title(reader);
        library.raw().execute("UPDATE conversations SET title = 'renamed' WHERE stable_id = 'split'");
        return std::pair(first, title(reader));
    });
    EXPECT_EQ(before, during);
    EXPECT_EQ(db().read(title), "renamed");

    EXPECT_THROW(db().read([](LibraryReader&) -> int { throw Error("stopped"); }), Error);
    std::size_t installations = 0;
    db().read([&](LibraryReader& reader) { installations = reader.listInstallations().size(); });
    EXPECT_GT(installations, 0u);
}

}  // namespace
}  // namespace tolva::testing
