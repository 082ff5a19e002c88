#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "Persistence/Internal/FactsAside.h"
#include "Persistence/Internal/FirstImportFile.h"
#include "Persistence/Internal/FullTextIndexBuilder.h"
#include "Persistence/Internal/StoredText.h"
#include "Persistence/LibraryRows.h"
#include "PersistenceTests/StreamedImportParts.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {
namespace {

using namespace streamed;

// An installation's own blob given again with what the library holds only takes its new date; one
// that differs anywhere (a byte, its length, its path), compressed or short, is stored anew.
TEST(StreamedImportTests, AnInstallationBlobGivenAgainIsStoredAsTheWholeBatchStoresIt) {
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += R"({"display":"prompt )" + std::to_string(i) +
                    R"("})"
                    "\n";
    std::string halfMegabyte;
    while (halfMegabyte.size() < (512u << 10)) halfMegabyte += longText;
    const auto ending = [](std::string text, char last) {
        text[text.size() - 2] = last;
        return text;
    };
    struct Case {
        const char* name;
        std::string content;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"a long text", longText, "/h"},
        {"the same long text", longText, "/h"},
        {"one byte changed", ending(longText, ']'), "/h"},
        {"one byte longer", longText + " ", "/h"},
        {"another path", longText, "/elsewhere"},
        {"a short text", "short", "/h"},
        {"the same short text", "short", "/h"},
        {"longer again", longText, "/h"},
        // Compressed ahead of the end's transaction.
        {"a text of half a megabyte", halfMegabyte, "/h"},
        {"the same half megabyte", halfMegabyte, "/h"},
        {"another half megabyte", ending(halfMegabyte, ']'), "/h"},
    };
    const auto storedBlobs = [](LibraryFixture& library) {
        std::vector<RawSourceBlob> blobs;
        auto row =
            library.raw().prepare("SELECT id, installation_id, blob_type, source_path, content, " +
                                  std::string(LibraryRows::kRawSourceBlobDate) + " FROM raw_source_blobs");
        while (row.step()) {
            blobs.push_back({row.string(0), row.string(1), std::nullopt, row.string(2), row.string(3),
                             StoredText::read(row, 4), row.real(5)});
        }
        return blobs;
    };
    LibraryFixture streamed, whole;
    Date date = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportParts parts;
        RawSourceBlob history = makeBlob("inst:history", kInstallation.id, std::nullopt, ++date);
        history.content = c.content;
        history.sourcePath = c.path;
        parts.end.rawBlobs.push_back(history);
        streamInto(streamed.db(), parts);
        ImportPipeline::replaceImportBatch(whole.db(), parts.batch());
        EXPECT_EQ(storedBlobs(streamed), std::vector<RawSourceBlob>{history});
        EXPECT_EQ(storedBlobs(whole), std::vector<RawSourceBlob>{history});
    }
    EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM raw_source_blobs WHERE typeof(content) = 'blob'"), 1);
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A first import built aside ends as the same library, full-text rows included, whether its
// full-text indexes are copied whole or, after messages and facts were replaced, filled from the rows.
TEST(FirstImportAsideTests, ABuiltLibraryEqualsOneWrittenInPlace) {
    for (int imports : {1, 2}) {
        SCOPED_TRACE(std::to_string(imports) + " imports before it is put in place");
        const ImportParts parts = largeImport({});
        LibraryFixture aside(std::chrono::milliseconds(10000), true), inPlace;
        const std::filesystem::path file = aside.environment().libraryFileURL();
        for (int i = 0; i < imports; ++i) {
            streamInto(aside.db(), parts);
            streamInto(inPlace.db(), parts);
        }
        EXPECT_FALSE(std::filesystem::exists(file)) << "no library is seen before it is whole";

        EXPECT_TRUE(aside.db().placeFirstImport());
        EXPECT_EQ(folderEntries(file.parent_path()),
                  (std::vector<std::string>{"library.sqlite", "library.sqlite-shm", "library.sqlite-wal"}))
            << "nothing of the build is left";
        expectSameState(importedState(aside), importedState(inPlace));
        // The side files' tables are copied in, not the side files' declarations.
        const auto schema = [](LibraryFixture& library) {
            std::vector<std::string> objects;
            auto row = library.raw().prepare(
                "SELECT type, name, tbl_name, IFNULL(sql, '') FROM sqlite_master ORDER BY rowid");
            while (row.step())
                objects.push_back(row.string(0) + " " + row.string(1) + " " + row.string(2) + " " +
                                  row.string(3));
            return objects;
        };
        EXPECT_EQ(schema(aside), schema(inPlace));
        const auto factSearchRows = [](LibraryFixture& library) {
            std::vector<std::string> rows;
            auto row = library.raw().prepare(
                "SELECT f.rowid, fact_id, s.name, s.value_text, s.excerpt FROM analytics_fact_fts s "
                "JOIN analytics_facts f ON f.rowid = s.rowid AND f.id = s.fact_id ORDER BY f.rowid");
            while (row.step())
                rows.push_back(row.string(0) + "|" + row.string(1) + "|" + row.string(2) + "|" +
                               row.string(3) + "|" + row.string(4));
            return rows;
        };
        const std::vector<std::string> factRows = factSearchRows(inPlace);
        EXPECT_FALSE(factRows.empty());
        EXPECT_EQ(factSearchRows(aside), factRows);
        const std::string factSearch =
            "SELECT COUNT(*) FROM analytics_fact_fts WHERE analytics_fact_fts MATCH 'claude'";
        EXPECT_GT(inPlace.count(factSearch), 0);
        EXPECT_EQ(aside.count(factSearch), inPlace.count(factSearch));
        EXPECT_EQ(aside.raw().queryText("PRAGMA journal_mode"), "wal");
        aside.raw().execute("INSERT INTO analytics_fact_fts (analytics_fact_fts) VALUES ('integrity-check')");
        aside.raw().execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
        expectConversationFullTextInStep(aside);
        expectConversationFullTextInStep(inPlace);
        EXPECT_EQ(aside.raw().queryText("PRAGMA integrity_check"), "ok");
        EXPECT_TRUE(aside.db().placeFirstImport()) << "a second call has nothing to do";
    }
}

