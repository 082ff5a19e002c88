/*
 * Wraps the default SQLite file layer so that writes to a main database file are gathered into one
 * contiguous run in memory and handed down as a single larger write. Each opened main file is a
 * CombiningFile placed at the front of the room SQLite allocates, with the underlying layer's own
 * file right behind it and reached through real(). Writes extend or overwrite the held run. Reads
 * inside it are answered from memory. Truncate, sync, file size, file control, unlock, close and
 * overlapping fetches first pass the run on. A pass-on that fails is remembered, and each later
 * read, write or pass-on returns that same code. name() registers the layer once per process and
 * returns the name callers open databases with.
 */
#include "Persistence/Internal/WriteCombiningVFS.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "Platform/DatabaseError.h"

namespace tolva::WriteCombiningVFS {
namespace {

constexpr const char* kName = "tolva-write-combining";
// A run is passed on once it holds this much: the most the default layer writes in one call (it
// masks larger amounts down to 17 bits), 31 pages of 4 KiB, so that one write replaces 31.
constexpr std::size_t kHeldBytes = 31 * 4096;

// Every forwarding function below dereferences this pointer, so name() must have succeeded before
// any of them runs.
sqlite3_vfs* underlying = nullptr;  // the default layer, set once before any file is opened

// A main database file: the layer's fields, then the underlying layer's own file (SQLite gives the
// room 8-byte aligned, as each part needs).
struct CombiningFile {
    sqlite3_file base;           // methods: kCombiningMethods
    std::string held;            // bytes written but not yet passed on
    sqlite3_int64 heldFrom = 0;  // their offset in the file
    // Sticky: passOn() drops the held bytes even when the write fails, so the file no longer
    // matches what SQLite wrote, and only this code is reported from then on.
    int failure = SQLITE_OK;     // a failed pass-on: every later use reports it

    // The underlying file starts right after this struct, because combiningVFS() sets szOsFile to
    // sizeof(CombiningFile) plus the underlying size.
    sqlite3_file* real() {
        return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + sizeof(*this));
    }
    sqlite3_int64 heldEnd() const { return heldFrom + static_cast<sqlite3_int64>(held.size()); }
    bool overlapsHeld(sqlite3_int64 offset, sqlite3_int64 size) const {
        // Half-open ranges [heldFrom, heldEnd) and [offset, offset + size) intersect. For example,
        // held 4096 to 8192 and a read of 4096 bytes at 8192 do not overlap.
        return !held.empty() && offset < heldEnd() && heldFrom < offset + size;
    }

    int passOn() {
        if (failure != SQLITE_OK) return failure;
        if (held.empty()) return SQLITE_OK;
        const int rc = real()->pMethods->xWrite(real(), held.data(), static_cast<int>(held.size()), heldFrom);
        held.clear();
        if (rc != SQLITE_OK) failure = rc;
        return rc;
    }
};

// Valid only for files opened as main databases, whose pMethods point at kCombiningMethods. Other
// files never reach these functions.
CombiningFile& combining(sqlite3_file* file) { return *reinterpret_cast<CombiningFile*>(file); }

int combiningClose(sqlite3_file* file) {
    CombiningFile& self = combining(file);
    const int passed = self.passOn();
    const int closed = self.real()->pMethods->xClose(self.real());
    // The object was built with placement new in combiningOpen, so it is destroyed by hand and its
    // memory stays SQLite's. The first error, from pass-on or close, wins.
    self.~CombiningFile();
    return passed != SQLITE_OK ? passed : closed;
}

int combiningRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    CombiningFile& self = combining(file);
    if (self.failure != SQLITE_OK) return self.failure;
    if (self.overlapsHeld(offset, amount)) {
        // A read that falls wholly inside the run is served from memory. A partial overlap passes
        // the run on first, so the underlying read sees every byte.
        if (offset >= self.heldFrom && offset + amount <= self.heldEnd()) {
            std::memcpy(buffer, self.held.data() + (offset - self.heldFrom),
                        static_cast<std::size_t>(amount));
            return SQLITE_OK;
        }
        if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    }
    return self.real()->pMethods->xRead(self.real(), buffer, amount, offset);
}

int combiningWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CombiningFile& self = combining(file);
    if (self.failure != SQLITE_OK) return self.failure;
    const auto bytes = static_cast<const char*>(data);
    const auto size = static_cast<std::size_t>(amount);
    // A rewrite that falls wholly inside the run patches it in place and keeps its length, so
    // repeated writes to a page cost nothing extra.
    if (self.overlapsHeld(offset, amount) && offset >= self.heldFrom && offset + amount <= self.heldEnd()) {
        std::memcpy(self.held.data() + (offset - self.heldFrom), bytes, size);  // a page written again
        return SQLITE_OK;
    }
    const bool follows = !self.held.empty() && offset == self.heldEnd();
    // A write that neither continues the run nor fits in it ends the run. For example, with 126976
    // bytes held, one more 4096-byte page at heldEnd passes the full run on, then starts a new run
    // at that page's offset.
    if (!follows || self.held.size() + size > kHeldBytes) {
        if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    }
    // A single write larger than the whole run is not copied; it goes straight down after the
    // earlier run was passed on, so the order of writes is kept.
    if (size > kHeldBytes) return self.real()->pMethods->xWrite(self.real(), data, amount, offset);
    if (self.held.empty()) {
        // Reserving the full run once avoids regrowth as pages are appended.
        self.held.reserve(kHeldBytes);
        self.heldFrom = offset;
    }
    self.held.append(bytes, size);
    return SQLITE_OK;
}

// Every use below that lets the file be seen or changed otherwise than by a write passes the held
// bytes on first, and reports a failure to do so as its own.
int combiningTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CombiningFile& self = combining(file);
    if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    return self.real()->pMethods->xTruncate(self.real(), size);
}

int combiningSync(sqlite3_file* file, int flags) {
    CombiningFile& self = combining(file);
    if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    return self.real()->pMethods->xSync(self.real(), flags);
}

int combiningFileSize(sqlite3_file* file, sqlite3_int64* size) {
    CombiningFile& self = combining(file);
    if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    return self.real()->pMethods->xFileSize(self.real(), size);
}

int combiningLock(sqlite3_file* file, int level) {
    CombiningFile& self = combining(file);
    // Taking a lock adds no data to the file, so held bytes stay held; they are passed on at
    // unlock, before any other connection can read.
    return self.real()->pMethods->xLock(self.real(), level);
}

// The lock goes even when the bytes could not be passed on, so that no other connection waits.
int combiningUnlock(sqlite3_file* file, int level) {
    CombiningFile& self = combining(file);
    const int passed = self.passOn();
    const int unlocked = self.real()->pMethods->xUnlock(self.real(), level);
    return passed != SQLITE_OK ? passed : unlocked;
}

int combiningCheckReservedLock(sqlite3_file* file, int* reserved) {
    CombiningFile& self = combining(file);
    return self.real()->pMethods->xCheckReservedLock(self.real(), reserved);
}

int combiningFileControl(sqlite3_file* file, int operation, void* argument) {
    CombiningFile& self = combining(file);
    if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    return self.real()->pMethods->xFileControl(self.real(), operation, argument);
}

int combiningSectorSize(sqlite3_file* file) {
    CombiningFile& self = combining(file);
    return self.real()->pMethods->xSectorSize(self.real());
}

int combiningDeviceCharacteristics(sqlite3_file* file) {
    CombiningFile& self = combining(file);
    return self.real()->pMethods->xDeviceCharacteristics(self.real());
}

int combiningShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
    CombiningFile& self = combining(file);
    // A methods table below version 2 has no shared-memory entries, so these calls must not reach
    // them. Mapping and locking report an I/O error; barrier and unmap do nothing.
    if (self.real()->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
    return self.real()->pMethods->xShmMap(self.real(), region, size, extend, mapped);
}

int combiningShmLock(sqlite3_file* file, int offset, int count, int flags) {
    CombiningFile& self = combining(file);
    if (self.real()->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
    return self.real()->pMethods->xShmLock(self.real(), offset, count, flags);
}

void combiningShmBarrier(sqlite3_file* file) {
    CombiningFile& self = combining(file);
    if (self.real()->pMethods->iVersion >= 2) self.real()->pMethods->xShmBarrier(self.real());
}

int combiningShmUnmap(sqlite3_file* file, int deleteFlag) {
    CombiningFile& self = combining(file);
    if (self.real()->pMethods->iVersion < 2) return SQLITE_OK;
    return self.real()->pMethods->xShmUnmap(self.real(), deleteFlag);
}

int combiningFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    CombiningFile& self = combining(file);
    *pages = nullptr;
    // Mapped pages would bypass the run, so bytes held in the requested range go down before
    // mapping.
    if (self.overlapsHeld(offset, amount)) {
        if (const int rc = self.passOn(); rc != SQLITE_OK) return rc;
    }
    if (self.real()->pMethods->iVersion < 3) return SQLITE_OK;
    return self.real()->pMethods->xFetch(self.real(), offset, amount, pages);
}

int combiningUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    CombiningFile& self = combining(file);
    if (self.real()->pMethods->iVersion < 3) return SQLITE_OK;
    return self.real()->pMethods->xUnfetch(self.real(), offset, pages);
}

