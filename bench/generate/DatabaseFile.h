#pragma once
// A source tool's SQLite database, made fresh for the synthetic home: created with its schema,
// filled through prepared inserts inside one transaction, then closed and stamped with a
// modification time. Failures throw std::runtime_error with SQLite's message.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace tolva::bench {

// One column value: NULL, an integer, a real or a text. A text is only viewed: it must outlive the
// insert (a temporary in the call's argument list does).
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string_view>;

class DatabaseFile {
public:
    class Insert {
    public:
        Insert(sqlite3* database, std::string_view sql);
        ~Insert();
        Insert(const Insert&) = delete;
        Insert& operator=(const Insert&) = delete;

        // Binds the values to the parameters in order and runs the statement once.
        void operator()(std::initializer_list<SqlValue> values);

    private:
        sqlite3* database_;
        sqlite3_stmt* statement_ = nullptr;
    };

    // Replaces any file at the path and opens a transaction. With `writeAheadLog` the database is
    // left in WAL mode, as the tools that use one leave theirs (the log is checkpointed on close).
    DatabaseFile(const std::filesystem::path& path, std::string_view schema, bool writeAheadLog);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    Insert prepare(std::string_view sql) { return Insert(database_, sql); }
    // Commits what was inserted and starts a new transaction (large stores commit in batches).
    void commit();
    // Commits, closes (every Insert must be gone by then) and stamps the file; returns its size.
    std::uint64_t close(std::int64_t modifiedMillis);

private:
    void exec(const char* sql);

    std::filesystem::path path_;
    sqlite3* database_ = nullptr;
};

}  // namespace tolva::bench
