// What an import that finds its source as it was writes: no installation row that is as stored,
// no stale check while the kept ids and the installation's conversations are as they were, an
// installation blob found as stored dated beside its row, and a cursor as before left alone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/ImportWrites.h"
#include "Persistence/Internal/StoredText.h"
#include "Persistence/LibraryRows.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/Error.h"

namespace tolva::testing {
namespace {

class UnchangedSyncWritesTests : public ::testing::Test {
protected:
    // Whether anything was committed to the library since the previous call.
    bool committedSinceLastLook() {
        const std::int64_t version = library.count("PRAGMA data_version");
        const bool committed = version != lastVersion_;
        lastVersion_ = version;
        return committed;
    }

    // A streamed import of the given conversations (each a question) and end.
    void streamImport(const std::vector<std::string>& written, ImportBatchEnd end) {
        ImportPipeline::streamImportBatch(library.db(), installation, [&](ImportBatchSink& sink) {
            for (const std::string& id : written) {
                sink.conversation(
                    {makeConversation(id, installation.id), {makeMessage(id, 0, "question")}, {}});
            }
            sink.finish(std::move(end));
        });
    }
    void keepOnly(const std::set<std::string>& retained, const std::vector<std::string>& written = {}) {
        ImportBatchEnd end;
        end.retainedConversationIDs = retained;
        streamImport(written, std::move(end));
    }

    // What a chunk of an import writes, without the import's end.
    void writeChunkOf(const ConversationRecord& conversation) {
        library.db().writeImport([&](ImportWrites& writes) {
            std::vector<AnalyticsFact> noFacts;
            ImportChunk chunk;
            chunk.conversations = {&conversation};
            chunk.facts = {&noFacts};
            writes.writeChunk(chunk);
        });
    }

    std::vector<std::string> storedIDs() {
        std::vector<std::string> ids;
        auto statement = library.raw().prepare(
            "SELECT stable_id FROM conversations WHERE installation_id = 'inst' ORDER BY stable_id");
        while (statement.step()) ids.push_back(statement.string(0));
        return ids;
    }
    bool keptDigestStored() {
        return library.count(
                   "SELECT COUNT(*) FROM installation_kept_conversations WHERE installation_id = "
                   "'inst'") == 1;
    }

    LibraryFixture library;
    SourceInstallation installation = makeInstallation("inst");

private:
    std::int64_t lastVersion_ = -1;
};

TEST_F(UnchangedSyncWritesTests, OnlyInstallationsThatDifferFromTheirRowsAreWritten) {
    SourceInstallation other = makeInstallation("other");
    other.lastSyncAt = 40;
    library.db().syncInstallations({installation, other});
    committedSinceLastLook();

    library.db().syncInstallations({installation, other});
    EXPECT_FALSE(committedSinceLastLook()) << "every row as given: no write at all";

    struct Case {
        const char* change;
        std::function<void(SourceInstallation&)> apply;
    };
    const std::vector<Case> cases = {
        {"display name", [](SourceInstallation& i) { i.displayName = "Renamed"; }},
        {"health", [](SourceInstallation& i) { i.healthStatus = SourceHealthStatus::degraded; }},
        {"health message", [](SourceInstallation& i) { i.healthMessage = "It failed."; }},
        {"last sync absent", [](SourceInstallation& i) { i.lastSyncAt.reset(); }},
        {"metadata", [](SourceInstallation& i) { i.metadataJSON = R"({"a":1})"; }},
        {"enabled", [](SourceInstallation& i) { i.isEnabled = false; }},
    };
    for (const Case& each : cases) {
        SourceInstallation changed = other;
        each.apply(changed);
        library.db().syncInstallations({installation, changed});
        EXPECT_TRUE(committedSinceLastLook()) << each.change;
        EXPECT_EQ(library.db().read([](LibraryReader& r) { return r.installation("other"); }), changed)
            << each.change;
        library.db().syncInstallations({installation, other});
        committedSinceLastLook();
    }
}

// The ids an import keeps are compared with those the previous one kept; whatever changed the
// installation's conversations in between (a chunk of an import killed before its end) makes the
// check run again, and a conversation whose transcript went is always dropped.
TEST_F(UnchangedSyncWritesTests, StaleConversationsAreFoundWhateverWasSkipped) {
    keepOnly({}, {"s1", "s2", "s3"});
    EXPECT_TRUE(keptDigestStored());

    keepOnly({"s1", "s2", "s3"});
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_TRUE(keptDigestStored());

    // A line appended to one session: it is written again, the others kept; nothing goes.
    keepOnly({"s2", "s3"}, {"s1"});
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"s1", "s2", "s3"}));
    EXPECT_TRUE(keptDigestStored()) << "a conversation written again in place keeps the digest";

    // An import killed after a chunk: its conversation stays, and no later end names it.
    writeChunkOf(makeConversation("s4", installation.id));
    EXPECT_FALSE(keptDigestStored());
    keepOnly({"s1", "s2", "s3"});
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"s1", "s2", "s3"})) << "the same ids as before";

    // A transcript removed.
    keepOnly({"s1", "s2"});
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"s1", "s2"}));
    keepOnly({"s1", "s2"});
    EXPECT_EQ(storedIDs(), (std::vector<std::string>{"s1", "s2"}));

    // Another installation taking a conversation over changes this one's set too.
    writeChunkOf(makeConversation("s2", "elsewhere"));
    EXPECT_FALSE(keptDigestStored());
}

