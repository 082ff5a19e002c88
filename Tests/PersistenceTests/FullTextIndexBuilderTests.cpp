#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Persistence/Internal/FullTextIndexBuilder.h"
#include "Persistence/Internal/FullTextSegments.h"
#include "PersistenceTests/LibraryTestSupport.h"
#include "Platform/SQLiteStatement.h"

namespace tolva::testing {
namespace {

constexpr std::string_view kWords[] = {"ledger", "parser", "zephyr", "quartz", "lantern", "harbor", "violet"};

// Message texts of `count` rows, word i appearing in every (i + 2)-th row, with a word of its own
// for each row so that the index has many terms.
std::vector<std::string> texts(int count) {
    std::vector<std::string> result;
    for (int row = 0; row < count; ++row) {
        std::string text = "row" + std::to_string(row) + " message";
        for (std::size_t w = 0; w < std::size(kWords); ++w) {
            if (row % static_cast<int>(w + 2) == 0) text += " " + std::string(kWords[w]);
        }
        result.push_back(std::move(text));
    }
    return result;
}

std::int64_t matches(SQLiteConnection& library, std::string_view word) {
    SQLiteStatement statement = library.prepare("SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH ?");
    statement.bind(1, word);
    statement.step();
    return statement.integer(0);
}

// Side indexes built over shares of the rows and joined answer as one index over them all, pass
// FTS5's own check against the messages, and take later writes and merges like any index: with one
// side index and with several, each with segments small enough to stand on several levels.
TEST(FullTextIndexBuilderTests, SideIndexesJoinIntoTheLibrarysIndex) {
    for (std::size_t parts : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(parts) + " side indexes");
        LibraryFixture library;
        SQLiteConnection& raw = library.raw();
        const std::vector<std::string> rows = texts(3000);
        std::vector<std::string> sidePaths;
        for (std::size_t i = 0; i < parts; ++i)
            sidePaths.push_back(library.environment().libraryFileURL().string() + ".side" +
                                std::to_string(i));
        {
            FullTextIndexBuilder builder(raw, "message_fts", {"text"}, sidePaths, /*pendingTermBytes=*/2048);
            raw.execute("BEGIN");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                SQLiteStatement insert = raw.prepare(
                    "INSERT INTO messages (stable_id, conversation_id, role, text, created_at, ordinal, "
                    "content_kind) VALUES (?, 'c', 'user', ?, 0, ?, 'text')");
                insert.bind(1, "m" + std::to_string(i))
                    .bind(2, rows[i])
                    .bind(3, static_cast<std::int64_t>(i));
                insert.execute();
                builder.add(raw.lastInsertRowID(), rows[i]);
            }
            raw.execute("COMMIT");
            // Each side file is handed over once the library no longer has it open, and can go.
            std::vector<std::string> released;
            builder.finishInto(raw, [&](const std::string& path) {
                SQLiteStatement open =
                    raw.prepare("SELECT COUNT(*) FROM pragma_database_list WHERE file = ?");
                open.bind(1, path);
                open.step();
                EXPECT_EQ(open.integer(0), 0) << path;
                std::filesystem::remove(path);
                released.push_back(path);
            });
            EXPECT_EQ(released, sidePaths);
        }
        std::size_t levels = 0;
        {
            SQLiteStatement record = raw.prepare("SELECT block FROM message_fts_data WHERE id = 10");
            ASSERT_TRUE(record.step());
            const auto read = FullTextSegments::readStructure(record.value(0).bytesPayload());
            ASSERT_TRUE(read);
            levels = read->levels.size();
        }
        EXPECT_GT(levels, parts) << "segments on several levels of each side index";
        raw.execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
        for (std::size_t w = 0; w < std::size(kWords); ++w) {
            EXPECT_EQ(matches(raw, kWords[w]), static_cast<std::int64_t>((rows.size() + w + 1) / (w + 2)))
                << kWords[w];
        }
        EXPECT_EQ(matches(raw, "row2999"), 1);

