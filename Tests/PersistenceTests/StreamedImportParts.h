#pragma once
// An import's parts for the tests of the streamed import and of the first import built aside: the
// parts given streamed or as one batch, a library's previous import, and the state an import leaves.
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "LibrarySync/ImportPipeline.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/Json.h"
#include "TestSupport/CollectingSink.h"
#include "TestSupport/LibrarySnapshot.h"

namespace tolva::testing::streamed {

inline const SourceInstallation kInstallation = makeInstallation("inst");

// The conversation given in pieces of `pieceSize` messages.
inline void giveInPieces(ImportBatchSink& sink, ImportedConversation conversation, std::size_t pieceSize) {
    sink.conversationInPieces(
        conversation.conversation.stableID,
        [&](ImportBatchSink::MessagePieces& pieces) -> std::optional<ImportedConversation> {
            const auto& messages = conversation.messages;
            for (std::size_t first = 0; first < messages.size(); first += pieceSize) {
                pieces.messages({messages.begin() + first,
                                 messages.begin() + std::min(messages.size(), first + pieceSize)});
            }
            conversation.messages.clear();
            return conversation;
        });
}

// The parts of one import, given streamed or as the one batch they amount to.
struct ImportParts {
    std::vector<ImportedConversation> conversations;
    ImportBatchEnd end;
    // The places of the conversations given in pieces of one message.
    std::set<std::size_t> inPieces = {};

    void stream(ImportBatchSink& sink) const {
        for (std::size_t i = 0; i < conversations.size(); ++i) {
            if (inPieces.count(i)) {
                giveInPieces(sink, conversations[i], 1);
            } else {
                sink.conversation(conversations[i]);
            }
        }
        sink.finish(end);
    }
    SourceImportBatch batch() const {
        CollectingSink collector(kInstallation);
        stream(collector);
        return collector.batch;
    }
};

// Conversation "s<i>": a question and an answer whose raw line names a model and token counts,
// and unless `withBlob` is false a transcript blob of its own with a cost line.
inline ImportedConversation importedConversation(int i, bool withBlob) {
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

// An import large enough for chunks to be written while later conversations are still given (more
// than a streamed import reads ahead of the writer):
// every third conversation without a blob of its own, one repeated message, two stray blobs
// (one for a conversation stored before and not reread, one for a conversation that is nowhere)
// and an end with an installation blob, a cursor, a diagnostic and the retained ids.
inline ImportParts largeImport(const std::set<std::string>& retained) {
    ImportParts parts;
    for (int i = 0; i < static_cast<int>(ImportWrites::kChunksAhead * ImportWrites::kChunkSize + 20); ++i)
        parts.conversations.push_back(importedConversation(i, i % 3 != 2));
    MessageRecord revised = parts.conversations[1].messages[1];
    revised.text = "answer from the parser, revised";  // longer: the copy kept
    parts.conversations[1].messages.push_back(revised);
    parts.conversations[4].rawBlobs.push_back(makeBlob("kept:late", kInstallation.id, "kept"));
    parts.conversations[4].rawBlobs.push_back(makeBlob("nowhere:blob", kInstallation.id, "nowhere"));

    RawSourceBlob history = makeBlob("inst:history", kInstallation.id, std::nullopt);
    history.content = "history of the ledger";
    parts.end.rawBlobs.push_back(history);
    parts.end.cursor = ImportCursor{kInstallation.id, "v2", R"({"new":2})", 2};
    parts.end.diagnostics = {
        {"warning-inst", kInstallation.id, DiagnosticSeverity::warning, "A line was skipped.", 2}};
    parts.end.retainedConversationIDs = retained;
    return parts;
}

// What the library holds before the import: "s0"…"s2", "kept" and "gone" with a message and a blob
// each, an installation blob, a diagnostic and a cursor; and another installation's conversation.
inline void storePreviousImport(TolvaDatabase& db) {
    SourceImportBatch before = makeBatch(kInstallation);
    for (const std::string id : {"s0", "s1", "s2", "kept", "gone"}) {
        before.conversations.push_back(makeConversation(id, kInstallation.id, 500));
        before.messages.push_back(makeMessage(id, 0, "old text of " + id, 500));
        before.rawBlobs.push_back(makeBlob(id + ":old", kInstallation.id, id));
    }
    before.rawBlobs.push_back(makeBlob("inst:old-history", kInstallation.id, std::nullopt));
    before.diagnostics = {
        {"old-warning-inst", kInstallation.id, DiagnosticSeverity::error, "Old problem.", 1}};
    before.cursor = ImportCursor{kInstallation.id, "v1", R"({"old":1})", 1};
    ImportPipeline::replaceImportBatch(db, before);

    const SourceInstallation other = makeInstallation("other");
    SourceImportBatch elsewhere = makeBatch(other, {makeConversation("elsewhere", other.id)},
                                            {makeMessage("elsewhere", 0, "ledger elsewhere")});
    elsewhere.rawBlobs.push_back(makeBlob("elsewhere:blob", other.id, "elsewhere"));
    ImportPipeline::replaceImportBatch(db, elsewhere);
}

// Everything an import decides: the library snapshot, every stored blob (those of no stored
// conversation too), the installations and the cursor; lists of records keyed by id.
inline Json importedState(LibraryFixture& library) {
    Json state = Json::parse(librarySnapshot(library.db(), {"ledger", "parser", "revised", "old"}));
    Json facts = Json::object();
    for (const Json& fact : state["facts"]) facts[fact["id"].get<std::string>()] = fact;
    state["facts"] = facts;
    auto blobs = library.raw().prepare(
        "SELECT id, installation_id, IFNULL(conversation_id, '-'), content FROM raw_source_blobs");
    while (blobs.step()) state["blobs"][blobs.text(0)] = {blobs.text(1), blobs.text(2), blobs.text(3)};
    state["installations"] = library.db().read([&](LibraryReader& r) { return r.listInstallations(); });
    if (const auto cursor =
            library.db().read([&](LibraryReader& r) { return r.importCursor(kInstallation.id); }))
        state["cursor"] = *cursor;
    return state;
}

// Two states compared entry by entry, so that a difference names its place and prints small.
inline void expectSameState(const Json& actual, const Json& expected) {
    const auto entryOf = [](const Json& json, const std::string& key) {
        return json.is_object() && json.contains(key) ? json[key] : Json();
    };
    for (const auto& [section, entries] : expected.items()) {
        const Json found = entryOf(actual, section);
        if (!entries.is_object()) {
            EXPECT_EQ(found.dump(1), entries.dump(1)) << section;
            continue;
        }
        for (const auto& [key, entry] : entries.items())
            EXPECT_EQ(entryOf(found, key).dump(1), entry.dump(1)) << section << " " << key;
        for (const auto& [key, entry] : found.items())
            EXPECT_TRUE(entries.contains(key)) << section << " " << key << " is extra";
    }
    for (const auto& [section, entries] : actual.items())
        EXPECT_TRUE(expected.contains(section)) << section << " is extra";
}

inline void streamInto(TolvaDatabase& db, const ImportParts& parts) {
    ImportPipeline::streamImportBatch(db, kInstallation, [&](ImportBatchSink& sink) { parts.stream(sink); });
}

}  // namespace tolva::testing::streamed