// An import of an installation the file built aside already holds rows of removes those it no longer
// gives, as in a library written in place: whether they came from a whole batch, a finished streamed
// import, or one stopped after some of its chunks were written.
TEST(FirstImportAsideTests, AnImportAfterAnotherRemovesWhatItNoLongerGives) {
    // The import before: the large import's conversations and "s999" with its blob, given first.
    const auto withGone = [] {
        ImportParts parts = largeImport({});
        parts.conversations.insert(parts.conversations.begin(), importedConversation(999, true));
        return parts;
    };
    const std::vector<std::pair<std::string, std::function<void(TolvaDatabase&)>>> before = {
        {"a whole batch", [](TolvaDatabase& db) { storePreviousImport(db); }},
        {"a streamed import", [&](TolvaDatabase& db) { streamInto(db, withGone()); }},
        {"a streamed import stopped before its end",
         [&](TolvaDatabase& db) {
             // Given more than reading may hold ahead, the first chunk ("s999" in it) is written.
             const ImportParts parts = withGone();
             EXPECT_THROW(ImportPipeline::streamImportBatch(db, kInstallation,
                                                            [&](ImportBatchSink& sink) {
                                                                for (const auto& c : parts.conversations)
                                                                    sink.conversation(c);
                                                                throw std::runtime_error("stopped");
                                                            }),
                          std::runtime_error);
         }},
    };
    for (const auto& [name, importBefore] : before) {
        SCOPED_TRACE(name);
        LibraryFixture aside(std::chrono::milliseconds(10000), true), inPlace;
        for (LibraryFixture* library : {&aside, &inPlace}) {
            importBefore(library->db());
            streamInto(library->db(), largeImport({}));
        }
        ASSERT_TRUE(aside.db().placeFirstImport());
        expectSameState(importedState(aside), importedState(inPlace));
        EXPECT_EQ(aside.count("SELECT COUNT(*) FROM conversations WHERE stable_id IN ('s999', 'gone')"), 0);
        EXPECT_EQ(aside.count("SELECT COUNT(*) FROM raw_source_blobs WHERE id IN ('s999:transcript', "
                              "'gone:old', 'inst:old-history')"),
                  0);
    }
}