// Version 3 declares every entry through xUnfetch. The functions above check the underlying
// table's own version before calling its newer entries.
const sqlite3_io_methods kCombiningMethods = {
    3,
    combiningClose,
    combiningRead,
    combiningWrite,
    combiningTruncate,
    combiningSync,
    combiningFileSize,
    combiningLock,
    combiningUnlock,
    combiningCheckReservedLock,
    combiningFileControl,
    combiningSectorSize,
    combiningDeviceCharacteristics,
    combiningShmMap,
    combiningShmLock,
    combiningShmBarrier,
    combiningShmUnmap,
    combiningFetch,
    combiningUnfetch,
};

int combiningOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    // Journals and temporary files are the underlying layer's own, in the same room.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return underlying->xOpen(underlying, name, file, flags, outFlags);
    // Built in the room SQLite supplies; the underlying file is opened in the bytes that follow.
    auto* self = new (file) CombiningFile{};
    const int rc = underlying->xOpen(underlying, name, self->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        // If the underlying open set its methods, its file is closed. Clearing pMethods on the
        // outer file then tells SQLite not to call xClose on a file that failed to open.
        if (self->real()->pMethods) self->real()->pMethods->xClose(self->real());
        self->~CombiningFile();
        file->pMethods = nullptr;
        return rc;
    }
    self->base.pMethods = &kCombiningMethods;
    return SQLITE_OK;
}

// The rest is the underlying layer's, called with its own object.
int combiningDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    return underlying->xDelete(underlying, name, syncDirectory);
}
int combiningAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return underlying->xAccess(underlying, name, flags, result);
}
int combiningFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return underlying->xFullPathname(underlying, name, size, out);
}
void* combiningDlOpen(sqlite3_vfs*, const char* name) { return underlying->xDlOpen(underlying, name); }
void combiningDlError(sqlite3_vfs*, int size, char* message) {
    underlying->xDlError(underlying, size, message);
}
void (*combiningDlSym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return underlying->xDlSym(underlying, library, symbol);
}
void combiningDlClose(sqlite3_vfs*, void* library) { underlying->xDlClose(underlying, library); }
int combiningRandomness(sqlite3_vfs*, int size, char* out) {
    return underlying->xRandomness(underlying, size, out);
}
int combiningSleep(sqlite3_vfs*, int microseconds) { return underlying->xSleep(underlying, microseconds); }
int combiningCurrentTime(sqlite3_vfs*, double* now) { return underlying->xCurrentTime(underlying, now); }
int combiningGetLastError(sqlite3_vfs*, int size, char* message) {
    // An underlying layer without xGetLastError reports 0.
    return underlying->xGetLastError ? underlying->xGetLastError(underlying, size, message) : 0;
}
int combiningCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return underlying->xCurrentTimeInt64(underlying, now);
}

sqlite3_vfs combiningVFS() {
    sqlite3_vfs vfs{};
    // Version 2 stops at xCurrentTimeInt64, which is offered only when the underlying layer has
    // it.
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(sizeof(CombiningFile)) + underlying->szOsFile;
    vfs.mxPathname = underlying->mxPathname;
    vfs.zName = kName;
    vfs.xOpen = combiningOpen;
    vfs.xDelete = combiningDelete;
    vfs.xAccess = combiningAccess;
    vfs.xFullPathname = combiningFullPathname;
    vfs.xDlOpen = combiningDlOpen;
    vfs.xDlError = combiningDlError;
    vfs.xDlSym = combiningDlSym;
    vfs.xDlClose = combiningDlClose;
    vfs.xRandomness = combiningRandomness;
    vfs.xSleep = combiningSleep;
    vfs.xCurrentTime = combiningCurrentTime;
    vfs.xGetLastError = combiningGetLastError;
    vfs.xCurrentTimeInt64 = underlying->iVersion >= 2 ? combiningCurrentTimeInt64 : nullptr;
    return vfs;
}

}  // namespace

const char* name() {
    static std::once_flag registered;
    // Static because SQLite keeps the registered pointer rather than a copy.
    static sqlite3_vfs vfs;
    static int result = SQLITE_OK;
    std::call_once(registered, [] {
        underlying = sqlite3_vfs_find(nullptr);
        if (underlying == nullptr) {
            result = SQLITE_ERROR;
            return;
        }
        vfs = combiningVFS();
        // Registered with makeDflt 0, so the layer is used only where its name is asked for.
        result = sqlite3_vfs_register(&vfs, 0);
    });
    // The outcome is stored once, so a failed registration throws on every call, not just the
    // first.
    if (result != SQLITE_OK)
        throw DatabaseError(result, "the write-combining file layer couldn't be registered", kName);
    return kName;
}

}  // namespace tolva::WriteCombiningVFS
