/*
 * Checks that streaming an import through an ImportBatchSink leaves the library exactly as
 * replacing it with the one batch the stream amounts to would. It also checks that misuse or a
 * failing producer keeps the previous import, and how a first import built aside in its own file
 * is put in place and cleaned up. ImportParts feeds the same conversations and end either to a
 * database sink or to a CollectingSink, so both sides of each comparison start from identical
 * calls. storePreviousImport seeds a library, importedState reduces it to Json, and
 * expectSameState compares two such states entry by entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "Persistence/FirstImportFile.h"
#include "Persistence/LibraryWriter.h"
#include "Persistence/MessageIndexBuilder.h"
#include "Persistence/StoredText.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "TestSupport/CollectingSink.h"
#include "TestSupport/LibrarySnapshot.h"

namespace tolva::testing {
namespace {

// Every helper and test below imports for this installation, whose id "inst" appears in the
// expected error texts.
const SourceInstallation kInstallation = makeInstallation("inst");

// The parts of one import, given streamed or as the one batch they amount to.
struct ImportParts {
    std::vector<ImportedConversation> conversations;
    ImportBatchEnd end;

    // Each conversation is given in order and finish is called once at the end; a stream that
    // never calls finish throws "ended without finishing", as the misuse test shows.
    void stream(ImportBatchSink& sink) const {
        for (const auto& conversation : conversations) sink.conversation(conversation);
        sink.finish(end);
    }
    // The whole batch is gathered by streaming into a CollectingSink, so it is built from exactly
    // the calls the streamed path receives.
    SourceImportBatch batch() const {
        CollectingSink collector(kInstallation);
        stream(collector);
        return collector.batch;
    }
};

// Conversation "s<i>": a question and an answer whose raw line names a model and token counts,
// and unless `withBlob` is false a transcript blob of its own with a cost line.
ImportedConversation importedConversation(int i, bool withBlob) {
    // For i = 3 this gives "s3" with messages dated 1003 and 1004, an answer whose raw line has
    // input_tokens 13 and output_tokens 7, and a blob "s3:transcript" holding {"cost_usd":3.5}.
    const std::string id = "s" + std::to_string(i);
    ImportedConversation imported;
    imported.conversation = makeConversation(id, kInstallation.id, 1000 + i);
    imported.messages.push_back(
        makeMessage(id, 0, "question " + std::to_string(i) + " about the ledger", 1000 + i));
    MessageRecord answer =
        makeMessage(id, 1, "answer from the parser", 1001 + i, ConversationRole::assistant);
    answer.rawJSON = R"({"message":{"model":"claude-sonnet-4","usage":{"input_tokens":)" +
                     std::to_string(10 + i) + R"(,"output_tokens":7}}})";
    imported.messages.push_back(answer);
    if (withBlob) {
        RawSourceBlob blob = makeBlob(id + ":transcript", kInstallation.id, id);
        blob.content = R"({"cost_usd":)" + std::to_string(i) + ".5}\n";
        imported.rawBlobs.push_back(blob);
    }
    return imported;
}

// An import large enough for chunks to be written while later conversations are still given:
// every third conversation without a blob of its own, one repeated message, two stray blobs
// (one for a conversation stored before and not reread, one for a conversation that is nowhere)
// and an end with an installation blob, a cursor, a diagnostic and the retained ids.
ImportParts largeImport(const std::set<std::string>& retained) {
    ImportParts parts;
    // 2 * kChunkSize + 20 conversations span two full chunks and a partial one. Each conversation
    // whose index leaves remainder 2 when divided by 3 (s2, s5, s8…) is given without a blob of
    // its own.
    for (int i = 0; i < static_cast<int>(2 * LibraryWriter::kChunkSize + 20); ++i)
        parts.conversations.push_back(importedConversation(i, i % 3 != 2));
    // The copy keeps the answer's id, so s1 gives the same message twice; the streaming test
    // expects the longer, revised text to be what is stored.
    MessageRecord revised = parts.conversations[1].messages[1];
    revised.text = "answer from the parser, revised";  // longer: the copy kept
    parts.conversations[1].messages.push_back(revised);
    // Both blobs ride along with s4 but name other conversations: "kept" is stored before and may
    // be retained, and "nowhere" exists in neither library.
    parts.conversations[4].rawBlobs.push_back(makeBlob("kept:late", kInstallation.id, "kept"));
    parts.conversations[4].rawBlobs.push_back(makeBlob("nowhere:blob", kInstallation.id, "nowhere"));

    // No conversation id makes this an installation blob, which the end carries rather than any
    // conversation.
    RawSourceBlob history = makeBlob("inst:history", kInstallation.id, std::nullopt);
    history.content = "history of the ledger";
    parts.end.rawBlobs.push_back(history);
    // Key "v2" and date 2 replace the stored "v1" cursor only if the import finishes; the
    // failing-producer test relies on "v1" staying.
    parts.end.cursor = ImportCursor{kInstallation.id, "v2", R"({"new":2})", 2};
    parts.end.diagnostics = {
        {"warning-inst", kInstallation.id, DiagnosticSeverity::warning, "A line was skipped.", 2}};
    parts.end.retainedConversationIDs = retained;
    return parts;
}

// What the library holds before the import: "s0"…"s2", "kept" and "gone" with a message and a blob
// each, an installation blob, a diagnostic and a cursor; and another installation's conversation.
void storePreviousImport(TolvaDatabase& db) {
    SourceImportBatch before = makeBatch(kInstallation);
    // Each literal is copied into id. Every one of the five gets a message dated 500 and an ":old"
    // blob, so an import can show what it replaced, kept or dropped.
    for (const std::string id : {"s0", "s1", "s2", "kept", "gone"}) {
        before.conversations.push_back(makeConversation(id, kInstallation.id, 500));
        before.messages.push_back(makeMessage(id, 0, "old text of " + id, 500));
        before.rawBlobs.push_back(makeBlob(id + ":old", kInstallation.id, id));
    }
    before.rawBlobs.push_back(makeBlob("inst:old-history", kInstallation.id, std::nullopt));
    before.diagnostics = {
        {"old-warning-inst", kInstallation.id, DiagnosticSeverity::error, "Old problem.", 1}};
    before.cursor = ImportCursor{kInstallation.id, "v1", R"({"old":1})", 1};
    // This batch is for "inst", the installation the tests import into again; the next batch is
    // another installation's and must survive every import of "inst".
    db.replaceImportBatch(before);

    const SourceInstallation other = makeInstallation("other");
    SourceImportBatch elsewhere = makeBatch(other, {makeConversation("elsewhere", other.id)},
                                            {makeMessage("elsewhere", 0, "ledger elsewhere")});
    elsewhere.rawBlobs.push_back(makeBlob("elsewhere:blob", other.id, "elsewhere"));
    db.replaceImportBatch(elsewhere);
}

// Everything an import decides: the library snapshot, every stored blob (those of no stored
// conversation too), the installations and the cursor; lists of records keyed by id.
Json importedState(LibraryFixture& library) {
    // The facts list is rekeyed by id, so expectSameState reports a differing fact by its id
    // rather than by its position in a list.
    Json state = Json::parse(librarySnapshot(library.db(), {"ledger", "parser", "revised", "old"}));
    Json facts = Json::object();
    for (const Json& fact : state["facts"]) facts[fact["id"].get<std::string>()] = fact;
    state["facts"] = facts;
    // IFNULL turns a missing conversation id into '-', so installation blobs are listed beside
    // conversation blobs, each keyed by blob id.
    auto blobs = library.raw().prepare(
        "SELECT id, installation_id, IFNULL(conversation_id, '-'), content FROM raw_source_blobs");
    while (blobs.step()) state["blobs"][blobs.text(0)] = {blobs.text(1), blobs.text(2), blobs.text(3)};
    state["installations"] = library.db().listInstallations();
    // With no cursor stored the key stays absent, and a cursor on only one side shows up as a
    // difference.
    if (const auto cursor = library.db().importCursor(kInstallation.id)) state["cursor"] = *cursor;
    return state;
}

// Two states compared entry by entry, so that a difference names its place and prints small.
void expectSameState(const Json& actual, const Json& expected) {
    // A missing key, or a section that is not an object, yields a null Json, so an absent entry
    // prints as null against the expected one.
    const auto entryOf = [](const Json& json, const std::string& key) {
        return json.is_object() && json.contains(key) ? json[key] : Json();
    };
    for (const auto& [section, entries] : expected.items()) {
        const Json found = entryOf(actual, section);
        // Sections that are not objects, such as the installations list, are compared whole.
        if (!entries.is_object()) {
            EXPECT_EQ(found.dump(1), entries.dump(1)) << section;
            continue;
        }
        for (const auto& [key, entry] : entries.items())
            EXPECT_EQ(entryOf(found, key).dump(1), entry.dump(1)) << section << " " << key;
        // Keys found only in the actual state are reported, so extra records fail as well as
        // missing ones.
        for (const auto& [key, entry] : found.items())
            EXPECT_TRUE(entries.contains(key)) << section << " " << key << " is extra";
    }
    // Likewise for whole sections that only the actual state has.
    for (const auto& [section, entries] : actual.items())
        EXPECT_TRUE(expected.contains(section)) << section << " is extra";
}

void streamInto(TolvaDatabase& db, const ImportParts& parts) {
    db.streamImportBatch(kInstallation, [&](ImportBatchSink& sink) { parts.stream(sink); });
}

TEST(StreamedImportTests, StreamingLeavesTheLibraryAsTheWholeBatchDoes) {
    // This runs once retaining "kept", which must then outlive the import, and once retaining
    // nothing, where "kept" and "gone" go.
    for (const auto& retained : {std::set<std::string>{"kept"}, std::set<std::string>{}}) {
        SCOPED_TRACE(retained.empty() ? "nothing retained" : "one conversation retained");
        const ImportParts parts = largeImport(retained);
        LibraryFixture streamed, whole;
        storePreviousImport(streamed.db());
        storePreviousImport(whole.db());

        // The streamed library writes in chunks; the other gets the equivalent batch in one call.
        // Both start from the same previous import.
        streamInto(streamed.db(), parts);
        whole.db().replaceImportBatch(parts.batch());
        expectSameState(importedState(streamed), importedState(whole));

        // Not two empty libraries: the import, the retained conversation and the other installation's.
        EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM conversations"),
                  static_cast<std::int64_t>(parts.conversations.size() + retained.size() + 1));
        // s1 has its own transcript blob with {"cost_usd":1.5}, which yields exactly one usd fact
        // for it.
        EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM analytics_facts WHERE conversation_id = 's1' AND "
                                 "unit = 'usd'"),
                  1)
            << "a conversation's own blob counts for its facts";
        // The duplicate message added by largeImport resolves to its longer text.
        EXPECT_EQ(streamed.db().message("s1:message:1")->text, "answer from the parser, revised");
        // The end's cursor ("v2", date 2) replaces the stored "v1".
        EXPECT_EQ(streamed.db().importCursor(kInstallation.id), parts.end.cursor);
    }
}

// An installation's own blob given again with what the library holds only takes its new date; one
// that differs anywhere (a byte, its length, its path), compressed or short, is stored anew.
TEST(StreamedImportTests, AnInstallationBlobGivenAgainIsStoredAsTheWholeBatchStoresIt) {
    // 200 lines of the form {"display":"prompt N"} followed by a newline, long enough to differ
    // from the short cases below.
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += R"({"display":"prompt )" + std::to_string(i) +
                    R"("})"
                    "\n";
    // Index size - 2 is the closing brace before the final newline, so the result has the same
    // length with one byte changed.
    const auto ending = [](std::string text, char last) {
        text[text.size() - 2] = last;
        return text;
    };
    struct Case {
        const char* name;
        std::string content;
        std::string path;
    };
    // The cases run in order against the same two libraries. Each repeats or alters the content or
    // path stored by the case before it, always under the id "inst:history" and with a new date.
    const std::vector<Case> cases = {
        {"a long text", longText, "/h"},
        {"the same long text", longText, "/h"},
        {"one byte changed", ending(longText, ']'), "/h"},
        {"one byte longer", longText + " ", "/h"},
        {"another path", longText, "/elsewhere"},
        {"a short text", "short", "/h"},
        {"the same short text", "short", "/h"},
        {"longer again", longText, "/h"},
    };
    // Content goes through StoredText::read, so a row stored in a blob form compares as its text.
    // The conversation id is left empty, matching installation blobs.
    const auto storedBlobs = [](LibraryFixture& library) {
        std::vector<RawSourceBlob> blobs;
        auto row = library.raw().prepare(
            "SELECT id, installation_id, blob_type, source_path, content, created_at FROM raw_source_blobs");
        while (row.step()) {
            blobs.push_back({row.string(0), row.string(1), std::nullopt, row.string(2), row.string(3),
                             StoredText::read(row, 4), row.real(5)});
        }
        return blobs;
    };
    LibraryFixture streamed, whole;
    // The date is incremented before each case (11, 12, …), so even identical content arrives with
    // a new date, which the stored row must then show.
    Date date = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportParts parts;
        RawSourceBlob history = makeBlob("inst:history", kInstallation.id, std::nullopt, ++date);
        history.content = c.content;
        history.sourcePath = c.path;
        parts.end.rawBlobs.push_back(history);
        streamInto(streamed.db(), parts);
        whole.db().replaceImportBatch(parts.batch());
        // Exactly one row remains, equal to the blob just given, date included, whether the
        // content was kept or stored anew.
        EXPECT_EQ(storedBlobs(streamed), std::vector<RawSourceBlob>{history});
        EXPECT_EQ(storedBlobs(whole), std::vector<RawSourceBlob>{history});
    }
    // After the last case, which stores the long text again, the one row holds its content as an
    // SQLite blob, which StoredText::read decoded above.
    EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM raw_source_blobs WHERE typeof(content) = 'blob'"), 1);
}

// With one conversation or two, c0 must end with a count of 2 messages, the last message's text as
// preview and its date 3000 as updatedAt. This holds even though the conversation was made at 1000
// with the adapter's own preview.
TEST(StreamedImportTests, ALoneConversationIsAlignedWithItsMessagesAsSeveralAre) {
    struct Case {
        int conversations;
        std::int64_t messageCount;
        std::string preview;
        Date updatedAt;
    };
    for (const Case& expected : {Case{1, 2, "the last word", 3000}, Case{2, 2, "the last word", 3000}}) {
        SCOPED_TRACE(expected.conversations);
        ImportParts parts;
        for (int i = 0; i < expected.conversations; ++i) {
            const std::string id = "c" + std::to_string(i);
            ImportedConversation imported;
            imported.conversation = makeConversation(id, kInstallation.id, 1000);
            imported.conversation.lastMessagePreview = "the adapter's preview";
            imported.messages = {makeMessage(id, 0, "the first word", 2000),
                                 makeMessage(id, 1, "the last word", 3000)};
            parts.conversations.push_back(imported);
        }
        LibraryFixture streamed, whole;
        streamInto(streamed.db(), parts);
        whole.db().replaceImportBatch(parts.batch());
        expectSameState(importedState(streamed), importedState(whole));

        const ConversationRecord stored = streamed.db().conversationDetail("c0")->conversation;
        EXPECT_EQ(stored.messageCount, expected.messageCount);
        EXPECT_EQ(stored.lastMessagePreview, expected.preview);
        EXPECT_EQ(stored.updatedAt, expected.updatedAt);
    }
}

// Each case gets a fresh library holding the previous import; the sink's error must propagate and
// leave that state untouched.
TEST(StreamedImportTests, AMisusedSinkThrowsAndLeavesThePreviousImport) {
    const ImportParts parts = largeImport({});
    const ImportedConversation& first = parts.conversations[0];
    const std::string unfinished = "The import of Installation inst ended without finishing.";
    struct Case {
        const char* name;
        std::function<void(ImportBatchSink&)> produce;
        std::string error;
    };
    // A repeat of s0 after s1 is still caught; a whole batch after a streamed conversation is
    // refused; stopping without finish, even having given nothing, throws the unfinished error.
    const std::vector<Case> cases = {
        {"a conversation given twice",
         [&](ImportBatchSink& sink) {
             sink.conversation(first);
             sink.conversation(parts.conversations[1]);
             sink.conversation(first);
         },
         "The import of Installation inst gave the conversation s0 twice."},
        {"a whole batch after a conversation",
         [&](ImportBatchSink& sink) {
             sink.conversation(first);
             sink.wholeBatch(parts.batch());
         },
         "A whole batch cannot follow streamed conversations."},
        {"no finish", [&](ImportBatchSink& sink) { sink.conversation(first); }, unfinished},
        {"nothing given", [](ImportBatchSink&) {}, unfinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFixture library;
        storePreviousImport(library.db());
        const Json before = importedState(library);
        try {
            library.db().streamImportBatch(kInstallation, c.produce);
            // Reached only if streamImportBatch returned normally, which no case allows.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        expectSameState(importedState(library), before);
    }
}

// Here the producer itself throws after giving every conversation, so chunks have already been
// written when the import fails.
TEST(StreamedImportTests, AProducerFailingPartWayKeepsThePreviousCursorAndEveryStoredConversation) {
    LibraryFixture library;
    storePreviousImport(library.db());
    const ImportParts parts = largeImport({});
    const auto failing = [&](ImportBatchSink& sink) {
        // More than two chunks' worth are given here, so at least one chunk is committed before
        // this point.
        for (const auto& conversation : parts.conversations) sink.conversation(conversation);
        // The first chunk is written while later conversations are still being given.
        const auto s0 = library.db().conversationDetail("s0");
        ASSERT_TRUE(s0);
        EXPECT_EQ(s0->messages.front().text, "question 0 about the ledger");
        throw std::runtime_error("The disk went away.");
    };
    try {
        library.db().streamImportBatch(kInstallation, failing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The disk went away.");
    }

    // The cursor moves only when an import finishes, so the next import starts again from "v1".
    EXPECT_EQ(library.db().importCursor(kInstallation.id)->cursorKey, "v1") << "the next import rereads";
    // The new import names neither "kept" nor "gone"; since it never finished, neither is dropped
    // and each keeps its old message.
    for (const std::string id : {"kept", "gone"}) {
        const auto stored = library.db().conversationDetail(id);
        ASSERT_TRUE(stored) << id << " is absent from the new import, which never finished";
        ASSERT_EQ(stored->messages.size(), 1u);
        EXPECT_EQ(stored->messages[0].text, "old text of " + id);
    }
    // The old blobs of the untouched conversations and the old installation blob all remain.
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM raw_source_blobs WHERE id IN ('kept:old', 'gone:old', "
                            "'inst:old-history')"),
              3);
    // The end, with its new diagnostic, was never given, so only the old one is listed.
    ASSERT_EQ(library.db().diagnostics().size(), 1u);
    EXPECT_EQ(library.db().diagnostics()[0].id, "old-warning-inst");
    // Chunks committed before the failure are not rolled back.
    EXPECT_EQ(library.db().conversationDetail("s0")->messages.front().text, "question 0 about the ledger")
        << "the chunks written stay";
}

}  // namespace
}  // namespace tolva::testing

namespace tolva::testing {
namespace {

// Names are sorted so folder contents compare as a list, whatever order the directory iterator
// gives.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A first import built aside ends as the same library, full-text rows included, whether its
// full-text index is copied whole or, after messages were replaced, rebuilt.
TEST(FirstImportAsideTests, ABuiltLibraryEqualsOneWrittenInPlace) {
    // With two imports the second replaces every message of the first, which is the case whose
    // full-text index is rebuilt rather than copied.
    for (int imports : {1, 2}) {
        SCOPED_TRACE(std::to_string(imports) + " imports before it is put in place");
        const ImportParts parts = largeImport({});
        LibraryFixture aside(std::chrono::milliseconds(10000), true), inPlace;
        const std::filesystem::path file = aside.environment().libraryFileURL();
        for (int i = 0; i < imports; ++i) {
            streamInto(aside.db(), parts);
            streamInto(inPlace.db(), parts);
        }
        // Until placeFirstImport the build lives under another name and the library path itself
        // does not exist.
        EXPECT_FALSE(std::filesystem::exists(file)) << "no library is seen before it is whole";

        EXPECT_TRUE(aside.db().placeFirstImport());
        // The built file and its companions are gone, leaving only the library with its WAL and
        // shared-memory files.
        EXPECT_EQ(folderEntries(file.parent_path()),
                  (std::vector<std::string>{"library.sqlite", "library.sqlite-shm", "library.sqlite-wal"}))
            << "nothing of the build is left";
        expectSameState(importedState(aside), importedState(inPlace));
        EXPECT_EQ(aside.raw().queryText("PRAGMA journal_mode"), "wal");
        // The FTS5 'integrity-check' command verifies the full-text index against its content and
        // fails the statement if they disagree.
        aside.raw().execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
        EXPECT_EQ(aside.raw().queryText("PRAGMA integrity_check"), "ok");
        // A library already placed makes a second call succeed without doing anything.
        EXPECT_TRUE(aside.db().placeFirstImport()) << "a second call has nothing to do";
    }
}

TEST(FirstImportAsideTests, ALibraryMadeMeanwhileIsKeptAndTheBuiltOneDropped) {
    LibraryFixture aside(std::chrono::milliseconds(10000), true);
    streamInto(aside.db(), largeImport({}));
    {
        // Another database object opens the same environment writing in place and stores a
        // library; its scope closes it before the aside build is placed.
        TolvaDatabase::Options inPlace = aside.options();
        inPlace.buildFirstImportAside = false;
        TolvaDatabase other(aside.environment(), inPlace);
        storePreviousImport(other);
    }
    // A library now exists, so placing reports false and drops the build.
    EXPECT_FALSE(aside.db().placeFirstImport());
    const std::filesystem::path file = aside.environment().libraryFileURL();
    EXPECT_EQ(folderEntries(file.parent_path()),
              (std::vector<std::string>{"library.sqlite", "library.sqlite-shm", "library.sqlite-wal"}));
    // The object now serves the library that was there: the other import's, not the built one.
    EXPECT_TRUE(aside.db().conversationDetail("elsewhere"));
    EXPECT_FALSE(aside.db().conversationDetail("s100"));
}

TEST(FirstImportAsideTests, WhatAKilledImportLeftIsRemovedAndARunningOnesFilesKept) {
    TemporaryDirectory folder;
    const std::string library = "library.sqlite";
    // Leftovers follow the pattern "<library>.building-<suffix>", plus companion files with
    // ".index" appended. The last one is an index whose built file does not exist.
    folder.write(library + ".building-abandoned012", "left by a killed import");
    folder.write(library + ".building-abandoned012.index", "its index");
    folder.write(library + ".building-missingbuilt.index", "an index whose built file is gone");
    folder.write("library.sqlite.other", "not an import's");
    auto running =
        std::make_unique<FirstImportFile>(folder.path(), library, std::vector<std::string>{".index"});
    const auto nameOf = [](const std::string& path) {
        return std::filesystem::path(path).filename().string();
    };
    // The running import's path already exists, as the kept list below expects; its companion
    // index is written here so there is a file to keep.
    folder.write(nameOf(running->companionPath(".index")), "its index");
    {
        // Constructing another FirstImportFile removes the killed import's files, but not the
        // running one's, its own, or unrelated names.
        FirstImportFile next(folder.path(), library, {".index"});
        std::vector<std::string> kept{nameOf(running->path()), nameOf(running->companionPath(".index")),
                                      nameOf(next.path()), nameOf(next.companionPath(".index")),
                                      "library.sqlite.other"};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(folderEntries(folder.path()), kept);
    }
    // Destroying the running import without placing it removes its files, as ending the inner
    // scope did for next.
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
    // This import is held open in this process while the library is opened, standing for one still
    // running.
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
    // A temporary opened with createMissing off and destroyed at once; it must leave the leftovers
    // in place.
    TolvaDatabase{made.environment(), readOnly};
    EXPECT_TRUE(std::filesystem::exists(folder / leftovers[0])) << "a read-only open writes nothing";

    // An ordinary open removes every leftover, while the held import's file and index remain.
    TolvaDatabase{made.environment(), made.options()};
    std::vector<std::string> kept{library, library + "-shm", library + "-wal", nameOf(running->path()),
                                  nameOf(running->companionPath(".index"))};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderEntries(folder), kept);
}

TEST(FirstImportAsideTests, TheFilesOfAnImportBeingBuiltAreOwnerOnly) {
    // Under umask 022 files would normally be created readable by group and others; the build's
    // files must still come out 0600.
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
    // The folder holds only the build: the library file plus one side full-text index per default
    // part, and no library file yet.
    EXPECT_EQ(building.size(), 1u + MessageIndexBuilder::defaultParts())
        << "the library being built and its side full-text indexes";
}

}  // namespace
}  // namespace tolva::testing