        raw.execute(
            "INSERT INTO messages (stable_id, conversation_id, role, text, created_at, ordinal, "
            "content_kind) VALUES ('late', 'c', 'user', 'late ledger', 0, 9999, 'text')");
        raw.execute(
            "INSERT INTO message_fts (rowid, message_id, conversation_id, text) "
            "SELECT rowid, stable_id, conversation_id, text FROM messages WHERE stable_id = 'late'");
        raw.execute("INSERT INTO message_fts (message_fts, rank) VALUES ('merge', 500)");
        raw.execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
        EXPECT_EQ(matches(raw, "ledger"), 1501);
    }
}

// A long text is indexed where it stands before add() returns: the caller may let go of it right
// after, and the rows around it are indexed as ever. Texts are given up (moved): the short ones go
// to the side index, the long one stays the caller's.
TEST(FullTextIndexBuilderTests, ALongTextIsIndexedBeforeItIsGivenBack) {
    LibraryFixture library;
    SQLiteConnection& raw = library.raw();
    std::vector<std::string> rows = {"ledger", std::string(), "parser ledger"};
    for (std::size_t i = 0; rows[1].size() < FullTextIndexBuilder::kBorrowedBytes; ++i) rows[1] += "zephyr ";
    {
        FullTextIndexBuilder builder(raw, "message_fts", {"text"},
                                     {library.environment().libraryFileURL().string() + ".side0"});
        raw.execute("BEGIN");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SQLiteStatement insert = raw.prepare(
                "INSERT INTO messages (stable_id, conversation_id, role, text, created_at, ordinal, "
                "content_kind) VALUES (?, 'c', 'user', ?, 0, ?, 'text')");
            insert.bind(1, "m" + std::to_string(i)).bind(2, rows[i]).bind(3, static_cast<std::int64_t>(i));
            insert.execute();
            auto given = std::make_unique<std::string>(rows[i]);
            builder.add(raw.lastInsertRowID(), std::move(*given));
            if (rows[i].size() >= FullTextIndexBuilder::kBorrowedBytes) {
                EXPECT_EQ(*given, rows[i]);
                given->assign(given->size(), 'x');
            }
        }
        raw.execute("COMMIT");
        builder.finishInto(raw);
    }
    raw.execute("INSERT INTO message_fts (message_fts) VALUES ('integrity-check')");
    EXPECT_EQ(matches(raw, "ledger"), 2);
    EXPECT_EQ(matches(raw, "zephyr"), 1);
    EXPECT_EQ(matches(raw, "parser"), 1);
}

TEST(FullTextSegmentsTests, StructureRecordsRoundTripAndOtherLayoutsAreRefused) {
    FullTextSegments::Structure structure;
    structure.cookie = 0x01020304;
    structure.writeCounter = 1ull << 40;
    structure.levels = {{0, {{1, 1, 200}, {2, 1, 3}}}, {1, {{5, 1, 1ll << 20}}}, {0, {{3, 7, 9}}}};
    const std::string record = FullTextSegments::writeStructure(structure);
    const auto read = FullTextSegments::readStructure(record);
    ASSERT_TRUE(read);
    EXPECT_EQ(FullTextSegments::writeStructure(*read), record);
    EXPECT_EQ(read->levels[2].segments[0].lastPage, 9);

    EXPECT_FALSE(FullTextSegments::readStructure(record.substr(0, record.size() - 1))) << "cut short";
    EXPECT_FALSE(FullTextSegments::readStructure(record + '\0')) << "more than it lists";
    std::string later = record;
    later.insert(4, "\xFF\x00\x00\x01", 4);  // the layout with tombstones
    EXPECT_FALSE(FullTextSegments::readStructure(later));

    std::vector<std::vector<FullTextSegments::Renumbering>> renumbered;
    const auto joined = FullTextSegments::joined({structure, structure}, renumbered);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->levels.size(), 6u);
    EXPECT_EQ(renumbered[1].front().from, 1);
    EXPECT_EQ(renumbered[1].front().to, 5);
    EXPECT_EQ(joined->levels[4].merging, 1);
}

}  // namespace
}  // namespace tolva::testing