// Facts written aside reach the library only from the transactions that committed, with the rowids
// and full-text rows they would take there.
TEST(FirstImportAsideTests, FactsWrittenAsideAreThoseOfCommittedTransactions) {
    LibraryFixture library;
    const auto fact = [](const std::string& conversation, int i) {
        AnalyticsFact f;
        f.id = conversation + ":fact" + std::to_string(i);
        f.conversationID = conversation;
        f.name = "tool " + conversation + " number" + std::to_string(i);
        f.excerpt = "excerpt";
        return f;
    };
    const std::string sidePath = library.environment().libraryFileURL().string() + ".facts";
    {
        FactsAside aside(sidePath, *systemClock());
        aside.begin();
        aside.replace("a", std::vector{fact("a", 0), fact("a", 1)});
        aside.commit();
        aside.begin();
        aside.replace("b", std::vector{fact("b", 0)});  // rolled back: never committed
        aside.begin();
        aside.replace("c", std::vector{fact("c", 0), fact("c", 1)});
        aside.replace("a", std::nullopt);
        aside.commit();
        aside.begin();
        aside.replace("c", std::vector{fact("c", 2)});  // the table empty again: rowid 1
        aside.commit();
        aside.finishInto(library.raw());
    }
    std::filesystem::remove(sidePath);
    EXPECT_EQ(library.raw().queryText("SELECT group_concat(rowid || ' ' || id, ', ') FROM analytics_facts"),
              "1 c:fact2");
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM analytics_fact_fts WHERE analytics_fact_fts MATCH 'tool'"),
              1);
    EXPECT_EQ(library.raw().queryText("SELECT rowid || ' ' || fact_id FROM analytics_fact_fts WHERE "
                                      "analytics_fact_fts MATCH 'number2'"),
              "1 c:fact2");
    library.raw().execute("INSERT INTO analytics_fact_fts (analytics_fact_fts) VALUES ('integrity-check')");
    EXPECT_EQ(library.raw().queryText("PRAGMA integrity_check"), "ok");
}

