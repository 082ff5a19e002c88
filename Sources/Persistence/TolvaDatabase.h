#pragma once
// The library database: the one SQLite file, "library.sqlite" in the application-support folder,
// that every import writes and every list, detail, search and fact query reads. TolvaDatabase is
// the only code that opens the file.
//
// Concurrency: the public operations of one object run one at a time (an internal mutex) and block
// the caller; any thread may call them. Writes run on one writer connection in `BEGIN IMMEDIATE`
// transactions, so a file locked by another process (the `tolva` command beside the application)
// makes a write wait up to the busy timeout instead of failing at once. Each read runs in one read
// transaction on a reader connection and sees one committed snapshot. The file is in write-ahead-log
// mode, so another process's reads and writes proceed beside ours.
//
// Errors: SQLite failures are thrown as DatabaseError (a tolva::Error) and end the operation; a
// failed transaction is rolled back. Opening maps a busy file to TolvaDatabaseInitializationError.
// An object whose library could not be opened again after a first import (placeFirstImport) is
// closed: each operation then throws a tolva::Error with the description of that failure.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/ImportValues.h"
#include "AppCore/Records.h"
#include "AppCore/SourceAdapter.h"
#include "Persistence/ImportWrites.h"
#include "Persistence/LibraryReader.h"
#include "Persistence/StoredQualityFigures.h"
#include "Platform/DatabaseError.h"
#include "Platform/Date.h"
#include "Platform/Error.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

// The one error of opening: the file stayed locked by another connection or process for longer
// than the busy timeout while it was opened, set up or migrated.
class TolvaDatabaseInitializationError : public Error {
public:
    enum class Case { databaseBusy };

    // The four-line description: "Tolva couldn't open its local library because the database is
    // busy.", "Database path: <path>", an empty line, and "Close any other Tolva process that may
    // still be syncing, wait a few seconds, and try again."
    static TolvaDatabaseInitializationError databaseBusy(std::string path);

    Case errorCase() const { return Case::databaseBusy; }
    // The plain file-system path of the library file.
    const std::string& path() const { return path_; }

private:
    explicit TolvaDatabaseInitializationError(std::string path);
    std::string path_;
};

class TolvaDatabase {
public:
    struct Options {
        // How long a statement waits for a lock held by another connection before it fails busy.
        std::chrono::milliseconds busyTimeout{10000};
        // The clock that stamps `lastSyncAt` when an import stores its installation.
        std::shared_ptr<const Clock> clock = systemClock();
        // When no library exists yet: true creates it; false creates nothing (no folder, no file)
        // and serves an empty library held in memory instead, for commands that only read.
        bool createMissing = true;
        // When no library exists yet and createMissing: the first import is built in a file of its
        // own beside the library, without a write-ahead log, and only placeFirstImport() puts it
        // in place; until then no other process sees a library. Meanwhile this object's own
        // reads see what the import wrote so far, and read-only connections an empty library.
        // For a caller whose first write is the import (the command's sync, the window's first
        // sync).
        bool buildFirstImportAside = false;
        // For commands that only read: the library is never written. Nothing is created (as
        // without createMissing); an empty file reads as the empty library; an older library is
        // not upgraded, and opening it fails with one line that names `tolva sync`, which does;
        // the file is not switched to write-ahead logging; a -wal or -shm file that opening made
        // goes when the object does, and one it found is left as it was; a library this user
        // cannot write is read where it lies, making nothing beside it. The write operations are
        // then for the empty library held in memory only.
        bool onlyReads = false;
    };

    // Opens (creating when missing, unless told not to) environment.libraryFileURL(): creates the
    // application-support folder and its parents, the library's folders owner-only (0700) and the
    // file and its -wal/-shm files owner-only (0600), following no link at them and tightening
    // wider modes (LibraryLocation); switches to write-ahead logging and applies the named
    // migrations the file does not record yet, each in a transaction of its own (not with
    // onlyReads). A file whose schema is current is opened without any write to it; when opening
    // to write (createMissing), the files a killed first import left beside it, and no running one
    // holds, are removed.
    // Throws: tolva::Error when a folder cannot be created or a link or an entry of the wrong type
    // lies where the library's folders or files belong (naming it), when an older library cannot
    // be upgraded because it is read-only to this user, or, with onlyReads, when it is older
    // (naming `tolva sync`); TolvaDatabaseInitializationError when the file stays busy beyond the
    // busy timeout; DatabaseError for any other SQLite failure (for example a file that is not a
    // database). Nothing stays open after a failure.
    explicit TolvaDatabase(const AppRuntimeEnvironment& environment);
    TolvaDatabase(const AppRuntimeEnvironment& environment, Options options);
    ~TolvaDatabase();
    TolvaDatabase(const TolvaDatabase&) = delete;
    TolvaDatabase& operator=(const TolvaDatabase&) = delete;

    // The library file's path.
    const std::filesystem::path& path() const { return path_; }

    // A read-only connection of the caller's own to the library file, for reads that select only
    // what they show (the query engine). It waits for a lock up to the busy timeout, like the
    // database's own connections. While a first import is being built aside it reads an empty
    // library instead. Throws DatabaseError.
    std::unique_ptr<SQLiteConnection> openReadOnlyConnection() const;

    // How many times the object has opened its library: one more once a first import built aside
    // is in place (placeFirstImport), after which connections that openReadOnlyConnection() gave
    // before no longer read the library. Their holders open new ones when this changed.
    std::uint64_t openings() const;

    // --- Writes ---

