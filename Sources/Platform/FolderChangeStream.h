#pragma once
// Change notification for folder trees, over inotify. inotify watches one folder at a time, so the
// stream walks each root and watches its subfolders itself (up to a depth and within a budget of
// watches, since the kernel's per-user limit is shared by every program), adds subfolders as they
// appear, and never follows symbolic links below a root.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolva {

class FolderChangeStream {
public:
    struct Options {
        // How long the stream gathers events after the first one of a batch before it hands the
        // batch over; zero hands over what each read of the kernel queue returned.
        std::chrono::steady_clock::duration latency{};
        // Levels of subfolders below each root that are watched (0: the root's own entries only).
        int maxDepth = 8;
        // Most watches held at once; 0 stands for defaultWatchBudget(). Shallower folders are
        // watched first, so a budget that runs out leaves out the deepest ones.
        std::size_t watchBudget = 0;
        // A root that is one of these folders, or holds one, is watched for its own entries only:
        // a home folder is never watched recursively.
        std::vector<std::string> shallowFolders;
        // Nothing at or below these folders is watched or reported, except at or below a root
        // that lies inside one of them: a program's own data folder, whose writes must not look
        // like outside activity, while a folder inside it that is asked for by name still counts.
        std::vector<std::string> ignoredFolders;
    };
    // Receives the changed paths of one batch (each once) on the stream's thread. It must not
    // throw and must not destroy the stream.
    using Handler = std::function<void(std::vector<std::string> paths)>;

    // Starts a thread that watches the roots (absolute folder paths; a root may be a symbolic link
    // to a folder) and reports, from then on, the path of every entry created, deleted, modified,
    // moved or changed in its attributes inside a watched folder, and a watched root's own path
    // when it is deleted or moved away. Reading files reports nothing. A root that does not exist
    // or is no folder is skipped. The walk of the roots runs on the stream's thread: changes made
    // before it reached a folder are not reported. A queue overflow in the kernel reports every
    // root. Returns null when the system gives no inotify instance or thread.
    static std::unique_ptr<FolderChangeStream> start(std::vector<std::string> roots, Options options,
                                                     Handler handler);

    // Stops the thread: once this returns, the handler is not running and is never called again;
    // events not handed over yet are dropped. Waits for a walk in progress to notice the stop.
    ~FolderChangeStream();

    FolderChangeStream(const FolderChangeStream&) = delete;
    FolderChangeStream& operator=(const FolderChangeStream&) = delete;

    // The number of folders watched right now.
    std::size_t watchCount() const;

    // Half of the system's per-user watch limit (/proc/sys/fs/inotify/max_user_watches, 8192 when
    // it cannot be read), and at most 65536: other programs need watches too.
    static std::size_t defaultWatchBudget();

private:
    struct Impl;
    explicit FolderChangeStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolva
