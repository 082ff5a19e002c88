#pragma once
// The file a first import is built in: beside the library, under a name of its own, and put in
// place whole when the import ends. Until then no other process sees a library, so the import can
// write without a write-ahead log or a journal on disk (each page once instead of twice) and a
// kill at any moment leaves no half-built library behind, only this file, which the next first
// import removes.
//
// The file and its companions ("<name>.building-XXXXXX", "….index") are locked (flock) for as long
// as this object lives, which tells a running import's files from a killed one's. All of them are
// owner-only (0600) while they exist: they hold what the library will.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files.h"

namespace tolva {

class SQLiteConnection;

class FirstImportFile {
public:
    // Removes what killed imports left in `folder` (the library's folder, without links), then
    // creates the file and, empty, the companions named by `companionSuffixes` (0600 each, so that
    // what opens them later keeps that mode; they are removed with the file). Throws tolva::Error
    // naming the folder.
    FirstImportFile(const std::filesystem::path& folder, const std::string& libraryName,
                    const std::vector<std::string>& companionSuffixes);
    ~FirstImportFile();
    FirstImportFile(const FirstImportFile&) = delete;
    FirstImportFile& operator=(const FirstImportFile&) = delete;

    const std::string& path() const { return path_; }
    std::string companionPath(const std::string& suffix) const { return path_ + suffix; }
    // Opens a companion file that one thread writes while the import runs and that is thrown away
    // on any failure: no journal, no syncs, large pages, a small page cache. Links are refused.
    static std::unique_ptr<SQLiteConnection> openCompanion(const std::string& path);

    // Has what was written to the file so far start going to disk, on a thread of this object's
    // (starting the writes can block for milliseconds), so that place() has little left to flush.
    // Returns at once. Failures are left for place() to find.
    void startWriteback();
    // From now until place(), starts the writes again every few milliseconds: for the end of an
    // import, whose copies write the file faster than one start at their end would leave place()
    // little to flush.
    void keepWritingBack();
    // Removes the companion named by `suffix`, whose content is no longer needed, on that same
    // thread (a file of many cached pages takes a while to remove). Returns at once; place() waits
    // for it.
    void removeCompanion(const std::string& suffix);

    // Flushes the file to disk and renames it to the library's name, unless a library appeared
    // there meanwhile: then the built file is removed and the answer is false. Call it with no
    // connection open on the file. Throws tolva::Error when the file cannot be flushed or renamed.
    bool place();

    // Removes, from `folder`, the files of first imports of `libraryName` that no running import
    // holds (their builder was killed), with their companions; a running import's files stay. For
    // whoever opens the library to write, so that leftovers go even when no first import runs
    // again. Following no link and touching no other entry; failures are ignored.
    static void removeAbandoned(const std::filesystem::path& folder, const std::string& libraryName) noexcept;

private:
    // Creates, locks and checks one new file under a fresh name; false when that name was taken or
    // the file was removed before its lock held.
    bool tryCreate(const std::filesystem::path& folder);
    void removeCompanions() noexcept;
    void removeAll() noexcept;
    // Starts the thread of startWriteback() and removeCompanion(), or wakes it.
    void startHelper();
    // Ends that thread, once its writes are started and its removals done.
    void stopWriteback() noexcept;

    files::FileDescriptor folder_;
    std::string libraryName_;
    std::string name_;
    std::string path_;
    std::vector<std::string> companionSuffixes_;
    files::FileDescriptor lock_;
    bool placed_ = false;
    std::mutex writebackMutex_;
    std::condition_variable writebackWanted_;
    bool writebackRequested_ = false;
    bool writebackKept_ = false;
    bool writebackStopping_ = false;
    std::vector<std::string> removals_;  // companions' names for the thread to remove
    std::thread writeback_;
};

}  // namespace tolva
