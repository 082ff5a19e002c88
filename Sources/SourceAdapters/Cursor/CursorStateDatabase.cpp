#include "SourceAdapters/Internal/Cursor/CursorStateDatabase.h"

#include <vector>

#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva::CursorStateDatabase {

namespace {

std::optional<std::string> valueOf(const SQLiteRow& row) {
    const SQLiteValue* value = row.find("value");
    if (!value || value->isNull()) return std::nullopt;
    if (auto text = value->stringValue()) return text;
    return value->bytesPayload();
}

}  // namespace

Values read(const std::filesystem::path& database) {
    Values values;
    const auto rows =
        SQLiteFileReader::readRows(database, "SELECT key, value FROM ItemTable WHERE key IN (?1, ?2)",
                                   {SQLiteValue::text(kProjectsKey), SQLiteValue::text(kMembershipKey)});
    for (const SQLiteRow& row : rows) {
        const auto key = row.stringValue("key");
        if (key == kProjectsKey && !values.projects) values.projects = valueOf(row);
        if (key == kMembershipKey && !values.membership) values.membership = valueOf(row);
    }
    return values;
}

}  // namespace tolva::CursorStateDatabase