// A chunk that fails after some of its rows were made, while the import is built aside, leaves the
// library as one written in place leaves it: the chunks before it kept, its own rows gone (their
// rowids then taken by later messages) and nothing of its texts found by search.
TEST(FirstImportAsideTests, AFailedChunkLeavesTheLibraryAsInPlace) {
    const std::vector<ConversationRecord> conversations = {makeConversation("c1", kInstallation.id),
                                                           makeConversation("c2", kInstallation.id),
                                                           makeConversation("c3", kInstallation.id)};
    const std::vector<MessageRecord> messages = {
        makeMessage("c1", 0, "kept alderwood"), makeMessage("c2", 0, "failed zephyrine"),
        makeMessage("c2", 1, "failed quillon"), makeMessage("c3", 0, "later marrowfat")};
    std::vector<AnalyticsFact> noFacts;
    const auto chunkOf = [&](std::size_t conversation, std::vector<std::size_t> messageIndexes) {
        ImportChunk chunk;
        chunk.conversations.push_back(&conversations[conversation]);
        chunk.facts.push_back(&noFacts);
        for (std::size_t i : messageIndexes) chunk.messages.push_back(&messages[i]);
        return chunk;
    };
    LibraryFixture aside(std::chrono::milliseconds(10000), true), inPlace;
    for (LibraryFixture* library : {&aside, &inPlace}) {
        library->db().syncInstallations({kInstallation});
        library->db().writeImport([&](ImportWrites& writes) { writes.writeChunk(chunkOf(0, {0})); });
        ImportChunk failing = chunkOf(1, {1, 2});
        failing.messageStored = [](std::size_t i) {
            if (i == 1) throw std::runtime_error("stopped");
        };
        EXPECT_THROW(library->db().writeImport([&](ImportWrites& writes) { writes.writeChunk(failing); }),
                     std::runtime_error);
        library->db().writeImport([&](ImportWrites& writes) { writes.writeChunk(chunkOf(2, {3})); });
    }
    ASSERT_TRUE(aside.db().placeFirstImport());
    const auto rows = [](LibraryFixture& library, const std::string& sql) {
        std::vector<std::string> found;
        auto row = library.raw().prepare(sql);
        while (row.step()) found.push_back(row.string(0));
        return found;
    };
    for (const std::string sql :
         {"SELECT stable_id FROM conversations ORDER BY rowid",
          "SELECT rowid || ' ' || stable_id || ' ' || text FROM messages ORDER BY rowid",
          "SELECT rowid || ' ' || conversation_id FROM conversation_fts ORDER BY rowid"})
        EXPECT_EQ(rows(aside, sql), rows(inPlace, sql)) << sql;
    EXPECT_EQ(rows(aside, "SELECT stable_id FROM conversations ORDER BY rowid"),
              (std::vector<std::string>{"c1", "c3"}));
    for (const auto& [word, count] : std::vector<std::pair<std::string, int>>{
             {"alderwood", 1}, {"zephyrine", 0}, {"quillon", 0}, {"marrowfat", 1}}) {
        SCOPED_TRACE(word);
        const std::string search =
            "SELECT group_concat(m.text) FROM message_fts JOIN messages m ON m.rowid = message_fts.rowid "
            "WHERE message_fts MATCH '" +
            word + "'";
        EXPECT_EQ(aside.count("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH '" + word + "'"),
                  count);
        EXPECT_EQ(aside.raw().queryText(search), inPlace.raw().queryText(search));
    }
    // The failed chunk's conversation is not found by its title; the later one takes its rowid.
    const std::string titleSearch =
        "SELECT group_concat(rowid || ' ' || conversation_id) FROM conversation_fts WHERE conversation_fts "
        "MATCH 'title:c2 OR title:c3'";
    EXPECT_EQ(aside.raw().queryText(titleSearch), inPlace.raw().queryText(titleSearch));
    EXPECT_EQ(aside.raw().queryText(titleSearch), "2 c3");
    aside.raw().execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
    expectConversationFullTextInStep(aside);
    EXPECT_EQ(aside.raw().queryText("PRAGMA integrity_check"), "ok");
}

// A conversation abandoned after some of its pieces were written, while the import is built aside,
// leaves no full-text row of its texts: their rowids go to the messages written after it.
TEST(FirstImportAsideTests, AConversationAbandonedInPiecesLeavesNoSearchRow) {
    LibraryFixture aside(std::chrono::milliseconds(10000), true);
    ImportPipeline::streamImportBatch(aside.db(), kInstallation, [&](ImportBatchSink& sink) {
        sink.conversationInPieces("s1", [](ImportBatchSink::MessagePieces& pieces) {
            pieces.messages({makeMessage("s1", 0, "abandoned zephyrine")});
            return std::optional<ImportedConversation>();
        });
        sink.conversation(importedConversation(2, false));
        sink.finish({});
    });
    ASSERT_TRUE(aside.db().placeFirstImport());
    EXPECT_EQ(aside.count("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH 'zephyrine'"), 0);
    EXPECT_EQ(aside.count("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH 'ledger'"), 1);
    aside.raw().execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
    EXPECT_EQ(aside.raw().queryText("PRAGMA integrity_check"), "ok");
}

TEST(FirstImportAsideTests, ALibraryMadeMeanwhileIsKeptAndTheBuiltOneDropped) {
    LibraryFixture aside(std::chrono::milliseconds(10000), true);
    streamInto(aside.db(), largeImport({}));
    {
        TolvaDatabase::Options inPlace = aside.options();
        inPlace.buildFirstImportAside = false;
        TolvaDatabase other(aside.environment(), inPlace);
        storePreviousImport(other);
    }
    EXPECT_FALSE(aside.db().placeFirstImport());
    const std::filesystem::path file = aside.environment().libraryFileURL();
    EXPECT_EQ(folderEntries(file.parent_path()),
              (std::vector<std::string>{"library.sqlite", "library.sqlite-shm", "library.sqlite-wal"}));
    // The object now serves the library that was there: the other import's, not the built one.
    EXPECT_TRUE(aside.db().read([&](LibraryReader& r) { return r.conversationDetail("elsewhere"); }));
    EXPECT_FALSE(aside.db().read([&](LibraryReader& r) { return r.conversationDetail("s100"); }));
}

// What lies where the library or a file SQLite makes beside it goes, put there while the first
// import was built, fails the placing with its path and cause before anything is moved: the import
// stays readable here, and once the way is clear the next call puts it in place.
TEST(FirstImportAsideTests, AnEntryInTheLibrarysWayKeepsTheImportAsideAndSaysWhy) {
    struct Case {
        const char* name;
        bool link;  // a link to nowhere, else a folder
        const char* cause;
    };
    const Case cases[] = {
        {"library.sqlite-wal", false, "\u201d is a folder where a file of Tolva\u2019s library belongs"},
        {"library.sqlite-shm", false, "\u201d is a folder where a file of Tolva\u2019s library belongs"},
        {"library.sqlite-journal", false, "\u201d is a folder where a file of Tolva\u2019s library belongs"},
        {"library.sqlite-journal", true, "\u201d is a symbolic link; Tolva does not follow links"},
        {"library.sqlite", false, "\u201d is a folder where a file of Tolva\u2019s library belongs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.link ? " (link)" : " (folder)"));
        LibraryFixture aside(std::chrono::milliseconds(10000), true);
        ImportPipeline::replaceImportBatch(
            aside.db(), makeBatch(kInstallation, {makeConversation("s1", kInstallation.id)},
                                  {makeMessage("s1", 0, "kept while the way is blocked")}));
        const std::filesystem::path file = aside.environment().libraryFileURL();
        const std::filesystem::path obstacle = file.parent_path() / c.name;
        if (c.link) {
            std::filesystem::create_symlink(file.parent_path() / "nowhere", obstacle);
        } else {
            std::filesystem::create_directory(obstacle);
        }

        try {
            aside.db().placeFirstImport();
            ADD_FAILURE() << "placed";
        } catch (const Error& error) {
            EXPECT_NE(error.description().find("\u201c" + obstacle.string() + c.cause), std::string::npos)
                << error.description();
        }
        EXPECT_FALSE(std::filesystem::is_regular_file(file)) << "nothing is put in place";
        const auto heldMessages = [&] {
            const auto detail = aside.db().read([](LibraryReader& r) { return r.conversationDetail("s1"); });
            return detail ? detail->messages.size() : 0u;
        };
        EXPECT_EQ(heldMessages(), 1u);

        std::filesystem::remove(obstacle);
        EXPECT_TRUE(aside.db().placeFirstImport());
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(heldMessages(), 1u);
    }
}

// A library in place that cannot be opened (here a file that is not a database, made by someone else
// while the import was built) leaves the object closed: the placing and every later operation fail
// with that cause, naming the file, and none reaches connections that are gone.
TEST(FirstImportAsideTests, ALibraryThatCannotBeOpenedAfterTheImportLeavesTheObjectClosed) {
    LibraryFixture aside(std::chrono::milliseconds(10000), true);
    streamInto(aside.db(), largeImport({}));
    const std::filesystem::path file = aside.environment().libraryFileURL();
    std::ofstream(file) << std::string(4096, 'x');

    std::string cause;
    try {
        aside.db().placeFirstImport();
        ADD_FAILURE() << "placed";
    } catch (const Error& error) {
        cause = error.description();
    }
    EXPECT_NE(cause.find(file.string()), std::string::npos) << cause;
    EXPECT_NE(cause.find("not a database"), std::string::npos) << cause;

    TolvaDatabase& db = aside.db();
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"contentVersion", [&] { db.contentVersion(); }},
        {"dataVersion", [&] { db.dataVersion(); }},
        {"read", [&] { db.read([](LibraryReader& r) { return r.listInstallations(); }); }},
        {"syncInstallations", [&] { db.syncInstallations({kInstallation}); }},
        {"writeImport", [&] { streamInto(db, largeImport({})); }},
        {"saveConversationLink",
         [&] {
             db.saveConversationLink(
                 {"l", "s1", "s2", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, 1});
         }},
        {"storeQualityFigures", [&] { db.storeQualityFigures({ConversationFiguresAtRevision{}}, 1); }},
        {"openReadOnlyConnection", [&] { db.openReadOnlyConnection(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "ran on a closed library";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), cause);
        }
    }
}

