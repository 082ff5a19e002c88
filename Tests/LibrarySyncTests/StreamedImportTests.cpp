/*
 * Checks that streaming an import through ImportPipeline::streamImportBatch, conversation by
 * conversation or in pieces, leaves a library in the same state as handing the whole batch to
 * replaceImportBatch. Most tests build ImportParts, store a previous import in two libraries,
 * stream into one and replace-batch the other, then compare their importedState. Other tests cover
 * the results built from the messages: previews and counts, pictures in text, raw JSON of any
 * size, and conversations larger than one write chunk. The rest check what survives an import that
 * does not finish. That covers a piece reader that stops or throws, a producer that throws
 * part-way, and a sink used out of order. In each of these the previous import's rows and cursor
 * stay.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppCore/FactExtraction.h"
#include "AppCore/FactObservations.h"
#include "PersistenceTests/StreamedImportParts.h"

namespace tolva::testing {
namespace {

using namespace streamed;

// Streams `parts` into `streamed` and gives them as a whole batch to another library, both holding
// the previous import first; the two must end alike.
void expectStreamedAsWhole(LibraryFixture& streamed, const ImportParts& parts) {
    // Both libraries hold the same previous import first. The comparison therefore also covers
    // what each path removes from it or keeps, not only what it adds.
    LibraryFixture whole;
    storePreviousImport(streamed.db());
    storePreviousImport(whole.db());
    streamInto(streamed.db(), parts);
    ImportPipeline::replaceImportBatch(whole.db(), parts.batch());
    expectSameState(importedState(streamed), importedState(whole));
}

TEST(StreamedImportTests, StreamingLeavesTheLibraryAsTheWholeBatchDoes) {
    // Run once with "kept" retained and once with nothing retained, since the retained ids decide
    // which of the previous conversations survive.
    for (const auto& retained : {std::set<std::string>{"kept"}, std::set<std::string>{}}) {
        SCOPED_TRACE(retained.empty() ? "nothing retained" : "one conversation retained");
        const ImportParts parts = largeImport(retained);
        LibraryFixture streamed;
        expectStreamedAsWhole(streamed, parts);

        // Not two empty libraries: the import, the retained conversation and the other installation's.
        EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM conversations"),
                  static_cast<std::int64_t>(parts.conversations.size() + retained.size() + 1));
        // Worked count for the check above: with N conversations in parts and "kept" retained, N +
        // 1 + 1 rows; with nothing retained, N + 0 + 1.
        EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM analytics_facts WHERE conversation_id = 's1' AND "
                                 "unit = 'usd'"),
                  1)
            << "a conversation's own blob counts for its facts";
        EXPECT_EQ(streamed.db().read([&](LibraryReader& r) { return r.message("s1:message:1"); })->text,
                  "answer from the parser, revised");
        // The stored cursor is the one carried by the batch end the stream finished with.
        EXPECT_EQ(streamed.db().read([&](LibraryReader& r) { return r.importCursor(kInstallation.id); }),
                  parts.end.cursor);
    }
}

// Conversations given in pieces (a few among whole ones, one of them with a blob of another
// conversation, pieces of one message) are stored as the whole batch stores them, facts included.
TEST(StreamedImportTests, ConversationsGivenInPiecesAreStoredAsWholeOnes) {
    ImportParts parts = largeImport({"kept"});
    // Indexes into parts.conversations. 0 and size() - 1 put pieces at both ends of the stream,
    // with others among whole conversations.
    parts.inPieces = {0, 4, 53, 100, parts.conversations.size() - 1};
    LibraryFixture streamed;
    expectStreamedAsWhole(streamed, parts);
    // Pieces of one message are merged into single rows, so s53 ends with the 2 messages the whole
    // batch stores.
    EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM messages WHERE conversation_id = 's53'"), 2);
    EXPECT_EQ(streamed.count("SELECT COUNT(*) FROM analytics_facts WHERE conversation_id = 's4' AND "
                             "fact_type = 'model'"),
              1);
}

// A conversation whose reading stops part-way (what it read turned out unusable, or it failed)
// after pieces were written, or that repeats a message id across pieces, leaves the stored copy.
TEST(StreamedImportTests, AConversationAbandonedAfterPiecesKeepsItsStoredCopy) {
    // Makes a PieceReader that writes one piece of s1's message 0. It then throws, or returns
    // nullopt to mark what it read as unusable.
    const auto readStoppingAfterAPiece = [](bool fails) {
        return [fails](ImportBatchSink::MessagePieces& pieces) -> std::optional<ImportedConversation> {
            pieces.messages({makeMessage("s1", 0, "new text of s1")});
            if (fails) throw Error("The file went away.");
            return std::nullopt;
        };
    };
    // Gives message 0 of s1 in two pieces. The test expects this repeated id to make
    // streamImportBatch throw Error.
    const auto repeatingAnID =
        [](ImportBatchSink::MessagePieces& pieces) -> std::optional<ImportedConversation> {
        pieces.messages({makeMessage("s1", 0, "new text of s1")});
        pieces.messages({makeMessage("s1", 0, "again")});
        return importedConversation(1, false);
    };
    const std::vector<std::pair<std::string, ImportBatchSink::PieceReader>> cases = {
        {"unusable", readStoppingAfterAPiece(false)},
        {"failing", readStoppingAfterAPiece(true)},
        {"repeating", repeatingAnID}};
    for (const auto& [name, read] : cases) {
        SCOPED_TRACE(name);
        LibraryFixture library;
        storePreviousImport(library.db());
        const auto textOf = [&] {
            return library.db().read([](LibraryReader& r) { return r.message("s1:message:0"); });
        };
        // Only the unusable reader ends without an error. A throwing reader and a repeated id both
        // surface as Error from streamImportBatch.
        const bool throws = name != "unusable";
        try {
            // s0 is given whole before s1, so the test can check that earlier conversations are
            // kept. s1 is listed as retained, so its stored copy is what every case must keep.
            ImportPipeline::streamImportBatch(library.db(), kInstallation, [&](ImportBatchSink& sink) {
                sink.conversation(importedConversation(0, true));
                sink.conversationInPieces("s1", read);
                ImportBatchEnd end;
                end.retainedConversationIDs = {"s1", "s2", "kept", "gone"};
                sink.finish(end);
            });
            EXPECT_FALSE(throws);
        } catch (const Error&) {
            EXPECT_TRUE(throws);
        }
        // The old text stands, and the search index holds one row for s1, so nothing from the
        // abandoned pieces reached either table.
        ASSERT_TRUE(textOf());
        EXPECT_EQ(textOf()->text, "old text of s1");
        EXPECT_EQ(library.count("SELECT COUNT(*) FROM messages WHERE conversation_id = 's1'"), 1);
        EXPECT_EQ(library.count("SELECT COUNT(*) FROM message_fts WHERE conversation_id = 's1'"), 1);
        EXPECT_EQ(library.count("SELECT COUNT(*) FROM messages WHERE conversation_id = 's0'"), 2)
            << "what was given before it is stored";
    }
}

// A batch handed over is let go of as it is written (its blobs, each message once stored): the
// library must end as with a batch the caller keeps, over several chunks, merged copies of a
// message, and blobs of the installation or of conversations the batch does not hold.
TEST(StreamedImportTests, AHandedOverBatchIsStoredAsAKeptOne) {
    const ImportParts parts = largeImport({"kept"});
    LibraryFixture handedOver, kept;
    storePreviousImport(handedOver.db());
    storePreviousImport(kept.db());

    SourceImportBatch batch = parts.batch();
    // Two separate batches made from the same parts. Comparing keptBatch afterwards with a fresh
    // parts.batch() shows the by-reference call left it untouched.
    const SourceImportBatch keptBatch = parts.batch();
    ImportPipeline::replaceImportBatch(kept.db(), keptBatch);
    // Moving the batch in lets replaceImportBatch release blobs and messages as it writes them.
    ImportPipeline::replaceImportBatch(handedOver.db(), std::move(batch));
    expectSameState(importedState(handedOver), importedState(kept));
    EXPECT_EQ(keptBatch.messages, parts.batch().messages) << "a kept batch is left as it was";
    EXPECT_EQ(handedOver.db().read([&](LibraryReader& r) { return r.message("s1:message:1"); })->text,
              "answer from the parser, revised");
}

// Each conversation carries the adapter's preview and the time 1000. The stored record must still
// take a count of 2, the preview "the last word" and updatedAt 3000 from the last message. It must
// do so whether one conversation is streamed or two are.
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
        ImportPipeline::replaceImportBatch(whole.db(), parts.batch());
        expectSameState(importedState(streamed), importedState(whole));

        const ConversationRecord stored =
            streamed.db().read([&](LibraryReader& r) { return r.conversationDetail("c0"); })->conversation;
        EXPECT_EQ(stored.messageCount, expected.messageCount);
        EXPECT_EQ(stored.lastMessagePreview, expected.preview);
        EXPECT_EQ(stored.updatedAt, expected.updatedAt);
    }
}

// A picture's base64 is never searched and never a title or a preview, whichever way its
// conversation comes: a message's text says where the picture stood, and its raw JSON keeps it.
TEST(StreamedImportTests, PicturePayloadsAreNeitherSearchedNorShown) {
    // Only this string's use matters here: the title, both message texts and the raw JSON carry
    // it, and three fragments of it are searched for below.
    const std::string picture =
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";
    const std::string dataURL = "data:image/png;base64," + picture;
    ImportParts parts;
    ImportedConversation& imported = parts.conversations.emplace_back();
    imported.conversation = makeConversation("pic", kInstallation.id, 1000);
    imported.conversation.title = dataURL;
    imported.messages = {makeMessage("pic", 0, "look: ![shot](" + dataURL + ") here", 2000),
                         makeMessage("pic", 1, picture, 3000)};
    imported.messages[1].rawJSON = Json{{"data", picture}}.dump();

    enum class Way { whole, streamed, pieces };
    for (const Way way : {Way::whole, Way::streamed, Way::pieces}) {
        SCOPED_TRACE(static_cast<int>(way));
        // parts is shared across passes, so the set is reset each time. Way::pieces streams the
        // only conversation, index 0, in pieces.
        parts.inPieces = way == Way::pieces ? std::set<std::size_t>{0} : std::set<std::size_t>{};
        LibraryFixture library;
        if (way == Way::whole) {
            ImportPipeline::replaceImportBatch(library.db(), parts.batch());
        } else {
            streamInto(library.db(), parts);
        }
        const auto detail = library.db().read([&](LibraryReader& r) { return r.conversationDetail("pic"); });
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->conversation.title, "[Image]");
        EXPECT_EQ(detail->conversation.lastMessagePreview, "[Image]");
        ASSERT_EQ(detail->messages.size(), 2u);
        // Only the data URL inside the markdown is replaced; the surrounding text stays.
        EXPECT_EQ(detail->messages[0].text, "look: ![shot]([Image]) here");
        EXPECT_EQ(detail->messages[1].text, "[Image]");
        EXPECT_EQ(detail->messages[1].rawJSON, imported.messages[1].rawJSON) << "the picture stays";
        // Fragments from the start, the middle and the end of the payload. None may match a
        // search.
        for (const std::string letters : {"iVBORw0KGgoAAAANSUhEUg", "wEHAAH", "4iOeWQAAAABJRU5ErkJggg"}) {
            ConversationQuery query;
            query.searchText = letters;
            EXPECT_TRUE(
                library.db().read([&](LibraryReader& r) { return r.listConversations(query); }).empty())
                << letters;
        }
        // Worked bound: "look: ![shot]([Image]) here" is 27 characters and "[Image]" is 7, so 34
        // in total. Any surviving base64 would push the sum past 64.
        EXPECT_LT(library.count("SELECT SUM(LENGTH(text)) FROM messages"), 64);
    }
}

// The import lets go of a message's raw JSON once it has its stored form: what is stored must not
// change with that, for texts stored compressed, stored as they are, empty or absent.
TEST(StreamedImportTests, RawJSONIsStoredWhateverItsSize) {
    // Four shapes: over 600 bytes, short, an empty string and no value. Comparing optionals keeps
    // "" and nullopt distinct, so each must come back as it went in.
    const std::vector<std::optional<std::string>> rawJSONs = {
        R"({"text":")" + std::string(600, 'x') + R"("})", R"({"text":"short"})", "", std::nullopt};
    ImportParts parts;
    ImportedConversation& imported = parts.conversations.emplace_back();
    imported.conversation = makeConversation("c", kInstallation.id, 1000);
    for (std::size_t i = 0; i < rawJSONs.size(); ++i) {
        MessageRecord& message = imported.messages.emplace_back(
            makeMessage("c", static_cast<std::int64_t>(i), "message " + std::to_string(i), 2000));
        message.rawJSON = rawJSONs[i];
    }
    LibraryFixture library;
    streamInto(library.db(), parts);
    for (std::size_t i = 0; i < rawJSONs.size(); ++i) {
        const auto stored =
            library.db().read([&](LibraryReader& r) { return r.message(imported.messages[i].stableID); });
        ASSERT_TRUE(stored) << i;
        EXPECT_EQ(stored->rawJSON, rawJSONs[i]) << i;
    }
}

// Conversations whose records pass, together, what reading may hold ahead of the writer: reading
// waits for the written ones to be freed, then goes on, and every one of them is stored.
TEST(StreamedImportTests, ConversationsPastWhatReadingMayHoldAreAllStored) {
    ImportParts parts;
    // The quotes make each large raw JSON a JSON string of half of ImportWrites::kChunkBytes.
    // Three of them come to 1.5 times kChunkBytes, while conversations 3 and 4 stay small.
    const std::string large = "\"" + std::string(ImportWrites::kChunkBytes / 2, 'x') + "\"";
    for (int i = 0; i < 5; ++i) {
        ImportedConversation& imported = parts.conversations.emplace_back(importedConversation(i, false));
        if (i < 3) imported.messages[0].rawJSON = large;
    }
    LibraryFixture library;
    streamInto(library.db(), parts);
    for (const ImportedConversation& imported : parts.conversations) {
        for (const MessageRecord& message : imported.messages) {
            const auto stored =
                library.db().read([&](LibraryReader& r) { return r.message(message.stableID); });
            ASSERT_TRUE(stored) << message.stableID;
            // EXPECT_TRUE on == is used here, so a failure does not print the half-chunk strings.
            EXPECT_TRUE(stored->rawJSON == message.rawJSON) << message.stableID;
        }
    }
}

// A conversation of megabytes read with its observations, as Claude Code's transcripts are, has its
// stored forms made in slices beside each other: it ends as the whole batch stores it, facts included.
TEST(StreamedImportTests, ALargeConversationReadWithObservationsIsStoredAsAWholeBatchStoresIt) {
    // Builds 900 messages, each with 10000 bytes of padding, which is about 9 MB of raw JSON.
    // Observations are collected by message index from each raw JSON, plus lines of the
    // conversation's blobs.
    ImportParts parts;
    ImportedConversation& large = parts.conversations.emplace_back(importedConversation(0, true));
    large.messages.clear();
    FactObservations observed;
    const std::string padding(10000, 'p');
    for (std::int64_t i = 0; large.messages.size() < 900; ++i) {
        MessageRecord& message = large.messages.emplace_back(
            makeMessage("s0", i, "answer " + std::to_string(i), 2000 + i, ConversationRole::assistant));
        message.rawJSON = R"({"message":{"model":"claude-sonnet-4","usage":{"input_tokens":)" +
                          std::to_string(i) + R"(,"output_tokens":3}},"padding":")" + padding + R"("})";
        observed.addMessageJson(static_cast<std::size_t>(i), *parseJsonDocument(*message.rawJSON));
    }
    for (const RawSourceBlob& blob : large.rawBlobs) {
        for (std::string_view line : FactExtraction::splitLines(blob.content))
            if (auto document = FactExtraction::parseJSONObject(line))
                observed.addBlobLine(*document, blob.sourcePath);
    }
    large.observations = std::move(observed);
    // A second conversation follows, so the large one is not the last or only thing in the stream.
    parts.conversations.push_back(importedConversation(1, true));
    LibraryFixture streamed;
    expectStreamedAsWhole(streamed, parts);
    for (const MessageRecord& message : parts.conversations[0].messages) {
        const auto stored = streamed.db().read([&](LibraryReader& r) { return r.message(message.stableID); });
        ASSERT_TRUE(stored) << message.stableID;
        EXPECT_EQ(stored->rawJSON, message.rawJSON) << message.stableID;
    }
}

TEST(StreamedImportTests, AMisusedSinkThrowsAndLeavesThePreviousImport) {
    const ImportParts parts = largeImport({});
    const ImportedConversation& first = parts.conversations[0];
    // The same message is expected whether a conversation was given without finish or nothing was
    // given at all.
    const std::string unfinished = "The import of Installation inst ended without finishing.";
    struct Case {
        const char* name;
        std::function<void(ImportBatchSink&)> produce;
        std::string error;
    };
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
        // State captured after the previous import. Every misuse must leave exactly this.
        const Json before = importedState(library);
        try {
            ImportPipeline::streamImportBatch(library.db(), kInstallation, c.produce);
            // Reached only if streamImportBatch returned normally, which no case here allows.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.error);
        }
        expectSameState(importedState(library), before);
    }
}

// The producer gives every conversation and checks that s0 is already readable, then throws. The
// chunks already written must stay, while the cursor and every previous conversation absent from
// the unfinished import must remain.
TEST(StreamedImportTests, AProducerFailingPartWayKeepsThePreviousCursorAndEveryStoredConversation) {
    LibraryFixture library;
    storePreviousImport(library.db());
    const ImportParts parts = largeImport({});
    const auto failing = [&](ImportBatchSink& sink) {
        for (const auto& conversation : parts.conversations) sink.conversation(conversation);
        // The first chunk is written while later conversations are still being given.
        const auto s0 = library.db().read([&](LibraryReader& r) { return r.conversationDetail("s0"); });
        ASSERT_TRUE(s0);
        EXPECT_EQ(s0->messages.front().text, "question 0 about the ledger");
        throw std::runtime_error("The disk went away.");
    };
    try {
        ImportPipeline::streamImportBatch(library.db(), kInstallation, failing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The disk went away.");
    }

    // "v1" is the previous import's cursor, kept because the new import never finished.
    EXPECT_EQ(
        library.db().read([&](LibraryReader& r) { return r.importCursor(kInstallation.id); })->cursorKey,
        "v1")
        << "the next import rereads";
    for (const std::string id : {"kept", "gone"}) {
        const auto stored = library.db().read([&](LibraryReader& r) { return r.conversationDetail(id); });
        ASSERT_TRUE(stored) << id << " is absent from the new import, which never finished";
        ASSERT_EQ(stored->messages.size(), 1u);
        EXPECT_EQ(stored->messages[0].text, "old text of " + id);
    }
    // The previous import's blobs, including the installation's own, are all still stored.
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM raw_source_blobs WHERE id IN ('kept:old', 'gone:old', "
                            "'inst:old-history')"),
              3);
    // Only the previous import's warning remains; the unfinished import added no diagnostics.
    ASSERT_EQ(library.db().read([&](LibraryReader& r) { return r.diagnostics(); }).size(), 1u);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.diagnostics(); })[0].id, "old-warning-inst");
    EXPECT_EQ(library.db()
                  .read([&](LibraryReader& r) { return r.conversationDetail("s0"); })
                  ->messages.front()
                  .text,
              "question 0 about the ledger")
        << "the chunks written stay";
}

}  // namespace
}  // namespace tolva::testing
