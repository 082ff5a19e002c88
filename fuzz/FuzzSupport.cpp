/*
 * Gives fuzz targets a private temporary home and helpers for filling it. The home is one
 * function-local static, made on first use and removed at exit. Targets clear it between inputs,
 * write files or SQLite databases below it, and point a source's root there with setRoot, so
 * adapters discover and read those files through its settings and environment. fields splits one
 * input into several parts, and touch sums text sizes so that every record is actually read.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "Platform/Error.h"
#include "Platform/SQLiteConnection.h"
#include "Platform/SQLiteStatement.h"

namespace tolva::fuzzing {

namespace fs = std::filesystem;

namespace {

fs::path makeRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolva-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; without a folder no target can run, so failure aborts.
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

std::vector<std::string_view> fields(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> found;
    // Splits at most count - 1 times, so the last field keeps any further separators: "a␞b␞c␞d"
    // with count 3 gives "a", "b", "c␞d".
    while (found.size() + 1 < count) {
        const std::size_t separator = bytes.find('\x1e');
        if (separator == std::string_view::npos) break;
        found.push_back(bytes.substr(0, separator));
        bytes.remove_prefix(separator + 1);
    }
    found.push_back(bytes);
    // Pads with empty views when the input had fewer separators; with count 0 the result is empty.
    found.resize(count);
    return found;
}

FuzzHome& FuzzHome::shared() {
    static FuzzHome home;
    return home;
}

// root_ is declared before environment_, so it is set up before the environment is built from it.
FuzzHome::FuzzHome() : root_(makeRoot()), environment_(root_) {}

FuzzHome::~FuzzHome() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during exit.
    fs::remove_all(root_, ignored);
}

fs::path FuzzHome::write(std::string_view relativePath, std::string_view bytes) const {
    const fs::path file = root_ / relativePath;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void FuzzHome::writeDatabase(
    std::string_view relativePath, std::string_view schema,
    const std::vector<std::pair<std::string, std::vector<std::string_view>>>& inserts) const {
    const fs::path file = root_ / relativePath;
    fs::create_directories(file.parent_path());
    SQLiteConnection::Options options;
    options.create = true;
    SQLiteConnection database(file.string(), options);
    // Thousands of inputs a second: no journal, nothing waits for the disk.
    database.execute("PRAGMA journal_mode = OFF");
    database.execute("PRAGMA synchronous = OFF");
    // Runs each piece between semicolons; text after the last semicolon runs as a final statement,
    // and a trailing semicolon leaves nothing more.
    for (std::size_t end = schema.find(';'); !schema.empty(); end = schema.find(';')) {
        database.execute(schema.substr(0, end));
        schema.remove_prefix(end == std::string_view::npos ? schema.size() : end + 1);
    }
    for (const auto& [sql, values] : inserts) {
        SQLiteStatement statement = database.prepare(sql);
        // SQLite parameters are numbered from 1, so the first value binds ?1.
        for (std::size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);
        statement.step();
    }
}

void FuzzHome::clear() const {
    std::error_code ignored;
    // Removes the children only; the root stays, so paths already handed out keep their prefix.
    for (const auto& entry : fs::directory_iterator(root_, ignored)) fs::remove_all(entry.path(), ignored);
}

void FuzzHome::setRoot(SourceKind kind, std::string_view relativePath) {
    // Keyed by the source kind's raw value, with the absolute path under the home.
    settings_.customRoots[std::string(rawValue(kind))] = path(relativePath).string();
}

std::size_t touch(const ImportedConversation& conversation) {
    std::size_t touched = conversation.conversation.title.size();
    for (const auto& message : conversation.messages) touched += message.text.size();
    for (const auto& blob : conversation.rawBlobs) touched += blob.content.size();
    return touched;
}

std::size_t touch(const SourceImportBatch& batch) {
    std::size_t touched = 0;
    for (const auto& conversation : batch.conversations) touched += conversation.title.size();
    for (const auto& message : batch.messages) touched += message.text.size();
    for (const auto& blob : batch.rawBlobs) touched += blob.content.size();
    return touched;
}

void importFirstInstallation(const ConversationSourceAdapter& adapter) {
    const FuzzHome& home = FuzzHome::shared();
    const auto installations = adapter.discoverInstallations(home.settings(), home.environment());
    if (installations.empty()) return;
    try {
        // The comparison keeps the summed reads from being dropped; it is never expected to hold.
        // Only Error is caught, so any other exception still reaches the fuzzer.
        if (touch(adapter.importBatch(installations.front(), home.context())) == static_cast<std::size_t>(-1))
            std::abort();
    } catch (const Error&) {
    }
}

}  // namespace tolva::fuzzing
