/*
 * Tests the library's write side: syncing installations, whole and streamed import batches,
 * chunked writes bounded by count and bytes, rewrites of conversations read again, the full-text
 * tables kept beside the stored rows, the log left or copied in at close, busy errors and use from
 * several threads. Most tests use the LibraryWriterTests fixture, which owns a new library in a
 * temporary home and an installation "inst". These tests write through ImportPipeline or
 * TolvaDatabase and then compare what LibraryReader returns with counts taken over a second raw
 * connection to the same file. expectFullTextInStep runs after writes to check that each full-text
 * table mirrors its rows one for one. Other tests build their own LibraryFixture objects so they
 * can compare two libraries, set a short busy timeout or reopen the file. Failures are injected
 * through triggers created on the raw connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <thread>

#include "AppCore/AnalyticsFactExtractor.h"
#include "LibrarySync/ImportPipeline.h"
#include "Persistence/ImportWrites.h"
#include "Persistence/Internal/StoredText.h"
#include "Persistence/LibraryRows.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/DatabaseError.h"

namespace tolva::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh LibraryFixture, so it starts with an empty library file, a clock fixed at
// 5000 and a busy timeout of ten seconds.
class LibraryWriterTests : public ::testing::Test {
protected:
    // Runs on the fixture's raw connection and returns the integer in the first column of the
    // first row, so it suits COUNT(*) queries only.
    std::int64_t count(const std::string& sql) { return library.count(sql); }

    // Every full-text row mirrors exactly one stored row, with the same rowid and key.
    void expectFullTextInStep() {
        // Equal counts alone would not catch a full-text row that belongs to the wrong message.
        // The join below therefore also requires rowid, id, conversation and text to agree.
        // Together with the equal counts, this means each message has exactly one matching
        // full-text row.
        EXPECT_EQ(count("SELECT COUNT(*) FROM message_fts"), count("SELECT COUNT(*) FROM messages"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM message_fts f JOIN messages m ON m.rowid = f.rowid "
                        "AND m.stable_id = f.message_id AND m.conversation_id = f.conversation_id AND m.text "
                        "= f.text"),
                  count("SELECT COUNT(*) FROM messages"));
        // The conversation index is checked by its own integrity command rather than by a join.
        expectConversationFullTextInStep(library);
        // The COALESCE lets a NULL value_text or excerpt match an empty indexed text, the same
        // rule the AbsentTexts test checks for conversation subtitles and previews.
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM analytics_fact_fts f JOIN analytics_facts a ON a.rowid = f.rowid "
                  "AND a.id = f.fact_id AND a.name = f.name AND COALESCE(a.value_text, '') = f.value_text "
                  "AND COALESCE(a.excerpt, '') = f.excerpt"),
            count("SELECT COUNT(*) FROM analytics_facts"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM analytics_fact_fts"),
                  count("SELECT COUNT(*) FROM analytics_facts"));
    }

    // Keeps only the conversations of one installation and sorts their ids, so tests can compare
    // the result with a literal list whatever order the reader returns.
    std::vector<std::string> storedIDs(const std::string& installationID) {
        std::vector<std::string> ids;
        for (const auto& c : library.db().read([&](LibraryReader& r) { return r.allConversations(true); })) {
            if (c.installationID == installationID) ids.push_back(c.stableID);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A batch of `n` conversations "c0"… with two messages each and one blob each.
    SourceImportBatch fullBatch(const SourceInstallation& installation, int n,
                                const std::string& prefix = "c") {
        auto batch = makeBatch(installation);
        for (int i = 0; i < n; ++i) {
            std::string id = prefix + std::to_string(i);
            batch.conversations.push_back(makeConversation(id, installation.id, 1000 + i));
            batch.messages.push_back(makeMessage(id, 0, "question about " + id));
            batch.messages.push_back(makeMessage(id, 1, "answer", 1001, ConversationRole::assistant));
            batch.rawBlobs.push_back(makeBlob(id + ":blob", installation.id, id));
        }
        return batch;
    }

    LibraryFixture library;
    SourceInstallation installation = makeInstallation("inst");
};

// Every field set on the installation, including its health, metadata, access mode and flags, must
// read back exactly as synced.
TEST_F(LibraryWriterTests, SyncInstallationsWritesFieldsAsGiven) {
    auto degraded = installation;
    degraded.healthStatus = SourceHealthStatus::degraded;
    degraded.healthMessage = "It failed";
    degraded.metadataJSON = "{\"a\":1}";
    degraded.accessMode = SourceAccessMode::writable;
    degraded.isBeta = true;
    degraded.isEnabled = false;
    // "other" is synced alongside so that the empty sync at the end has two rows it must leave in
    // place.
    library.db().syncInstallations({degraded, makeInstallation("other")});
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("inst"); }), degraded);

    // An import stamps the current time; a later sync with an absent time writes NULL back.
    ImportPipeline::replaceImportBatch(library.db(), makeBatch(installation));
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("inst"); })->lastSyncAt, 5000);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("inst"); })->healthStatus,
              SourceHealthStatus::healthy);
    // The synced record carries no lastSyncAt, and the sync writes that absence through instead of
    // keeping 5000.
    library.db().syncInstallations({installation});
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.installation("inst"); })->lastSyncAt,
              std::nullopt);

    library.db().syncInstallations({});
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.listInstallations(); }).size(),
              2u);  // never deletes
}

// One batch with a cursor, diagnostics, conversation blobs and installation blobs, checking what
// is kept and what is dropped.
TEST_F(LibraryWriterTests, BatchStoresEverythingAndFacts) {
    auto batch = fullBatch(installation, 3);
    batch.cursor = ImportCursor{"inst", "v1", "{\"f\":1}", 42};
    // The second diagnostic belongs to another installation, yet it is still stored, as the count
    // of two below shows.
    batch.diagnostics = {DiagnosticRecord{"warn-inst", "inst", DiagnosticSeverity::warning, "Odd file", 7},
                         DiagnosticRecord{"elsewhere", "another", DiagnosticSeverity::error, "Other", 8}};
    batch.rawBlobs.push_back(makeBlob("whole", "inst", std::nullopt));
    // The message's conversation is not in the batch, so the message is dropped. The blob pointing
    // at that same conversation is kept. That gives five blobs: three conversation blobs, plus
    // "whole", plus "stranger-blob".
    batch.messages.push_back(makeMessage("stranger", 0, "no conversation"));  // not written
    batch.rawBlobs.push_back(makeBlob("stranger-blob", "inst", "stranger"));  // written
    ImportPipeline::replaceImportBatch(library.db(), batch);

    EXPECT_EQ(storedIDs("inst"), (std::vector<std::string>{"c0", "c1", "c2"}));
    // Three conversations with two messages each.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM raw_source_blobs"), 5);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), batch.cursor);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.diagnostics(); }).size(), 2u);
    EXPECT_FALSE(library.db().read([&](LibraryReader& r) { return r.message("stranger:message:0"); }));

    // Each conversation holds exactly the facts extracted from its normalised form.
    auto stored = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c1"); });
    ASSERT_TRUE(stored);
    auto expected = AnalyticsFactExtractor::extractFacts(stored->conversation, stored->messages,
                                                         {makeBlob("c1:blob", "inst", "c1")});
    AnalyticsFactQuery query;
    query.filters.conversationIDs = {"c1"};
    // Hidden facts are included, so no fact is filtered out of the comparison.
    query.filters.includeHidden = true;
    auto facts = library.db().read([&](LibraryReader& r) { return r.analyticsFacts(query); });
    // Equal sizes plus membership of every expected fact make the two sets equal, as long as the
    // expected facts are distinct.
    EXPECT_EQ(facts.size(), expected.size());
    for (const auto& fact : expected)
        EXPECT_NE(std::find(facts.begin(), facts.end(), fact), facts.end()) << fact.id;
    expectFullTextInStep();
}

TEST_F(LibraryWriterTests, EmptyBatchEmptiesTheInstallationButNotOthers) {
    auto batch = fullBatch(installation, 2);
    batch.cursor = ImportCursor{"inst", "v1", "{}", 1};
    batch.diagnostics = {DiagnosticRecord{"d-inst", "inst", DiagnosticSeverity::info, "x", 1}};
    batch.rawBlobs.push_back(makeBlob("whole", "inst", std::nullopt));
    ImportPipeline::replaceImportBatch(library.db(), batch);
    // A second installation written afterwards shows that emptying "inst" does not reach into
    // other installations.
    ImportPipeline::replaceImportBatch(library.db(), fullBatch(makeInstallation("other"), 1, "o"));

    // An empty batch for "inst" removes its conversations, messages, blobs (including the
    // installation-level one), facts, cursor and diagnostics. The installation row itself stays.
    ImportPipeline::replaceImportBatch(library.db(), makeBatch(installation));
    EXPECT_TRUE(storedIDs("inst").empty());
    EXPECT_EQ(storedIDs("other"), std::vector<std::string>{"o0"});
    // LIKE 'c%' selects only the ids of "inst", because the other installation's ids start with
    // "o".
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE conversation_id LIKE 'c%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM raw_source_blobs WHERE installation_id = 'inst'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM analytics_facts WHERE conversation_id LIKE 'c%'"), 0);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), std::nullopt);
    EXPECT_TRUE(library.db().read([&](LibraryReader& r) { return r.diagnostics(); }).empty());
    EXPECT_TRUE(library.db().read([&](LibraryReader& r) { return r.installation("inst"); }));
    expectFullTextInStep();
}

// Three outcomes for conversations: listed as retained but absent from the batch, retained and
// present, and neither.
TEST_F(LibraryWriterTests, RetainedConversationsKeepTheirDataAndBlobs) {
    auto first = fullBatch(installation, 3);
    first.rawBlobs.push_back(makeBlob("whole", "inst", std::nullopt));
    ImportPipeline::replaceImportBatch(library.db(), first);
    auto before = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c0"); });

    // c0 retained untouched, c1 retained and rewritten, c2 dropped.
    auto next =
        makeBatch(installation, {makeConversation("c1", "inst", 9000)}, {makeMessage("c1", 0, "rewritten")});
    next.retainedConversationIDs = {"c0", "c1"};
    // Replacing the blob list leaves the batch with only c1's new blob, so c1's old blob and the
    // "whole" blob get no new copy.
    next.rawBlobs = {makeBlob("c1:new-blob", "inst", "c1")};
    ImportPipeline::replaceImportBatch(library.db(), next);

    EXPECT_EQ(storedIDs("inst"), (std::vector<std::string>{"c0", "c1"}));
    auto kept = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c0"); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->conversation, before->conversation);
    EXPECT_EQ(kept->messages, before->messages);
    auto rewritten = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c1"); });
    ASSERT_TRUE(rewritten);
    std::vector<std::string> blobIDs;
    for (const auto& blob : rewritten->rawBlobs) blobIDs.push_back(blob.id);
    EXPECT_EQ(blobIDs, std::vector<std::string>{"c1:new-blob"});  // installation-level blob gone too
    // Retention covers a conversation's blobs: c0:blob survives although the batch carries no blob
    // for c0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM raw_source_blobs WHERE id = 'c0:blob'"), 1);
    EXPECT_EQ(rewritten->messages.size(), 1u);
    EXPECT_EQ(rewritten->conversation.updatedAt, 9000);
    expectFullTextInStep();
}

// Kept ids travel to the database as one JSON text: ids that need escaping, or that are not valid
// UTF-8, must still match exactly.
TEST_F(LibraryWriterTests, RetainedIdsOfAnyBytesAreKeptAndOnlyTheOthersDropped) {
    // The ids cover JSON escapes, a control byte, bytes that are not valid UTF-8, valid multi-byte
    // UTF-8, text shaped like a JSON array, and the empty string. Each id gets a "-stale" sibling
    // that must be dropped.
    const std::vector<std::string> awkward = {"q\"uote",   "back\\slash", "tab\there",
                                              "nul\x01",   "bad\xFF\xFE", "caf\xC3\xA9",
                                              "slash/\\/", "[\"array\"]", ""};
    auto first = makeBatch(installation);
    for (const auto& id : awkward) {
        first.conversations.push_back(makeConversation(id, "inst"));
        first.conversations.push_back(makeConversation(id + "-stale", "inst"));
    }
    ImportPipeline::replaceImportBatch(library.db(), first);
    // The other installation holds an id that starts with one of the stale ids of "inst". It must
    // survive, so the drop stays within "inst".
    ImportPipeline::replaceImportBatch(library.db(),
                                       fullBatch(makeInstallation("other"), 1, "bad\xFF\xFE-stale"));

    auto next = makeBatch(installation);
    next.retainedConversationIDs = {awkward.begin(), awkward.end()};
    ImportPipeline::replaceImportBatch(library.db(), next);

    std::vector<std::string> expected = awkward;
    std::sort(expected.begin(), expected.end());
    // Each retained id survives byte for byte, and every "-stale" id is gone.
    EXPECT_EQ(storedIDs("inst"), expected);
    EXPECT_EQ(storedIDs("other"), std::vector<std::string>{"bad\xFF\xFE-stale0"});
    expectFullTextInStep();
}

// A streamed import stores the installation's own blobs as the whole batch of the same parts would:
// one stored again with the same content (and a new date), one with new content, one dropped, one
// new, and a conversation's blob stored again as an installation blob.
TEST(LibraryWriterStreamTests, InstallationBlobsEndAsTheWholeBatchLeavesThem) {
    // Both libraries receive the same two imports, one as a whole batch and one streamed, and
    // their blob rows must agree after each import.
    const SourceInstallation installation = makeInstallation("inst");
    // Builds an "inst" blob with the given content and date, optionally tied to a conversation.
    const auto blob = [&](const std::string& id, const std::string& content, Date createdAt,
                          std::optional<std::string> conversation = std::nullopt) {
        RawSourceBlob b = makeBlob(id, "inst", std::move(conversation), createdAt);
        b.content = content;
        return b;
    };
    // Against the first import, the second keeps "history" with the same 300000 bytes but date 2,
    // changes "changes", omits "dropped", adds "added", and brings "c:blob" back with no
    // conversation.
    const std::vector<std::vector<RawSourceBlob>> imports = {
        {blob("history", std::string(300000, 'h'), 1), blob("changes", "old", 1), blob("dropped", "x", 1)},
        {blob("history", std::string(300000, 'h'), 2), blob("changes", "new", 2), blob("added", "y", 2),
         blob("c:blob", "now the installation's", 2)},
    };
    // The row dump compares content by length, a 40-byte prefix and SQLite's storage type, so both
    // libraries must also store content in the same form. It also includes the date column named
    // by kRawSourceBlobDate.
    const auto stored = [](LibraryFixture& library) {
        std::vector<std::string> rows;
        auto statement = library.raw().prepare(
            "SELECT id, installation_id, IFNULL(conversation_id, '-'), blob_type, source_path, "
            "length(content), substr(content, 1, 40), typeof(content), " +
            std::string(LibraryRows::kRawSourceBlobDate) + " FROM raw_source_blobs ORDER BY id");
        while (statement.step()) {
            std::string row;
            // Nine columns, matching the select list.
            for (int column = 0; column < 9; ++column) row += statement.string(column) + "|";
            rows.push_back(row);
        }
        return rows;
    };

    LibraryFixture streamed, whole;
    for (std::size_t i = 0; i < imports.size(); ++i) {
        // updatedAt becomes 1000+i, so the conversation differs between the two imports.
        ConversationRecord conversation = makeConversation("c", "inst", 1000 + static_cast<Date>(i));
        SourceImportBatch batch = makeBatch(installation, {conversation}, {makeMessage("c", 0, "hello")});
        // Only the first import ties "c:blob" to conversation c. It is added before the
        // installation blobs, so the streamed side can take it as rawBlobs.front().
        if (i == 0) batch.rawBlobs.push_back(blob("c:blob", "the conversation's", 1, "c"));
        batch.rawBlobs.insert(batch.rawBlobs.end(), imports[i].begin(), imports[i].end());
        batch.cursor = ImportCursor{"inst", "v1", "{}", static_cast<Date>(i)};
        ImportPipeline::replaceImportBatch(whole.db(), batch);

        // The streamed side hands over the conversation with its own blobs through
        // sink.conversation. The installation blobs and the cursor come last, through finish.
        ImportPipeline::streamImportBatch(streamed.db(), installation, [&](ImportBatchSink& sink) {
            ImportedConversation imported{conversation, {makeMessage("c", 0, "hello")}, {}};
            if (i == 0) imported.rawBlobs.push_back(batch.rawBlobs.front());
            sink.conversation(std::move(imported));
            ImportBatchEnd end;
            end.rawBlobs = imports[i];
            end.cursor = batch.cursor;
            sink.finish(std::move(end));
        });
        EXPECT_EQ(stored(streamed), stored(whole)) << "import " << i;
    }
    // The date of "history" must move to 2 even though its content is unchanged.
    EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM raw_source_blobs WHERE id = 'history' AND " +
                             std::string(LibraryRows::kRawSourceBlobDate) + " = 2"),
              1);
}

TEST_F(LibraryWriterTests, LargeBatchIsWrittenInChunksAndRewritesAreIdempotent) {
    // 120 conversations are more than the 100 the failure test below finds committed before its
    // failing chunk, so this batch spans several transactions.
    auto batch = fullBatch(installation, 120);
    batch.cursor = ImportCursor{"inst", "v1", "{}", 1};
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(storedIDs("inst").size(), 120u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 240);
    // Writing the same batch again must replace rows, not add them, so the count stays at 240.
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 240);
    expectFullTextInStep();
}

TEST_F(LibraryWriterTests, CursorIsStoredOnlyOnceEveryConversationIsWritten) {
    auto old = fullBatch(installation, 1);
    old.cursor = ImportCursor{"inst", "v1", "{\"old\":true}", 1};
    ImportPipeline::replaceImportBatch(library.db(), old);

    // Writing the third chunk fails.
    library.raw().execute(
        "CREATE TRIGGER injected_failure BEFORE INSERT ON conversations WHEN NEW.stable_id = 'c110' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    auto batch = fullBatch(installation, 120);
    batch.cursor = ImportCursor{"inst", "v1", "{\"new\":true}", 2};
    // The trigger's abort reaches the caller as a DatabaseError.
    EXPECT_THROW(ImportPipeline::replaceImportBatch(library.db(), batch), DatabaseError);

    // The earlier chunks are written, but the previous cursor stays, so the next import rereads.
    EXPECT_EQ(storedIDs("inst").size(), 100u);
    // The cursor is stored only after the last conversation is written, so the failed import
    // leaves the cursor from the import before it.
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), old.cursor);
    expectFullTextInStep();

    library.raw().execute("DROP TRIGGER injected_failure");
    // With the trigger gone, the same batch completes and its cursor replaces the old one.
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), batch.cursor);
    EXPECT_EQ(storedIDs("inst").size(), 120u);

    // A batch without conversations stores (here: removes) the cursor at once.
    ImportPipeline::replaceImportBatch(library.db(), makeBatch(installation));
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), std::nullopt);
}

// A chunk closes at its byte bound before its count bound: a conversation as large as the bound
// is written in a transaction of its own, which the failure of the next one leaves committed.
TEST_F(LibraryWriterTests, ChunksCloseAtTheirByteBound) {
    // c0's first message alone carries kChunkBytes plus two quote bytes of raw JSON. Its chunk
    // reaches the byte bound with one conversation and closes before c1.
    auto batch = fullBatch(installation, 2);
    batch.messages[0].rawJSON = "\"" + std::string(ImportWrites::kChunkBytes, 'x') + "\"";
    // Failing on c1 shows that c0's transaction was committed on its own.
    library.raw().execute(
        "CREATE TRIGGER injected_failure BEFORE INSERT ON conversations WHEN NEW.stable_id = 'c1' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(ImportPipeline::replaceImportBatch(library.db(), batch), DatabaseError);
    // Only c0, the one conversation whose transaction committed, is stored.
    EXPECT_EQ(storedIDs("inst"), std::vector<std::string>{"c0"});
    expectFullTextInStep();
}

TEST_F(LibraryWriterTests, ConversationStoredUnderAnotherInstallationIsTakenOver) {
    // shared0 is first stored under "first" with two messages.
    ImportPipeline::replaceImportBatch(library.db(), fullBatch(makeInstallation("first"), 1, "shared"));
    // The same stable id arrives under "inst" with a single message at ordinal 5. The row must
    // move to "inst", and its messages must be replaced, not merged.
    auto batch =
        makeBatch(installation, {makeConversation("shared0", "inst")}, {makeMessage("shared0", 5, "new")});
    ImportPipeline::replaceImportBatch(library.db(), batch);
    auto detail = library.db().read([&](LibraryReader& r) { return r.conversationDetail("shared0"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.installationID, "inst");
    ASSERT_EQ(detail->messages.size(), 1u);
    EXPECT_EQ(detail->messages[0].text, "new");
    expectFullTextInStep();
}

// The conversation full-text rows are made from the conversations' rows: a conversation written
// again with other texts, or removed, must leave no words of its earlier texts behind.
TEST_F(LibraryWriterTests, ConversationsWrittenAgainOrRemovedAreFoundByTheirNewTextsOnly) {
    // Builds a conversation of "inst" with the given title, subtitle and preview, each of which
    // goes into the conversation full-text row.
    const auto conversation = [&](const std::string& id, const std::string& title,
                                  std::optional<std::string> subtitle, std::optional<std::string> preview) {
        ConversationRecord c = makeConversation(id, installation.id);
        c.title = title;
        c.subtitle = std::move(subtitle);
        c.lastMessagePreview = std::move(preview);
        return c;
    };
    // The first write: three conversations with distinct words, and c without a subtitle.
    ImportPipeline::replaceImportBatch(
        library.db(), makeBatch(installation, {conversation("a", "aardvark", "badger", "caracal"),
                                               conversation("b", "dingo", "echidna", "ferret"),
                                               conversation("c", "gazelle", std::nullopt, "hyena")}));
    expectConversationFullTextInStep(library);
    // The second write drops c, gives a entirely new texts, and keeps b's title while clearing its
    // subtitle and preview.
    ImportPipeline::replaceImportBatch(
        library.db(), makeBatch(installation, {conversation("a", "ibex", "jackal", "koala"),
                                               conversation("b", "dingo", std::nullopt, std::nullopt)}));
    expectConversationFullTextInStep(library);

    // Each word maps to the ids its search must return. Words found only in earlier texts, or in
    // the removed conversation c, must return nothing.
    const std::pair<const char*, std::vector<std::string>> searches[] = {
        {"aardvark", {}},  {"badger", {}},   {"caracal", {}},  {"echidna", {}},
        {"ferret", {}},    {"gazelle", {}},  {"hyena", {}},    {"ibex", {"a"}},
        {"jackal", {"a"}}, {"koala", {"a"}}, {"dingo", {"b"}},
    };
    for (const auto& [word, expected] : searches) {
        SCOPED_TRACE(word);
        ConversationQuery query;
        query.searchText = word;
        std::vector<std::string> found;
        for (const auto& c : library.db().read([&](LibraryReader& r) { return r.listConversations(query); }))
            found.push_back(c.stableID);
        EXPECT_EQ(found, expected);
    }
}

TEST_F(LibraryWriterTests, MessageMovedToAnotherConversationLeavesNoStaleSearchRow) {
    ImportPipeline::replaceImportBatch(
        library.db(), makeBatch(installation, {makeConversation("a", "inst")},
                                {makeMessage("a", 0, "walrus"), makeMessage("a", 1, "seal")}));
    // The message keeps the stable id of a's first message but now belongs to b under another
    // installation, so the row and its search text must move with it.
    auto moved = makeMessage("b", 0, "narwhal");
    moved.stableID = "a:message:0";
    ImportPipeline::replaceImportBatch(
        library.db(), makeBatch(makeInstallation("other"), {makeConversation("b", "other")}, {moved}));

    ConversationQuery query;
    query.searchText = "walrus";
    // a still holds "seal" under "inst", but no search row for "walrus" may remain under either
    // conversation.
    EXPECT_TRUE(library.db().read([&](LibraryReader& r) { return r.listConversations(query); }).empty());
    query.searchText = "narwhal";
    ASSERT_EQ(library.db().read([&](LibraryReader& r) { return r.listConversations(query); }).size(), 1u);
    expectFullTextInStep();
}

// A conversation read again keeps the rows (and full-text rows) of the messages that lead it
// unchanged; from its first difference on its messages are written anew, so that the library ends
// as one built from the last batch alone, in the same order.
TEST(LibraryWriterReimportTests, AConversationReadAgainKeepsOnlyItsUnchangedLeadingMessages) {
    // Long enough to be stored compressed.
    const std::string longJSON = R"({"text":")" + std::string(600, 'q') + R"("})";
    // Builds a message of conversation c, with raw JSON only when some is given.
    const auto message = [&](std::int64_t ordinal, const std::string& text, const std::string& json = {}) {
        MessageRecord m = makeMessage("c", ordinal, text);
        if (!json.empty()) m.rawJSON = json;
        return m;
    };
    // keptRows counts the leading rows whose rowid must survive the second write. found and gone
    // list words that must then match one conversation or none.
    struct Case {
        const char* name;
        std::vector<MessageRecord> before, after;
        std::size_t keptRows;
        std::vector<std::string> found, gone;
    };
    // In "a text changed in place", the first difference is at ordinal 1, so walrus keeps its row
    // while seal and orca are written anew: three rows, one kept, two inserts. In "only the raw
    // JSON changed", the text matches but the JSON differs, so the difference still counts. In
    // "reordered", the first message already differs, so nothing is kept.
    const std::vector<Case> cases = {
        {"messages appended",
         {message(0, "walrus", longJSON), message(1, "seal")},
         {message(0, "walrus", longJSON), message(1, "seal"), message(2, "narwhal", longJSON)},
         2,
         {"walrus", "seal", "narwhal"},
         {}},
        {"a text changed in place",
         {message(0, "walrus"), message(1, "seal"), message(2, "orca")},
         {message(0, "walrus"), message(1, "dugong"), message(2, "orca")},
         1,
         {"walrus", "dugong", "orca"},
         {"seal"}},
        {"only the raw JSON changed",
         {message(0, "walrus", longJSON), message(1, "seal", longJSON)},
         {message(0, "walrus", longJSON), message(1, "seal", longJSON + " ")},
         1,
         {"walrus", "seal"},
         {}},
        {"cut short",
         {message(0, "walrus"), message(1, "seal")},
         {message(0, "walrus")},
         1,
         {"walrus"},
         {"seal"}},
        {"reordered",
         {message(0, "walrus"), message(1, "seal")},
         {message(1, "seal"), message(0, "walrus")},
         0,
         {"walrus", "seal"},
         {}},
    };
    // Each call replaces the batch of "inst" with conversation c holding the given messages.
    const auto write = [](LibraryFixture& library, const std::vector<MessageRecord>& messages) {
        ImportPipeline::replaceImportBatch(
            library.db(), makeBatch(makeInstallation("inst"), {makeConversation("c", "inst")}, messages));
    };
    struct Row {
        std::int64_t rowid;
        std::string id, text, rawJSON;
    };
    // Reads message rows in rowid order. raw_json goes through StoredText::read because long JSON
    // may be stored compressed, and NULL is shown as "null".
    const auto rows = [](LibraryFixture& library) {
        std::vector<Row> result;
        auto row =
            library.raw().prepare("SELECT rowid, stable_id, text, raw_json FROM messages ORDER BY rowid");
        while (row.step())
            result.push_back({row.integer(0), row.string(1), row.string(2),
                              row.isNull(3) ? "null" : StoredText::read(row, 3)});
        return result;
    };
    const auto matches = [](LibraryFixture& library, const std::string& word) {
        ConversationQuery query;
        query.searchText = word;
        return library.db().read([&](LibraryReader& r) { return r.listConversations(query); }).size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFixture again;
        write(again, c.before);
        const std::vector<Row> before = rows(again);
        // The counting table and trigger are created after the first write, so only inserts made
        // by the second write are counted.
        again.raw().execute("CREATE TABLE written (n INTEGER)");
        again.raw().execute(
            "CREATE TRIGGER count_written AFTER INSERT ON messages BEGIN INSERT INTO written "
            "VALUES (NEW.rowid); END");
        write(again, c.after);
        // A library built from the second message list alone is the reference the rewritten one
        // must match.
        LibraryFixture scratch;
        write(scratch, c.after);

        const std::vector<Row> after = rows(again), built = rows(scratch);
        // Rows are compared by position in rowid order. Kept rows and new rows must therefore end
        // in the order a fresh build gives them.
        ASSERT_EQ(after.size(), built.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].id, built[i].id);
            EXPECT_EQ(after[i].text, built[i].text);
            EXPECT_EQ(after[i].rawJSON, built[i].rawJSON);
            // Only the first keptRows rows must keep their rowid from before.
            if (i < c.keptRows) {
                EXPECT_EQ(after[i].rowid, before[i].rowid) << after[i].id;
            }
        }
        // For example, "messages appended" ends with three rows, two of them kept, so exactly one
        // insert fires the trigger.
        EXPECT_EQ(again.count("SELECT COUNT(*) FROM written"),
                  static_cast<std::int64_t>(after.size() - c.keptRows))
            << "only the messages after the kept ones are written";
        // Every message must have a full-text row with the same rowid, id and text, and no
        // full-text row may be left over.
        EXPECT_EQ(again.count("SELECT COUNT(*) FROM message_fts f JOIN messages m ON m.rowid = f.rowid AND "
                              "m.stable_id = f.message_id AND m.text = f.text"),
                  static_cast<std::int64_t>(after.size()));
        EXPECT_EQ(again.count("SELECT COUNT(*) FROM message_fts"), static_cast<std::int64_t>(after.size()));
        for (const std::string& word : c.found) EXPECT_EQ(matches(again, word), 1u) << word;
        for (const std::string& word : c.gone) EXPECT_EQ(matches(again, word), 0u) << word;
    }
}

// A library closed after a small write leaves its log for the next opening, which reads it back
// (a read-only connection as well); a large log is copied into the file at close. Either way the
// file a first import builds aside never takes over a log left beside a library since removed.
TEST(LibraryCloseTests, ASmallLogIsLeftForTheNextOpeningAndALargeOneCopiedIn) {
    TemporaryDirectory home;
    const AppRuntimeEnvironment environment(home.path());
    const std::string file = environment.libraryFileURL().string();
    // A read-only connection that never creates the file, used to inspect the library without
    // opening it through TolvaDatabase.
    SQLiteConnection::Options readOnlyLibrary = writable(std::chrono::milliseconds(10000));
    readOnlyLibrary.readOnly = true;
    readOnlyLibrary.create = false;
    // Each call constructs a new TolvaDatabase on the same home, which is closed when the returned
    // pointer goes away.
    const auto open = [&](bool aside = false) {
        TolvaDatabase::Options options{std::chrono::milliseconds(10000), std::make_shared<FixedClock>(5000)};
        options.buildFirstImportAside = aside;
        return std::make_unique<TolvaDatabase>(environment, options);
    };
    const auto importConversation = [](TolvaDatabase& db, const std::string& id, const std::string& text) {
        ImportPipeline::replaceImportBatch(
            db, makeBatch(makeInstallation(id), {makeConversation(id, id)}, {makeMessage(id, 0, text)}));
    };
    // Opens a fresh read-only connection on each call, so it sees the file together with whatever
    // log lies beside it at that moment.
    const auto storedTexts = [&] {
        SQLiteConnection reader(file, readOnlyLibrary);
        std::vector<std::string> texts;
        auto row = reader.prepare("SELECT text FROM messages ORDER BY stable_id");
        while (row.step()) texts.push_back(row.string(0));
        return texts;
    };

    // The temporary returned by open() is destroyed at the end of this statement, so the library
    // is closed before the checks below.
    importConversation(*open(), "small", "walrus");
    // "-wal" is SQLite's write-ahead log file beside the database.
    EXPECT_GT(std::filesystem::file_size(file + "-wal"), 0u) << "the log is left";
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"walrus"});
    EXPECT_EQ(
        open()->read([](LibraryReader& r) { return r.conversationDetail("small"); })->messages.at(0).text,
        "walrus");

    // 3 << 20 is 3145728 bytes of text, which leaves a log large enough to be copied in at close.
    importConversation(*open(), "large", std::string(3 << 20, 'x'));
    EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << "a large log is copied in and removed";
    EXPECT_EQ(storedTexts().size(), 2u);
    // The rows are ordered by stable_id, and "large" sorts before "small".
    EXPECT_EQ(storedTexts().front(), std::string(3 << 20, 'x'));

    // This leaves a log behind; removing the main file then orphans that log.
    importConversation(*open(), "left", "seal");
    ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
    std::filesystem::remove(file);
    {
        // With aside set, the first import is built in a separate file, and placeFirstImport moves
        // it into place.
        const auto db = open(true);
        importConversation(*db, "fresh", "narwhal");
        EXPECT_TRUE(db->placeFirstImport());
    }
    // Only "narwhal" is present: nothing from the orphaned log, or from the removed file, came
    // back.
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"narwhal"});
    SQLiteConnection check(file, readOnlyLibrary);
    EXPECT_EQ(check.queryText("PRAGMA integrity_check"), "ok");
}

TEST_F(LibraryWriterTests, AbsentTextsAreNullInRowsAndEmptyInFullText) {
    auto conversation = makeConversation("c", "inst");
    ImportPipeline::replaceImportBatch(library.db(), makeBatch(installation, {conversation}));
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM conversations WHERE subtitle IS NULL AND last_message_preview IS NULL"),
        1);
    // Absent texts are NULL in conversation rows but empty strings in the conversation full-text
    // row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM conversation_fts WHERE subtitle = '' AND preview = ''"), 1);
}

TEST_F(LibraryWriterTests, SavingALinkTwiceKeepsOneRowWithTheSecond) {
    // Both saves use the id "l", so the second save must replace the first.
    ConversationLink link{"l", "a", "b", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 1};
    library.db().saveConversationLink(link);
    link.linkedConversationID = "c";
    link.connectorKind = ConnectorKind::gemini;
    library.db().saveConversationLink(link);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.allConversationLinks(); }),
              std::vector<ConversationLink>{link});

    // Deleting the conversations leaves links in place.
    ImportPipeline::replaceImportBatch(library.db(), makeBatch(installation));
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.allConversationLinks(); }).size(), 1u);
}

TEST(LibraryWriterBusyTests, WritesWaitForAnotherProcessAndFailBusyBeyondTheTimeout) {
    // A 300 ms busy timeout keeps the failing writes short.
    LibraryFixture library(300ms);
    const std::string path = library.environment().libraryFileURL().string();
    SQLiteConnection other(path, writable(1000ms));
    // BEGIN IMMEDIATE holds the write lock on the file until the ROLLBACK below.
    other.execute("BEGIN IMMEDIATE");
    // Every kind of write reports the library's own busy text, never SQLite's.
    const std::vector<std::function<void()>> writes = {
        [&] { library.db().syncInstallations({makeInstallation("a")}); },
        [&] { ImportPipeline::replaceImportBatch(library.db(), makeBatch(makeInstallation("a"))); },
        [&] {
            ImportPipeline::streamImportBatch(library.db(), makeInstallation("a"), [](ImportBatchSink& sink) {
                sink.conversation({makeConversation("c", "a"), {makeMessage("c", 0, "hello")}, {}});
                sink.finish({});
            });
        },
    };
    // Each write must throw; one that returns is reported as a failure.
    for (const auto& write : writes) {
        try {
            write();
            ADD_FAILURE() << "the write should have failed";
        } catch (const TolvaDatabaseInitializationError& error) {
            EXPECT_EQ(error.path(), path);
            // SQLite's own busy text must not appear, and the library's wording must.
            EXPECT_EQ(std::string(error.what()).find("database is locked"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("because the database is busy"), std::string::npos);
        }
    }
    // Reads go on while another process writes.
    EXPECT_TRUE(library.db().read([&](LibraryReader& r) { return r.listInstallations(); }).empty());

    // The lock is released after 100 ms, well within the 300 ms timeout, so the sync below waits
    // and then succeeds.
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        other.execute("ROLLBACK");
    });
    EXPECT_NO_THROW(library.db().syncInstallations({makeInstallation("a")}));
    release.join();
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.listInstallations(); }).size(), 1u);
}

}  // namespace
}  // namespace tolva::testing

namespace tolva::testing {
namespace {

// The callback throws a DatabaseError with SQLite's busy code 5 and another file's path. It must
// pass through as DatabaseError rather than being turned into the library's own busy error.
TEST(LibraryWriterBusyTests, AnotherDatabaseBusyDuringAnImportKeepsItsOwnError) {
    LibraryFixture library;
    EXPECT_THROW(
        ImportPipeline::streamImportBatch(
            library.db(), makeInstallation("a"),
            [](ImportBatchSink&) { throw DatabaseError(5, "database is locked", "/other/tool.db"); }),
        DatabaseError);
}

// Four threads run 15 rounds each. Each round replaces its own installation's batch with a single
// conversation, so each installation ends holding only its last round.
TEST(LibraryConcurrencyTests, OperationsFromSeveralThreadsRunOneAtATime) {
    LibraryFixture library;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&library, t] {
            auto installation = makeInstallation("inst" + std::to_string(t));
            for (int round = 0; round < 15; ++round) {
                std::string id = "t" + std::to_string(t) + "-" + std::to_string(round);
                ImportPipeline::replaceImportBatch(
                    library.db(), makeBatch(installation, {makeConversation(id, installation.id)},
                                            {makeMessage(id, 0, "round " + std::to_string(round))}));
                // A read right after the same thread's write must see that write completely.
                auto detail = library.db().read([&](LibraryReader& r) { return r.conversationDetail(id); });
                EXPECT_TRUE(detail && detail->messages.size() == 1);
                library.db().read([&](LibraryReader& r) { return r.listConversations({}); });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four installations with one conversation each: 4 conversations, 4 messages, and 4 message
    // full-text rows.
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.allConversations(true); }).size(), 4u);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM messages"), 4);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM message_fts"), 4);
}

}  // namespace
}  // namespace tolva::testing