// A library stored its kept ids' digest in this form before; another form would make the first sync
// after an update look for stale conversations all over again. The ids written and those retained
// give the same digest as when all are retained.
TEST_F(UnchangedSyncWritesTests, KeptDigestKeepsTheFormEarlierLibrariesStored) {
    const auto storedDigest = [&] {
        auto statement = library.raw().prepare(
            "SELECT kept_digest FROM installation_kept_conversations WHERE installation_id = 'inst'");
        return statement.step() ? statement.string(0) : std::string();
    };
    const std::string expected = "3:9200494328154133962:14380304887947202671";
    keepOnly({"s3"}, {"s2", "s1"});
    EXPECT_EQ(storedDigest(), expected);
    keepOnly({"s1", "s2", "s3"});
    EXPECT_EQ(storedDigest(), expected);
}

// The date a blob found as stored takes is shown wherever its row's was, without its row being
// written; a row written again shows its own date, even an earlier one.
TEST_F(UnchangedSyncWritesTests, BlobFoundAsStoredIsDatedBesideItsRow) {
    RawSourceBlob history = makeBlob("inst:history", installation.id, std::nullopt, 10);
    history.content = std::string(300000, 'h');
    const auto importWith = [&](const RawSourceBlob& blob, bool asBefore) {
        ImportBatchEnd end;
        end.rawBlobs = {blob};
        if (asBefore) end.blobsAsBefore = {blob.id};
        streamImport({"c"}, std::move(end));
    };
    const auto shownDates = [&] {
        const auto detail = library.db().read([](LibraryReader& r) { return r.conversationDetail("c"); });
        std::vector<Date> dates;
        for (const auto& blob : detail->rawBlobs) dates.push_back(blob.createdAt);
        return dates;
    };
    const auto rowDate = [&] {
        return library.count(
            "SELECT CAST(created_at AS INTEGER) FROM raw_source_blobs WHERE id = 'inst:history'");
    };

    importWith(history, false);
    history.createdAt = 20;
    importWith(history, true);
    EXPECT_EQ(shownDates(), std::vector<Date>{20});
    EXPECT_EQ(rowDate(), 10) << "the row is not written again";
    history.createdAt = 30;
    importWith(history, false);  // compared with what is stored, found the same
    EXPECT_EQ(shownDates(), std::vector<Date>{30});
    EXPECT_EQ(rowDate(), 10);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM raw_source_blobs WHERE " +
                            std::string(LibraryRows::kRawSourceBlobDate) + " = 30"),
              1);

    history.content = "rewritten";
    history.createdAt = 5;
    importWith(history, false);
    EXPECT_EQ(shownDates(), std::vector<Date>{5});
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM installation_blob_dates"), 0);
}

// A blob the source vouches for without reading it is dated when its row is held, read only when
// the row is gone, and never stored empty: a read that fails leaves the whole end unwritten.
TEST_F(UnchangedSyncWritesTests, BlobGivenWithoutItsContentIsReadOnlyWhenItsRowIsGone) {
    RawSourceBlob history = makeBlob("inst:history", installation.id, std::nullopt, 10);
    history.content = "the history";
    int reads = 0;
    const auto importUnread = [&](Date date, std::function<std::string()> read) {
        RawSourceBlob unread = history;
        unread.content.clear();
        unread.createdAt = date;
        ImportBatchEnd end;
        end.rawBlobs = {unread};
        end.blobsAsBefore = {unread.id};
        end.blobContentLoaders.emplace(unread.id, std::move(read));
        end.cursor =
            ImportCursor{installation.id, "v1", "payload " + std::to_string(static_cast<int>(date)), date};
        streamImport({"c"}, std::move(end));
    };
    const auto counted = [&](std::string text) {
        return [&reads, text] {
            ++reads;
            return text;
        };
    };
    const auto storedContent = [&] {
        auto statement =
            library.raw().prepare("SELECT content FROM raw_source_blobs WHERE id = 'inst:history'");
        return statement.step() ? std::optional<std::string>(StoredText::read(statement, 0)) : std::nullopt;
    };
    const auto storedCursor = [&] {
        return library.db()
            .read([&](LibraryReader& r) { return r.importCursor(installation.id); })
            ->payloadJSON;
    };

    ImportBatchEnd first;
    first.rawBlobs = {history};
    streamImport({"c"}, std::move(first));
    importUnread(20, counted("never read"));
    EXPECT_EQ(reads, 0) << "the row is held: only its date changes";
    EXPECT_EQ(storedContent(), "the history");

    library.raw().execute("DELETE FROM raw_source_blobs WHERE id = 'inst:history'");
    importUnread(30, counted("read again"));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(storedContent(), "read again");

    library.raw().execute("DELETE FROM raw_source_blobs WHERE id = 'inst:history'");
    EXPECT_THROW(importUnread(40, []() -> std::string { throw Error("The file couldn't be read."); }), Error);
    EXPECT_EQ(storedContent(), std::nullopt) << "not stored empty";
    EXPECT_EQ(storedCursor(), "payload 30") << "nothing of that end was committed";
}