    // Upserts each installation whose row differs from it in one transaction, writing its fields as
    // given (an absent lastSyncAt writes NULL, a degraded copy writes its health fields); when every
    // row is as given, nothing is written. Never deletes a row.
    void syncInstallations(const std::vector<SourceInstallation>& installations);
    // Removes each installation with everything imported from it: its conversations (with their
    // messages, blobs, facts and full-text rows, in transactions of their own, as a stale set
    // goes), then its blobs, diagnostics, import cursor and row in one. Links stay; an id the
    // library does not hold is no failure.
    void removeInstallations(const std::vector<std::string>& installationIDs);

    // Calls `writes` with the writes an import is made of (ImportWrites; the import pipeline in
    // LibrarySync decides what each holds). No other operation of this object runs meanwhile, and
    // only during the call: a pipeline that calls this once per transaction lets other operations
    // run between its chunks; one that makes several writes in one call keeps them out until the
    // last. The writes are valid only during the call. A write that finds the library locked by
    // another process beyond the busy timeout throws TolvaDatabaseInitializationError (busy), as
    // opening does, and one that finds it read-only to this user a tolva::Error saying so; other
    // failures throw what `writes` or a write throws (DatabaseError for SQLite failures), the
    // failed transaction rolled back.
    void writeImport(const std::function<void(ImportWrites&)>& writes);

    // The stored form of a message's raw JSON, made with the library's compression dictionary, for
    // ImportChunk::rawJSONForms. Any thread, without waiting for the other operations (facts are
    // extracted and raw JSON compressed while writeImport runs), but not while placeFirstImport does.
    std::optional<std::string> compressedRawJSON(const std::string& rawJSON);

    // Inserts the link, replacing a stored link with the same id. Links are never deleted.
    void saveConversationLink(const ConversationLink& link);

    // Keeps the figures a report made from the messages and facts it read, as made by `version`
    // (StoredQualityFigures), in transactions of a few thousand conversations each so that no
    // other write waits long. Figures whose conversation was written or removed since its messages
    // were read are passed over.
    void storeQualityFigures(const std::vector<ConversationFiguresAtRevision>& figures, std::int64_t version);

    // Ends a first import built aside (Options::buildFirstImportAside): completes its full-text
    // index, flushes the file and renames it to the library's name. False when another process
    // created the library meanwhile: what was built is dropped, this object now opens that library,
    // and the import has to run again. True, doing nothing, when nothing was built aside. Other
    // operations wait while it runs, so any thread may go on using the object.
    // Throws tolva::Error naming the path when a folder, a link or another entry lies where the
    // library or its -wal, -shm or -journal file goes: nothing is then finished or moved, and the
    // object goes on serving the import as built, for a later call to put in place. When the
    // library in place cannot be opened (a full disk, a file that is not a database made meanwhile),
    // throws that failure and stays closed: every later operation throws the same description.
    bool placeFirstImport();

    // A number that differs from the one the previous call returned whenever anything was committed
    // to the library in between, by this object's writes or by another process; unchanged
    // otherwise. Only equality is meaningful. A cheap read (SQLite's data_version of the one reader
    // connection, which never writes itself).
    std::int64_t dataVersion();
    // A number that differs from the one the previous call returned whenever something the
    // library's reads give was committed in between, by this object or another process, other than
    // the dates a sync stamps on rows it finds as they were (an installation's last sync, a
    // diagnostic's or a blob's date); unchanged otherwise. Only equality is meaningful. A cheap read
    // of two counters the library's triggers keep; where a later change dropped a trigger, every
    // commit counts (as dataVersion).
    std::int64_t contentVersion();

    // Calls `reads` with the library's reader (LibraryReader.h declares the reads and what each
    // returns) and returns what it returns. No other operation of
    // this object runs meanwhile, and every read `reads` makes sees one committed snapshot (one read
    // transaction around the call). The reader is valid only during the call. Throws what `reads`
    // or a read throws (DatabaseError for SQLite failures).
    template <class Reads>
    auto read(Reads&& reads) -> std::invoke_result_t<Reads&, LibraryReader&>;

private:
    class Impl;
    class Aside;
    // dataVersion() under the lock.
    std::int64_t readerDataVersion();
    // Calls `reads` under the lock, within one read transaction on the reader connection.
    void readInSnapshot(const std::function<void(LibraryReader&)>& reads);
    // Opens the connections to `file`, or to an empty library in memory when absent.
    void open(const std::optional<std::string>& file, bool aside);
    // Opens the library in place once a first import built aside is done; on failure the object
    // stays closed, keeping the failure's description in closedBy_, and throws it.
    void openInPlace();
    // The open connections; throws the description of what closed the object when it is closed.
    Impl& openImpl() const;
    // The library file to read, checked without changing it (onlyReads): absent when it is
    // missing or empty. Throws the clear error of an older library.
    std::optional<std::string> findReadableLibrary() const;

    std::filesystem::path path_;
    Options options_;
    // What SQLite opens: the file's path without links, or the name of the empty library in memory.
    std::string databasePath_;
    SQLiteConnection::Options readOnlyOptions_;
    // Serialises the public operations, and keeps them out while placeFirstImport() swaps the
    // connections.
    mutable std::mutex mutex_;
    std::atomic<std::uint64_t> openings_{0};
    std::unique_ptr<Aside> aside_;  // outlives the connections to its file
    std::unique_ptr<Impl> impl_;    // absent only once closed
    std::optional<std::string> closedBy_;
};

template <class Reads>
auto TolvaDatabase::read(Reads&& reads) -> std::invoke_result_t<Reads&, LibraryReader&> {
    return readThrough([this](const std::function<void(LibraryReader&)>& f) { readInSnapshot(f); }, reads);
}

}  // namespace tolva
