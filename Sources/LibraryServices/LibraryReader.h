#pragma once
// A read-only connection to the library file for the query service, so each query reads only the
// rows and columns it needs. It never writes: the file is opened read-only and waits up to the
// busy timeout for a writer (the application or another `tolva`) to let go. Not thread-safe: one
// caller at a time. Failures throw DatabaseError, like the library database's own reads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tolva {

class LibraryReader {
public:
    // One prepared statement; finalised when it goes away. Column indexes are 0-based, bind
    // positions 1-based, as SQLite counts them.
    class Statement {
    public:
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        ~Statement();

        Statement& bind(int position, std::string_view text);
        Statement& bind(int position, double number);
        Statement& bind(int position, std::int64_t number);

        // Advances to the next row; false when the statement is done.
        bool step();

        bool isNull(int column) const;
        // The column as text, valid until the next step ("" for NULL).
        std::string_view text(int column) const;
        std::string string(int column) const { return std::string(text(column)); }
        std::optional<std::string> optionalText(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;
        std::optional<double> optionalReal(int column) const;
        // A stored flag: true when the value is non-zero.
        bool flag(int column) const { return real(column) != 0; }
        // A stored date: seconds since 1970 as a float, an integer or a text that is wholly a
        // number. Anything else, and a value that is not finite (text such as "1e400"), has no date.
        std::optional<Date> optionalDate(int column) const;
        // A required date falls back to the distant past.
        Date date(int column) const { return optionalDate(column).value_or(kDistantPast); }

    private:
        friend class LibraryReader;
        Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
        [[noreturn]] void fail(int resultCode) const;

        sqlite3* db_;
        sqlite3_stmt* statement_;
    };

    // Keeps one read transaction open for its lifetime, so the reads of one query see one state.
    class ReadTransaction {
    public:
        explicit ReadTransaction(LibraryReader& reader);
        ~ReadTransaction();
        ReadTransaction(const ReadTransaction&) = delete;
        ReadTransaction& operator=(const ReadTransaction&) = delete;

    private:
        LibraryReader& reader_;
    };

    // Opens the existing library file read-only.
    explicit LibraryReader(const std::filesystem::path& file);
    ~LibraryReader();
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    // The library file this connection reads.
    const std::filesystem::path& path() const { return path_; }

    Statement prepare(std::string_view sql);
    void execute(std::string_view sql);

    // A JSON array of texts or integers, for binding a long list as one argument
    // (`IN (SELECT value FROM json_each(?))`).
    static std::string jsonArray(const std::vector<std::string_view>& texts);
    static std::string jsonArray(const std::vector<std::int64_t>& numbers);

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
};

}  // namespace tolva
