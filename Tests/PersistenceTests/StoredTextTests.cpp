#include <gtest/gtest.h>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/Internal/StoredText.h"
#include "Persistence/LibraryRows.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/Error.h"

namespace tolva::testing {
namespace {

std::string longJSON() {
    std::string json = "[";
    for (int i = 0; i < 200; ++i) json += R"({"type":"text","text":"line )" + std::to_string(i) + R"("},)";
    json.back() = ']';
    return json;
}

// Long raw texts are stored as compressed blobs and read back byte for byte; short ones, and
// rows written as text before compression existed, read back as they are.
TEST(StoredTextTests, LongRawTextsAreStoredCompressedAndReadBackUnchanged) {
    LibraryFixture library;
    const auto installation = makeInstallation("inst");
    auto batch =
        makeBatch(installation, {makeConversation("c", "inst")},
                  {makeMessage("c", 0, "long"), makeMessage("c", 1, "short"), makeMessage("c", 2, "none")});
    batch.messages[0].rawJSON = longJSON();
    batch.messages[1].rawJSON = R"({"a":1})";
    auto blob = makeBlob("c:file", "inst", "c");
    blob.content = longJSON() + "\n" + longJSON();
    batch.rawBlobs.push_back(blob);
    ImportPipeline::replaceImportBatch(library.db(), batch);

    EXPECT_EQ(library.count("SELECT COUNT(*) FROM messages WHERE typeof(raw_json) = 'blob' AND "
                            "length(raw_json) * 4 < " +
                            std::to_string(longJSON().size())),
              1);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM messages WHERE typeof(raw_json) = 'text'"), 1);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM raw_source_blobs WHERE typeof(content) = 'blob'"), 1);

    library.raw().execute(
        "INSERT INTO messages (stable_id, conversation_id, role, text, created_at, ordinal, "
        "content_kind, raw_json) VALUES ('old', 'c', 'user', 'old', 1, 9, 'text', '" +
        longJSON() + "')");
    auto detail = library.db().read([&](LibraryReader& r) { return r.conversationDetail("c"); });
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->messages.size(), 4u);
    EXPECT_EQ(detail->messages[0].rawJSON, longJSON());
    EXPECT_EQ(detail->messages[1].rawJSON, R"({"a":1})");
    EXPECT_EQ(detail->messages[2].rawJSON, std::nullopt);
    EXPECT_EQ(detail->messages[3].rawJSON, longJSON());
    ASSERT_EQ(detail->rawBlobs.size(), 1u);
    EXPECT_EQ(detail->rawBlobs[0].content, blob.content);
}

// A cursor of many entries is stored compressed and read back whole; stored again unchanged it only
// takes its new time, and one whose frame is damaged reads as a cursor without entries, which the
// next import replaces, instead of failing every import.
TEST(StoredTextTests, LongCursorsAreStoredCompressedAndADamagedOneHasNoEntries) {
    LibraryFixture library;
    auto batch = makeBatch(makeInstallation("inst"), {}, {});
    batch.cursor = ImportCursor{"inst", "k", longJSON(), 5};
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM import_cursors WHERE typeof(payload_json) = 'blob'"), 1);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), batch.cursor);

    batch.cursor->updatedAt = 6;
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), batch.cursor);
    batch.cursor->payloadJSON = R"({"short":"1"})";
    ImportPipeline::replaceImportBatch(library.db(), batch);
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }), batch.cursor);
    EXPECT_EQ(library.count("SELECT COUNT(*) FROM import_cursors WHERE typeof(payload_json) = 'text'"), 1);

    library.raw().execute("UPDATE import_cursors SET payload_json = x'28b52ffd0000ffff'");
    EXPECT_EQ(library.db().read([&](LibraryReader& r) { return r.importCursor("inst"); }),
              (ImportCursor{"inst", "k", "", 6}));
}

TEST(StoredTextTests, DamagedFrameIsAnErrorNotGarbage) {
    LibraryFixture library;
    ImportPipeline::replaceImportBatch(
        library.db(),
        makeBatch(makeInstallation("inst"), {makeConversation("c", "inst")}, {makeMessage("c", 0, "text")}));
    library.raw().execute("UPDATE messages SET raw_json = x'28b52ffd0000ffff'");
    EXPECT_THROW(library.db().read([&](LibraryReader& r) { return r.conversationDetail("c"); }), Error);
}

// An installation blob the end names as before is only dated again: the source vouches that the
// library holds what it gave last time, so the content given is not compared (here it differs, and
// the stored one stays). A blob named so that the library no longer holds is stored whole, and one
// not named so is compared and replaced as always.
TEST(StoredTextTests, BlobsNamedAsBeforeAreOnlyDatedWhileTheLibraryHoldsThem) {
    LibraryFixture library;
    const auto import = [&](const std::string& content, Date date, bool asBefore) {
        ImportPipeline::streamImportBatch(library.db(), makeInstallation("inst"), [&](ImportBatchSink& sink) {
            ImportBatchEnd end;
            end.rawBlobs.push_back(makeBlob("inst:history", "inst", std::nullopt, date));
            end.rawBlobs.back().content = content;
            if (asBefore) end.blobsAsBefore.insert("inst:history");
            sink.finish(std::move(end));
        });
    };
    const auto stored = [&] {
        auto row = library.raw().prepare("SELECT content, " + std::string(LibraryRows::kRawSourceBlobDate) +
                                         " FROM raw_source_blobs WHERE id = 'inst:history'");
        return row.step() ? StoredText::read(row, 0) + " @" + std::to_string(row.real(1))
                          : std::string("none");
    };
    const std::string first = longJSON(), second = longJSON() + "\n{}";
    import(first, 1000, false);
    ASSERT_EQ(stored(), first + " @1000.000000");
    import(second, 2000, true);
    EXPECT_EQ(stored(), first + " @2000.000000");
    import(second, 3000, false);
    EXPECT_EQ(stored(), second + " @3000.000000");
    library.raw().execute("DELETE FROM raw_source_blobs");
    import(first, 4000, true);
    EXPECT_EQ(stored(), first + " @4000.000000");
}

}  // namespace
}  // namespace tolva::testing
