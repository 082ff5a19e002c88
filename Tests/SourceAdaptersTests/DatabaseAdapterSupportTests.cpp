/*
 * Covers the helpers shared by SQLite-backed source adapters. A row is turned into a JSON object
 * with blobs in one of two forms. A select list is built that fills absent columns with NULL, and
 * a table's columns are listed. The default registry must include the database-backed kinds.
 */
#include <gtest/gtest.h>

#include "DatabaseStoreFixture.h"
#include "SourceAdapters/DatabaseAdapterSupport.h"
#include "SourceAdapters/SourceAdapterRegistry.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using namespace DatabaseAdapterSupport;

TEST(DatabaseAdapterSupportTest, RowsAsJSON) {
    SQLiteRow row;
    row.columns = {{"i", SQLiteValue::integer(42)},
                   {"r", SQLiteValue::real(1.5)},
                   {"t", SQLiteValue::text("caf\u00e9")},
                   {"b", SQLiteValue::blob("ok")},
                   {"x", SQLiteValue::blob(std::string("\xff\x00", 2))},
                   {"n", SQLiteValue::null()}};
    // Keys come out in sorted order, and blobs are always base64 here, so "ok" becomes b2s= and
    // the bytes 0xff 0x00 become /wA= with the slash escaped.
    EXPECT_EQ(writeJsonCompact(jsonObject(row, BlobForm::base64)),
              R"({"b":"b2s=","i":42,"n":null,"r":1.5,"t":"café","x":"\/wA="})");
    // A blob that is valid text stays a string, while the non-text bytes still fall back to
    // base64.
    EXPECT_EQ(writeJsonCompact(jsonObject(row, BlobForm::textElseBase64)),
              R"({"b":"ok","i":42,"n":null,"r":1.5,"t":"café","x":"\/wA="})");
}

TEST(DatabaseAdapterSupportTest, SelectListNamesOnlyPresentColumns) {
    testing::TemporaryDirectory directory;
    const auto database = directory.path() / "store.db";
    testing::executeSQL(database,
                        "CREATE TABLE message (id TEXT, data TEXT, extra BLOB);"
                        "INSERT INTO message VALUES ('m', '{}', x'00');");
    // Requested order is kept: the absent session_id becomes NULL AS session_id, and the
    // unrequested extra column is left out.
    const std::string list = selectList(database, "message", {"id", "session_id", "data"});
    EXPECT_EQ(list, "id, NULL AS session_id, data");
    const auto rows = SQLiteFileReader::readRows(database, "SELECT " + list + " FROM message");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns.size(), 3u);
    EXPECT_TRUE(rows[0].find("session_id")->isNull());
    EXPECT_TRUE(columnNames(database, "nothing").empty());  // a keyword, and no such table
    // Columns come back in declaration order.
    EXPECT_EQ(columnNames(database, "message"), (std::vector<std::string>{"id", "data", "extra"}));
}

TEST(DatabaseAdapterSupportTest, DefaultListHoldsTheDatabaseAdapters) {
    std::set<SourceKind> kinds;
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) kinds.insert(adapter->kind());
    for (SourceKind kind :
         {SourceKind::codex, SourceKind::opencode, SourceKind::conductor, SourceKind::goose}) {
        // The kind's raw value is printed so a failure names the missing adapter.
        EXPECT_TRUE(kinds.contains(kind)) << rawValue(kind);
    }
}

}  // namespace
}  // namespace tolva
