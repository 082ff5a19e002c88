/*
 * Reads the projects value and the membership value of Cursor's global state database with one
 * ItemTable query, both keys bound as parameters. Each value is taken from its key's first
 * returned row.
 */
#include "SourceAdapters/CursorStateDatabase.h"

#include <vector>

#include "SourceAdapters/SQLiteFileReader.h"

namespace tolva::CursorStateDatabase {

Values read(const std::filesystem::path& database) {
    Values values;
    const auto rows =
        SQLiteFileReader::readRows(database, "SELECT key, value FROM ItemTable WHERE key IN (?1, ?2)",
                                   {SQLiteValue::text(kProjectsKey), SQLiteValue::text(kMembershipKey)});
    for (const SQLiteRow& row : rows) {
        const auto key = row.stringValue("key");
        // Once a value is set, later rows for the same key are ignored.
        if (key == kProjectsKey && !values.projects) values.projects = row.stringValue("value");
        if (key == kMembershipKey && !values.membership) values.membership = row.stringValue("value");
    }
    return values;
}

}  // namespace tolva::CursorStateDatabase