TEST(FirstImportAsideTests, WhatAKilledImportLeftIsRemovedAndARunningOnesFilesKept) {
    TemporaryDirectory folder;
    const std::string library = "library.sqlite";
    folder.write(library + ".building-abandoned012", "left by a killed import");
    folder.write(library + ".building-abandoned012.index", "its index");
    folder.write(library + ".building-missingbuilt.index", "an index whose built file is gone");
    folder.write("library.sqlite.other", "not an import's");
    auto running =
        std::make_unique<FirstImportFile>(folder.path(), library, std::vector<std::string>{".index"});
    const auto nameOf = [](const std::string& path) {
        return std::filesystem::path(path).filename().string();
    };
    folder.write(nameOf(running->companionPath(".index")), "its index");
    {
        FirstImportFile next(folder.path(), library, {".index"});
        std::vector<std::string> kept{nameOf(running->path()), nameOf(running->companionPath(".index")),
                                      nameOf(next.path()), nameOf(next.companionPath(".index")),
                                      "library.sqlite.other"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(folderEntries(folder.path()), kept);
    }
    running.reset();
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"library.sqlite.other"})
        << "an import that is not put in place leaves nothing";
}

// Once a library exists no first import runs again, so whoever opens it to write removes what a
// killed one left; the files of an import still running (here one held in this process, as another
// process's would be) stay.
TEST(FirstImportAsideTests, AKilledImportsFilesGoWhenALibraryIsOpenedToWrite) {
    LibraryFixture made;
    const std::filesystem::path file = made.environment().libraryFileURL();
    const std::filesystem::path folder = file.parent_path();
    const std::string library = file.filename().string();
    auto running = std::make_unique<FirstImportFile>(folder, library, std::vector<std::string>{".index"});
    const auto nameOf = [](const std::string& path) {
        return std::filesystem::path(path).filename().string();
    };
    const std::string leftovers[] = {library + ".building-abandoned012",
                                     library + ".building-abandoned012.index",
                                     library + ".building-missingbuilt.index"};
    for (const std::string& name : leftovers) std::ofstream(folder / name) << "left by a killed import";

    TolvaDatabase::Options readOnly = made.options();
    readOnly.createMissing = false;
    TolvaDatabase{made.environment(), readOnly};
    EXPECT_TRUE(std::filesystem::exists(folder / leftovers[0])) << "a read-only open writes nothing";

    TolvaDatabase{made.environment(), made.options()};
    std::vector<std::string> kept{library, library + "-shm", library + "-wal", nameOf(running->path()),
                                  nameOf(running->companionPath(".index"))};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderEntries(folder), kept);
}

TEST(FirstImportAsideTests, TheFilesOfAnImportBeingBuiltAreOwnerOnly) {
    const mode_t previous = ::umask(022);
    LibraryFixture aside(std::chrono::milliseconds(10000), true);
    streamInto(aside.db(), largeImport({}));
    const std::filesystem::path folder = aside.environment().libraryFileURL().parent_path();
    std::vector<std::string> building;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        building.push_back(entry.path().filename().string());
        struct stat info;
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
    ::umask(previous);
    EXPECT_EQ(building.size(), 3u + FullTextIndexBuilder::defaultParts())
        << "the library being built, its messages' side full-text indexes, its conversations' and its facts";
}

}  // namespace
}  // namespace tolva::testing
