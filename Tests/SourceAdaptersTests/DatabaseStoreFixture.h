#pragma once
// Helpers for tests that build other tools' SQLite stores in a temporary home.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <utime.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/SourceAdapter.h"
#include "Platform/Json.h"
#include "SourceAdaptersTests/BatchConversationIDs.h"

namespace tolva::testing {

// Runs the SQL on a database file made (or opened) with a plain read-write connection.
inline void executeSQL(const std::filesystem::path& path, const std::string& sql) {
    std::filesystem::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // No syncing: these files only have to outlive the test.
    const std::string statements = "PRAGMA synchronous = OFF;" + sql;
    const int result = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << message;
}

// Sets a file's modification (and access) time to whole seconds since 1970.
inline void setModificationTime(const std::filesystem::path& path, long seconds) {
    const struct utimbuf times { seconds, seconds };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

inline SourceImportContext importContext(const AppRuntimeEnvironment& environment,
                                         std::optional<ImportCursor> cursor = std::nullopt) {
    return SourceImportContext{AppSettingsSnapshot{}, environment, std::move(cursor)};
}

inline AppSettingsSnapshot settingsWithRoot(SourceKind kind, const std::string& root) {
    AppSettingsSnapshot settings;
    settings.customRoots[std::string(rawValue(kind))] = root;
    return settings;
}

// Discovers the adapter's installations with the settings, expects exactly one, and imports it.
inline SourceImportBatch importSoleInstallation(const ConversationSourceAdapter& adapter,
                                                const AppRuntimeEnvironment& environment,
                                                const AppSettingsSnapshot& settings = {},
                                                std::optional<ImportCursor> cursor = std::nullopt) {
    const auto found = adapter.discoverInstallations(settings, environment);
    EXPECT_EQ(found.size(), 1u);
    return adapter.importBatch(found.at(0), SourceImportContext{settings, environment, std::move(cursor)});
}

// The JSON object a record's JSON text holds (null when absent or unparsable).
inline Json parsedJSON(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto parsed = parseJsonDocument(*text);
    return parsed ? *parsed : Json(nullptr);
}

}  // namespace tolva::testing
