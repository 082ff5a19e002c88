#include "SourceAdapters/CursorStateDatabase.h"

#include <chrono>
#include <thread>
#include <vector>

#include "SourceAdapters/SQLiteFileReader.h"

namespace tolva::CursorStateDatabase {

namespace {

// Cursor writes its state often but briefly: a few short waits, well under a second in all.
constexpr int kBusyAttempts = 6;
constexpr auto kFirstBusyWait = std::chrono::milliseconds(20);

std::vector<SQLiteRow> readRowsRetryingBusy(const std::filesystem::path& database, std::string_view sql,
                                            const std::vector<SQLiteValue>& parameters) {
    auto wait = kFirstBusyWait;
    for (int attempt = 1;; ++attempt) {
        try {
            return SQLiteFileReader::readRows(database, sql, parameters);
        } catch (const SQLiteFileReader::Error& error) {
            if (!error.isBusy() || attempt == kBusyAttempts) throw;
        }
        std::this_thread::sleep_for(wait);
        wait *= 2;
    }
}

bool hasItemTable(const std::filesystem::path& database) {
    return !readRowsRetryingBusy(database,
                                 "SELECT 1 AS found FROM sqlite_master WHERE type = 'table' AND name = ?1",
                                 {SQLiteValue::text("ItemTable")})
                .empty();
}

std::optional<std::string> valueOf(const std::filesystem::path& database, const std::string& key) {
    const auto rows = readRowsRetryingBusy(database, "SELECT value FROM ItemTable WHERE key = ?1 LIMIT 1",
                                           {SQLiteValue::text(key)});
    if (rows.empty()) return std::nullopt;
    return rows.front().stringValue("value");
}

}  // namespace

std::optional<std::string> itemTableValue(const std::filesystem::path& database, const std::string& key) {
    if (!hasItemTable(database)) return std::nullopt;
    return valueOf(database, key);
}

Values read(const std::filesystem::path& database) {
    if (!hasItemTable(database)) return {};
    return Values{valueOf(database, kProjectsKey), valueOf(database, kMembershipKey)};
}

}  // namespace tolva::CursorStateDatabase