TEST_F(UnchangedSyncWritesTests, CursorAsBeforeIsLeftAsStored) {
    const auto importWith = [&](const std::string& key, Date date, bool asBefore) {
        ImportBatchEnd end;
        end.cursor = ImportCursor{installation.id, key, "payload", date};
        end.cursorAsBefore = asBefore;
        streamImport({}, std::move(end));
        return library.db().read([&](LibraryReader& r) { return r.importCursor(installation.id); });
    };
    importWith("v1", 1, false);
    EXPECT_EQ(importWith("v1", 2, true), (ImportCursor{installation.id, "v1", "payload", 1}));
    EXPECT_EQ(importWith("v2", 3, true), (ImportCursor{installation.id, "v2", "payload", 3}))
        << "a cursor of another key is stored";
    EXPECT_EQ(importWith("v2", 4, false), (ImportCursor{installation.id, "v2", "payload", 4}));
}

// The content version follows what the library's reads give, not the dates a sync stamps: an
// import that finds its source as it was (a new date of last sync, its diagnostic and its blob
// dated anew) leaves it, while every change a reader would see moves it, whoever writes.
TEST_F(UnchangedSyncWritesTests, TheContentVersionMovesWithWhatReadsGiveNotWithTheDatesOfASync) {
    const auto endAt = [&](Date date, const std::string& warning) {
        ImportBatchEnd end;
        end.retainedConversationIDs = {"s1", "s2"};
        end.diagnostics = {{"d1", installation.id, DiagnosticSeverity::warning, warning, date}};
        end.rawBlobs = {makeBlob("history", installation.id, std::nullopt, date)};
        end.blobsAsBefore = {"history"};
        return end;
    };
    keepOnly({}, {"s1", "s2"});
    streamImport({}, endAt(10, "One line was skipped."));
    std::int64_t content = library.db().contentVersion();
    std::int64_t data = library.db().dataVersion();

    library.clock().set(5000);  // a later sync finds everything as it was
    streamImport({}, endAt(20, "One line was skipped."));
    EXPECT_NE(library.db().dataVersion(), data);
    EXPECT_EQ(library.db().contentVersion(), content);
    ASSERT_EQ(library.db().read([](LibraryReader& r) { return r.installation("inst"); })->lastSyncAt, 5000);

    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const std::vector<Case> changes = {
        {"a diagnostic's words", [&] { streamImport({}, endAt(30, "Two lines were skipped.")); }},
        {"a diagnostic gone",
         [&] {
             ImportBatchEnd end = endAt(30, "");
             end.diagnostics.clear();
             streamImport({}, std::move(end));
         }},
        {"a conversation written", [&] { streamImport({"s1"}, endAt(30, "")); }},
        {"a conversation gone",
         [&] {
             ImportBatchEnd end = endAt(30, "");
             end.retainedConversationIDs = {"s1"};
             streamImport({}, std::move(end));
         }},
        {"an installation's health",
         [&] {
             SourceInstallation degraded = installation;
             degraded.healthStatus = SourceHealthStatus::degraded;
             library.db().syncInstallations({degraded});
         }},
        {"a link saved",
         [&] {
             library.db().saveConversationLink(
                 {"l1", "s1", "s9", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 4});
         }},
        {"a message changed by another connection",
         [&] { library.raw().execute("UPDATE messages SET text = 'edited' WHERE conversation_id = 's1'"); }},
        {"a blob changed by another connection",
         [&] {
             library.raw().execute("UPDATE raw_source_blobs SET content = 'other' WHERE id = 'history'");
         }},
    };
    for (const Case& each : changes) {
        each.make();
        const std::int64_t now = library.db().contentVersion();
        EXPECT_NE(now, content) << each.change;
        content = now;
    }

    // Without one of its triggers (a later change that rebuilt a table) every commit counts.
    library.raw().execute("DROP TRIGGER content_installation_updated");
    content = library.db().contentVersion();
    streamImport({}, endAt(40, ""));
    EXPECT_NE(library.db().contentVersion(), content);
}

}  // namespace
}  // namespace tolva::testing
