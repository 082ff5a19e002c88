#include "Persistence/TolvaDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>

#include "AppCore/AppIdentity.h"
#include "Persistence/Internal/FactsAside.h"
#include "Persistence/Internal/FirstImportFile.h"
#include "Persistence/Internal/FullTextIndexBuilder.h"
#include "Persistence/Internal/LibraryLocation.h"
#include "Persistence/Internal/LibrarySchema.h"
#include "Persistence/Internal/LibraryWriter.h"
#include "Persistence/Internal/WriteCombiningVFS.h"
#include "Persistence/LibraryReader.h"
#include "Platform/DatabaseError.h"
#include "Platform/Files.h"
#include "Platform/ReturnedMemory.h"
#include "Platform/SQLiteConnection.h"
#include "Platform/SQLiteTransaction.h"

namespace tolva {
namespace {

std::string busyText(const std::string& path) {
    const std::string name = AppIdentity::displayName;
    return name + " couldn't open its local library because the database is busy.\nDatabase path: " + path +
           "\n\nClose any other " + name +
           " process that may still be syncing, wait a few seconds, and try again.";
}

std::string quotedPath(const std::filesystem::path& path) { return "\u201c" + path.string() + "\u201d"; }

// An older library a command that only reads was asked to read, or one that cannot be upgraded.
std::string olderLibraryText(const std::filesystem::path& library, bool writable) {
    const std::string older = "The library " + quotedPath(library) +
                              " was written by an earlier version of " + AppIdentity::displayName;
    if (writable) return older + "; run `tolva sync` once to upgrade it.";
    return older + " and is read-only to you; make it writable, then run `tolva sync` once to upgrade it.";
}

std::string readOnlyLibraryText(const std::filesystem::path& library) {
    return "The library " + quotedPath(library) + " is read-only to you, so " + AppIdentity::displayName +
           " can't write it; make it writable, then try again.";
}

// Whether this user may upgrade the library in place: write the file, and make its -wal and -shm
// files beside it.
bool mayWrite(const std::string& file) {
    const auto writable = [](const std::string& path) {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    };
    return writable(file) && writable(std::filesystem::path(file).parent_path().string());
}

// The library's connections: to its file, refusing any link SQLite would follow, or to the empty
// library held in memory.
SQLiteConnection::Options libraryConnection(bool inMemory, bool readOnly,
                                            std::chrono::milliseconds busyTimeout) {
    return {.readOnly = readOnly,
            .create = !readOnly,
            .busyTimeout = busyTimeout,
            .refuseLinks = !inMemory,
            .immutable = false,
            .inMemory = inMemory};
}

// A name of its own for each empty library in memory, so two of them in one process never share.
std::string emptyLibraryName() {
    static std::atomic<unsigned> created{0};
    return "tolva-empty-library-" + std::to_string(::getpid()) + "-" + std::to_string(created++);
}

// A connection that only looks at the library file, making nothing beside it: read as another
// tool's file is read (immutable while it has no -wal file, read-only otherwise).
SQLiteConnection::Options lookingOnly(const std::string& file, std::chrono::milliseconds busyTimeout) {
    SQLiteConnection::Options options = SQLiteConnection::Options::forOtherToolsFile(file, busyTimeout);
    options.refuseLinks = true;
    return options;
}

std::unique_ptr<SQLiteConnection> openConnection(const std::string& path,
                                                 const SQLiteConnection::Options& options) {
    auto connection = std::make_unique<SQLiteConnection>(path, options);
    LibrarySchema::configureConnection(*connection);
    return connection;
}

// Runs a write on the library, whose connections opened `opened`. A write that still finds the
// library locked after the busy time-out fails with the library's own busy text, as opening does,
// and one refused because the user cannot write the file says so; another tool's database (an
// adapter's read during a streamed import) keeps its own error.
template <class Write>
void mappingWriteFailures(const std::filesystem::path& library, const std::string& opened, Write&& write) {
    try {
        write();
    } catch (const DatabaseError& error) {
        if (error.path() != opened) throw;
        if (error.isBusy()) throw TolvaDatabaseInitializationError::databaseBusy(library.string());
        if (error.isReadOnly()) throw Error(readOnlyLibraryText(library));
        throw;
    }
}

}  // namespace

TolvaDatabaseInitializationError::TolvaDatabaseInitializationError(std::string path)
    : Error(busyText(path)), path_(std::move(path)) {}

TolvaDatabaseInitializationError TolvaDatabaseInitializationError::databaseBusy(std::string path) {
    return TolvaDatabaseInitializationError(std::move(path));
}

class TolvaDatabase::Impl {
public:
    Impl(const std::string& path, const SQLiteConnection::Options& connection, const Options& options,
         bool aside)
        : clock(options.clock ? options.clock : systemClock()),
          // Read before the connections make a log of their own.
          logFound(!connection.inMemory && files::linkStatus(path + "-wal").exists),
          writer(openWriter(path, connection, aside, options.onlyReads && !connection.inMemory)),
          reader(openReader(path, connection)),
          writes(*writer, *clock),
          reads(*reader),
          inPlace(!aside && !connection.inMemory && !options.onlyReads) {
        // A reader copies no log into the file: one it found stays for the next writer, and one
        // it made holds nothing, so SQLite removes it at close.
        if (options.onlyReads && logFound) {
            writer->leaveWriteAheadLogAtClose();
            reader->leaveWriteAheadLogAtClose();
        }
    }

    // Copying the log into the library at every close syncs both files, and the next sync's first
    // write then starts a new log and syncs it and its folder: most of the cost of a sync that wrote
    // a few pages. A small log is left for the next opening to read back (as after a process
    // killed mid-sync); a larger one is copied in, so that no opening reads much of it.
    ~Impl() {
        if (!inPlace) return;
        std::error_code error;
        const auto logSize = std::filesystem::file_size(writer->path() + "-wal", error);
        if (error || logSize >= kLeftLogBytes) return;
        try {
            writer->leaveWriteAheadLogAtClose();
            reader->leaveWriteAheadLogAtClose();
        } catch (const DatabaseError&) {
            // The log is then copied in at close, as it always was.
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::shared_ptr<const Clock> clock;
    const bool logFound;  // a -wal file lay beside the file when it was opened
    std::unique_ptr<SQLiteConnection> writer;
    std::unique_ptr<SQLiteConnection> reader;
    LibraryWriter writes;
    LibraryReader reads;

private:
    static constexpr std::uintmax_t kLeftLogBytes = 2u << 20;
    const bool inPlace;  // the library's own file, in write-ahead-log mode, written here
    static std::unique_ptr<SQLiteConnection> openWriter(const std::string& path,
                                                        const SQLiteConnection::Options& options, bool aside,
                                                        bool readsFile) {
        auto connection = openConnection(path, aside ? asideWriting(options) : options);
        if (readsFile) {
            // A file only read, its schema found current (findReadableLibrary): nothing to change.
            LibrarySchema::configureWriter(*connection);
            return connection;
        }
        if (aside) {
            // A file no one else opens, put in place only once whole: each page is written once, to
            // the file, and a rollback needs only the journal held in memory.
            connection->queryText("PRAGMA journal_mode = MEMORY");
            connection->execute("PRAGMA synchronous = OFF");
        } else {
            LibrarySchema::enableWriteAheadLog(*connection);
        }
        LibrarySchema::configureWriter(*connection);
        // Pages a first import wrote are not read again in it, bar the indexes' own: a quarter of
        // the usual cache wrote as fast and held about a hundred megabytes less at its peak.
        if (aside) connection->execute("PRAGMA cache_size = -16384");  // KiB
        LibrarySchema::migrate(*connection);
        return connection;
    }

    // The file built aside is written by one connection in page order, mostly at its end: its
    // writes gathered into large ones cost far fewer system calls.
    static SQLiteConnection::Options asideWriting(SQLiteConnection::Options options) {
        options.vfs = WriteCombiningVFS::name();
        return options;
    }

    static std::unique_ptr<SQLiteConnection> openReader(const std::string& path,
                                                        const SQLiteConnection::Options& options) {
        auto connection = openConnection(path, options);
        connection->execute("PRAGMA query_only = ON");
        return connection;
    }
};

TolvaDatabase::TolvaDatabase(const AppRuntimeEnvironment& environment)
    : TolvaDatabase(environment, Options{}) {}

namespace {
// The side indexes' files: "<building file>.index0", ….
std::vector<std::string> indexSuffixes() {
    std::vector<std::string> suffixes;
    for (std::size_t i = 0; i < FullTextIndexBuilder::defaultParts(); ++i)
        suffixes.push_back(".index" + std::to_string(i));
    return suffixes;
}
// The facts' side file: "<building file>.facts"; the conversations' side index:
// "<building file>.conversations".
const std::string kFactsSuffix = ".facts";
const std::string kConversationIndexSuffix = ".conversations";
std::vector<std::string> sideSuffixes() {
    std::vector<std::string> suffixes = indexSuffixes();
    suffixes.push_back(kFactsSuffix);
    suffixes.push_back(kConversationIndexSuffix);
    return suffixes;
}
}  // namespace

class TolvaDatabase::Aside {
public:
    explicit Aside(const std::filesystem::path& library)
        : file(LibraryLocation::prepareFolder(library), library.filename().string(), sideSuffixes()),
          emptyLibrary(openConnection(emptyName, libraryConnection(true, false, {}))) {
        LibrarySchema::migrate(*emptyLibrary);
    }

    std::vector<std::string> indexPaths() const {
        std::vector<std::string> paths;
        for (const std::string& suffix : indexSuffixes()) paths.push_back(file.companionPath(suffix));
        return paths;
    }

    FirstImportFile file;
    std::unique_ptr<FullTextIndexBuilder> index;              // closed before the file goes
    std::unique_ptr<FullTextIndexBuilder> conversationIndex;  // likewise
    std::unique_ptr<FactsAside> facts;                        // likewise
    // What read-only connections read until the import is in place: the file being built has no
    // write-ahead log, so a long read of it would hold its writer back past the busy timeout.
    const std::string emptyName = emptyLibraryName();
    std::unique_ptr<SQLiteConnection> emptyLibrary;  // keeps it in memory
};

TolvaDatabase::TolvaDatabase(const AppRuntimeEnvironment& environment, Options options)
    : path_(environment.libraryFileURL()), options_(std::move(options)) {
    if (options_.createMissing && options_.buildFirstImportAside && !LibraryLocation::findExisting(path_)) {
        aside_ = std::make_unique<Aside>(path_);
        open(aside_->file.path(), true);
        aside_->index = std::make_unique<FullTextIndexBuilder>(
            *impl_->writer, "message_fts", std::vector<std::string>{"text"}, aside_->indexPaths());
        impl_->writes.indexMessagesWith(aside_->index.get());
        // A conversation's titles and preview are a small share of the texts: one side index, a
        // smaller store of pending terms.
        aside_->conversationIndex = std::make_unique<FullTextIndexBuilder>(
            *impl_->writer, "conversation_fts",
            std::vector<std::string>{"conversation_id", "title", "subtitle", "preview"},
            std::vector<std::string>{aside_->file.companionPath(kConversationIndexSuffix)},
            FullTextIndexBuilder::kPendingTermBytes / 4);
        impl_->writes.indexConversationsWith(aside_->conversationIndex.get());
        aside_->facts = std::make_unique<FactsAside>(aside_->file.companionPath(kFactsSuffix), *impl_->clock);
        impl_->writes.writeFactsAside(aside_->facts.get());
        return;
    }
    if (options_.onlyReads) {
        open(findReadableLibrary(), false);
        return;
    }
    open(options_.createMissing ? std::optional<std::string>(LibraryLocation::prepare(path_))
                                : LibraryLocation::findExisting(path_),
         false);
    // A first import killed before it was put in place leaves its files; once a library exists no
    // first import runs again to remove them, so whoever opens the library to write does.
    if (options_.createMissing)
        FirstImportFile::removeAbandoned(std::filesystem::path(databasePath_).parent_path(),
                                         path_.filename().string());
}

void TolvaDatabase::open(const std::optional<std::string>& file, bool aside) {
    ++openings_;
    databasePath_ = file ? *file : emptyLibraryName();
    SQLiteConnection::Options connection = libraryConnection(!file, false, options_.busyTimeout);
    readOnlyOptions_ = libraryConnection(!file, true, options_.busyTimeout);
    // A library this user cannot write is only looked at: a connection that may write would make
    // -wal and -shm files beside it that it cannot remove again, or, in a folder it cannot write,
    // fail to read at all.
    if (file && options_.onlyReads && !mayWrite(*file))
        connection = readOnlyOptions_ = lookingOnly(*file, options_.busyTimeout);
    try {
        impl_ = std::make_unique<Impl>(databasePath_, connection, options_, aside);
    } catch (const DatabaseError& error) {
        if (error.isBusy()) throw TolvaDatabaseInitializationError::databaseBusy(path_.string());
        if (error.isReadOnly()) throw Error(readOnlyLibraryText(path_));
        throw;
    }
}

std::optional<std::string> TolvaDatabase::findReadableLibrary() const {
    std::optional<std::string> file = LibraryLocation::findExisting(path_);
    if (!file) return std::nullopt;
    LibrarySchema::SchemaState state;
    try {
        SQLiteConnection connection(*file, lookingOnly(*file, options_.busyTimeout));
        state = LibrarySchema::schemaState(connection);
    } catch (const DatabaseError& error) {
        if (error.isBusy()) throw TolvaDatabaseInitializationError::databaseBusy(path_.string());
        throw;
    }
    switch (state) {
        case LibrarySchema::SchemaState::empty:
            return std::nullopt;  // made, never filled: the empty library
        case LibrarySchema::SchemaState::older:
            throw Error(olderLibraryText(path_, mayWrite(*file)));
        case LibrarySchema::SchemaState::current:
            break;
    }
    return file;
}

bool TolvaDatabase::placeFirstImport() {
    std::lock_guard lock(mutex_);
    if (!aside_) return true;
    // What would keep the library from being opened where it goes (a folder or a link at its
    // -wal file) fails the sync before anything is finished or moved: the import stays as built,
    // read here, and the next sync puts it in place.
    LibraryLocation::checkPlace(path_);
    impl_->writes.indexMessagesWith(nullptr);
    impl_->writes.indexConversationsWith(nullptr);
    impl_->writes.writeFactsAside(nullptr);
    // The side indexes write out their last terms while the facts are copied. The copies' pages go
    // to disk while they are made, not all at once before the file is put in place.
    aside_->index->endInput();
    aside_->conversationIndex->endInput();
    aside_->file.keepWritingBack();
    // What the import's records took and the allocators kept goes back to the system meanwhile, on
    // a thread the copies leave idle: it is not all freed at once at the process's exit, nor kept
    // by a window that goes on running.
    returnedMemory::returnFreedMemoryBeside();
    // A side file copied in is removed meanwhile, off this thread.
    aside_->facts->finishInto(*impl_->writer);
    aside_->facts.reset();
    aside_->file.removeCompanion(kFactsSuffix);
    aside_->conversationIndex->finishInto(*impl_->writer);
    aside_->conversationIndex.reset();
    aside_->file.removeCompanion(kConversationIndexSuffix);
    aside_->index->finishInto(*impl_->writer, [&](const std::string& path) {
        aside_->file.removeCompanion(path.substr(aside_->file.path().size()));
    });
    aside_->index.reset();
    impl_.reset();
    bool placed = false;
    try {
        placed = aside_->file.place();
    } catch (...) {
        // Nothing was put in place: what was built goes, and the object opens the library anew.
        const std::exception_ptr failure = std::current_exception();
        aside_.reset();
        try {
            openInPlace();
        } catch (...) {
            // The object stays closed, saying why; the sync reports what kept the import out.
        }
        std::rethrow_exception(failure);
    }
    aside_.reset();
    openInPlace();
    return placed;
}

void TolvaDatabase::openInPlace() {
    try {
        open(LibraryLocation::prepare(path_), false);
    } catch (...) {
        closedBy_ = describe(std::current_exception());
        throw;
    }
}

TolvaDatabase::Impl& TolvaDatabase::openImpl() const {
    if (!impl_) throw Error(*closedBy_);
    return *impl_;
}

TolvaDatabase::~TolvaDatabase() = default;

std::unique_ptr<SQLiteConnection> TolvaDatabase::openReadOnlyConnection() const {
    std::lock_guard lock(mutex_);
    if (aside_) {
        return std::make_unique<SQLiteConnection>(aside_->emptyName,
                                                  libraryConnection(true, true, options_.busyTimeout));
    }
    openImpl();  // a library that could not be opened again is not read behind the object's back
    return std::make_unique<SQLiteConnection>(databasePath_, readOnlyOptions_);
}

std::uint64_t TolvaDatabase::openings() const { return openings_.load(); }

void TolvaDatabase::syncInstallations(const std::vector<SourceInstallation>& installations) {
    std::lock_guard<std::mutex> lock(mutex_);
    mappingWriteFailures(path_, databasePath_, [&] { openImpl().writes.syncInstallations(installations); });
}
void TolvaDatabase::removeInstallations(const std::vector<std::string>& installationIDs) {
    std::lock_guard<std::mutex> lock(mutex_);
    mappingWriteFailures(path_, databasePath_, [&] {
        for (const std::string& id : installationIDs) openImpl().writes.removeInstallation(id);
    });
}
void TolvaDatabase::writeImport(const std::function<void(ImportWrites&)>& writes) {
    std::lock_guard<std::mutex> lock(mutex_);
    mappingWriteFailures(path_, databasePath_, [&] { writes(openImpl().writes); });
    // What a first import built aside has written goes to disk while it goes on, not all at once
    // when it is put in place.
    if (aside_) aside_->file.startWriteback();
}
std::optional<std::string> TolvaDatabase::compressedRawJSON(const std::string& rawJSON) {
    return openImpl().writes.rawJSONDictionary().compressed(rawJSON);
}
void TolvaDatabase::saveConversationLink(const ConversationLink& link) {
    std::lock_guard<std::mutex> lock(mutex_);
    mappingWriteFailures(path_, databasePath_, [&] { openImpl().writes.saveConversationLink(link); });
}
void TolvaDatabase::storeQualityFigures(const std::vector<ConversationFiguresAtRevision>& figures,
                                        std::int64_t version) {
    constexpr std::size_t kPerTransaction = 4096;
    for (std::size_t begin = 0; begin < figures.size(); begin += kPerTransaction) {
        const auto part =
            std::span(figures).subspan(begin, std::min(kPerTransaction, figures.size() - begin));
        std::lock_guard<std::mutex> lock(mutex_);
        mappingWriteFailures(path_, databasePath_, [&] {
            SQLiteConnection& writer = *openImpl().writer;
            SQLiteTransaction transaction(writer, SQLiteTransaction::Kind::write);
            StoredQualityFigures::store(writer, part, version);
            transaction.commit();
        });
    }
}
std::int64_t TolvaDatabase::dataVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readerDataVersion();
}
std::int64_t TolvaDatabase::readerDataVersion() {
    SQLiteStatement statement = openImpl().reader->prepareCached("PRAGMA data_version");
    statement.step();
    // A reader opened anew counts from its own start: the opening keeps the numbers apart.
    return static_cast<std::int64_t>(openings_.load() << 40) + statement.integer(0);
}
std::int64_t TolvaDatabase::contentVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    SQLiteConnection& reader = *openImpl().reader;
    if (LibrarySchema::triggersPresent(reader, LibrarySchema::kRevisionTriggers) &&
        LibrarySchema::triggersPresent(reader, LibrarySchema::kContentTriggers)) {
        SQLiteStatement counters = reader.prepareCached(
            "SELECT (SELECT latest FROM conversation_revision) + (SELECT latest FROM library_revision)");
        counters.step();
        return static_cast<std::int64_t>(openings_.load() << 40) + counters.integer(0);
    }
    // Without all its triggers the count misses changes: every commit counts instead, its numbers
    // on the other side of zero.
    return -1 - readerDataVersion();
}
void TolvaDatabase::readInSnapshot(const std::function<void(LibraryReader&)>& reads) {
    std::lock_guard<std::mutex> lock(mutex_);
    Impl& impl = openImpl();
    SQLiteTransaction transaction(*impl.reader, SQLiteTransaction::Kind::read);
    reads(impl.reads);
    transaction.commit();
}

}  // namespace tolva
