/*
 * Watches folder trees through one inotify instance on a background thread and hands batches of
 * changed paths to a handler. start opens the inotify and eventfd descriptors and starts the
 * thread, which first walks the roots breadth first, adding one watch per folder within the depth
 * and budget, and then loops on poll. Each event becomes a path under its watch's folder, is
 * filtered against the ignored folders and goes into a sorted set, handed over once the latency
 * has passed since the set's first path. The watch maps, keyed by descriptor and by path, are
 * touched by that thread only; the destructor sets stopping and writes the eventfd to end the
 * poll.
 */
#include "Platform/FolderChangeStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace tolva {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// What a watched folder reports. Reads and opens are left out: the library's own imports read
// the sources, and they must not look like activity.
constexpr std::uint32_t kEventMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK |
                                     IN_ONLYDIR;

// A lone "/" is kept so the file system root still names itself; "/a//" becomes "/a".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Compares whole path components: with folder "/a", both "/a" and "/a/b" match but "/ab" does not.
// "/" is handled apart because the component check would look for a second slash after it.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool isStrictlyBelow(const std::string& path, const std::string& folder) {
    return path != folder && isAtOrBelow(path, folder);
}

// ("/", "x") gives "/x" and ("/a", "x") gives "/a/x", with no doubled slash.
std::string childPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path != "/") path += '/';
    path += name;
    return path;
}

// Falls back to 8192 when the file is missing or holds no positive number.
std::size_t systemWatchLimit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long long limit = 0;
    if (in >> limit && limit > 0) return static_cast<std::size_t>(limit);
    return 8192;
}

}  // namespace

struct FolderChangeStream::Impl {
    struct Root {
        std::string path;
        int depth;  // levels of subfolders watched below it
    };
    struct IgnoredFolder {
        std::string path;
        std::vector<std::string> exemptRoots;  // roots inside it, which stay watched
    };
    struct Watch {
        std::string path;
        int remainingDepth;
    };
    struct PendingFolder {
        std::string path;
        int remainingDepth;
        bool isRoot;
    };

    // Shallow folders are normalized before they are compared with roots. A root not starting with
    // "/" is dropped. A root that is, or holds, a shallow folder gets depth 0: root "/home/u" with
    // shallow "/home/u/Documents" watches only its own entries.
    Impl(std::vector<std::string> rootPaths, Options options, Handler handler)
        : latency(options.latency),
          budget(options.watchBudget ? options.watchBudget : defaultWatchBudget()),
          handler(std::move(handler)) {
        for (auto& folder : options.ignoredFolders) {
            ignored.push_back({withoutTrailingSlashes(std::move(folder)), {}});
        }
        for (auto& shallow : options.shallowFolders) shallow = withoutTrailingSlashes(std::move(shallow));
        for (auto& text : rootPaths) {
            std::string path = withoutTrailingSlashes(std::move(text));
            if (!path.starts_with('/')) continue;
            bool holdsShallowFolder =
                std::any_of(options.shallowFolders.begin(), options.shallowFolders.end(),
                            [&](const std::string& s) { return isAtOrBelow(s, path); });
            // A negative maxDepth counts as 0.
            roots.push_back({path, holdsShallowFolder ? 0 : std::max(options.maxDepth, 0)});
            for (auto& folder : ignored) {
                // Strictly below: a root equal to an ignored folder is not exempt, so isIgnored
                // refuses it and it is never watched.
                if (isStrictlyBelow(path, folder.path)) folder.exemptRoots.push_back(path);
            }
        }
    }

    ~Impl() {
        if (inotifyFd >= 0) close(inotifyFd);
        if (wakeFd >= 0) close(wakeFd);
    }

    // A path is ignored when an ignored folder holds it and none of that folder's exempt roots
    // does. With ignored "/d" and root "/d/p", "/d/p/x" passes while "/d/q" is ignored.
    bool isIgnored(const std::string& path) const {
        for (const auto& folder : ignored) {
            if (!isAtOrBelow(path, folder.path)) continue;
            bool exempt = std::any_of(folder.exemptRoots.begin(), folder.exemptRoots.end(),
                                      [&](const std::string& root) { return isAtOrBelow(path, root); });
            if (!exempt) return true;
        }
        return false;
    }

    // The initial walk runs before the loop, so events on folders already watched wait in the
    // kernel queue until the walk ends.
    void run() {
        std::deque<PendingFolder> queue;
        for (const auto& root : roots) queue.push_back({root.path, root.depth, true});
        watchTrees(std::move(queue), false);

        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (!stopping) {
            int n = poll(fds, 2, pollTimeoutMilliseconds());
            // EINTR just polls again; any other poll failure ends the thread, and no further batch
            // arrives.
            if (n < 0 && errno != EINTR) break;
            // Any readiness or error on the eventfd ends the loop, whatever stopping says.
            if (fds[1].revents) break;
            if (n > 0 && (fds[0].revents & POLLIN)) readEvents();
            // Checked after every wakeup, including a timeout with no event.
            if (!batch.empty() && SteadyClock::now() >= batchStart + latency) handOver();
        }
    }

    // With nothing pending, -1 blocks until an event. Otherwise the rest of the latency is rounded
    // up so poll cannot wake early: 2.3 ms left gives 3. A zero latency gives 0, so each read is
    // handed over at once.
    int pollTimeoutMilliseconds() const {
        if (batch.empty()) return -1;
        auto left = batchStart + latency - SteadyClock::now();
        if (left <= SteadyClock::duration::zero()) return 0;
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(
            std::min<decltype(milliseconds)>(milliseconds, std::numeric_limits<int>::max()));
    }

    // The set is emptied before the handler runs; each path appears once, in byte order.
    void handOver() {
        std::vector<std::string> paths(batch.begin(), batch.end());
        batch.clear();
        handler(std::move(paths));
    }

    // Only a batch's first path sets batchStart, so later paths never delay the handover.
    void report(const std::string& path) {
        if (batch.empty()) batchStart = SteadyClock::now();
        batch.insert(path);
    }

    // Breadth first, so that a budget that runs out leaves out the deepest folders. A folder
    // reached again with more depth left is walked again. With `reportEntries`, every entry met is
    // reported: it may have appeared before its folder was watched.
    void watchTrees(std::deque<PendingFolder> queue, bool reportEntries) {
        // Checking stopping per folder lets the destructor end a long walk early.
        while (!queue.empty() && !stopping) {
            PendingFolder folder = std::move(queue.front());
            queue.pop_front();
            // An ignored folder is neither watched nor listed; false from watchFolder also skips
            // folders already watched as deep, or failing, or over budget.
            if (isIgnored(folder.path) || !watchFolder(folder)) continue;
            // A depth-0 folder is watched but listed only when its entries must be reported.
            if (folder.remainingDepth == 0 && !reportEntries) continue;
            std::error_code error;
            // A listing error ends this folder's listing only; the rest of the queue goes on.
            fs::directory_iterator it(folder.path, fs::directory_options::skip_permission_denied, error);
            for (; !error && it != fs::directory_iterator(); it.increment(error)) {
                std::string path = childPath(folder.path, it->path().filename().string());
                if (reportEntries && !isIgnored(path)) report(path);
                std::error_code statusError;
                if (folder.remainingDepth > 0 &&
                    it->symlink_status(statusError).type() == fs::file_type::directory) {
                    queue.push_back({std::move(path), folder.remainingDepth - 1, false});
                }
            }
        }
    }

    // False when the folder needs no walk: it is watched with as much depth already, or it
    // cannot be watched.
    bool watchFolder(const PendingFolder& folder) {
        // A folder already watched but reached now with more depth is updated and walked again so
        // deeper subfolders get watches.
        if (auto known = wdByPath.find(folder.path); known != wdByPath.end()) {
            Watch& watch = watches.at(known->second);
            if (watch.remainingDepth >= folder.remainingDepth) return false;
            watch.remainingDepth = folder.remainingDepth;
            return true;
        }
        // The budget limits new watches only.
        if (watches.size() >= budget) return false;
        // A root named by a symbolic link is followed; links met below a root are not.
        std::uint32_t mask = kEventMask | (folder.isRoot ? 0 : IN_DONT_FOLLOW);
        int wd = inotify_add_watch(inotifyFd, folder.path.c_str(), mask);
        if (wd < 0) return false;
        wdByPath[folder.path] = wd;
        // inotify gives the same descriptor for a folder reached by two paths; watches keeps the
        // first path while wdByPath holds both.
        auto [entry, added] = watches.try_emplace(wd, Watch{folder.path, folder.remainingDepth});
        if (!added) {
            // The same folder under another name (a root given through a link): one watch.
            if (entry->second.remainingDepth >= folder.remainingDepth) return false;
            entry->second.remainingDepth = folder.remainingDepth;
        }
        // Mirrored into the atomic because watchCount() reads it from other threads.
        watchCount = watches.size();
        return true;
    }

    void forget(int wd) {
        auto found = watches.find(wd);
        if (found == watches.end()) return;
        // Every path name mapped to the descriptor goes, not only the first.
        std::erase_if(wdByPath, [&](const auto& entry) { return entry.second == wd; });
        watches.erase(found);
        watchCount = watches.size();
    }

    // The watches of a folder that moved away would report under its old path: drop them, and
    // let the folder's arrival elsewhere watch it anew.
    void stopWatchingAtOrBelow(const std::string& path) {
        // Collected first because forget erases from watches.
        std::vector<int> gone;
        for (const auto& [wd, watch] : watches) {
            if (isAtOrBelow(watch.path, path)) gone.push_back(wd);
        }
        for (int wd : gone) {
            // The kernel later sends IN_IGNORED for this descriptor; handle drops it since it is
            // no longer known.
            inotify_rm_watch(inotifyFd, wd);
            forget(wd);
        }
    }

    void readEvents() {
        // Aligned so each event header can be read in place.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = read(inotifyFd, buffer, sizeof buffer);
            // The descriptor is non-blocking, so a drained queue returns -1 rather than waiting.
            if (length <= 0) return;  // EAGAIN: the queue is drained
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*event);
                // Each record is the header plus len bytes of NUL-padded name.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void handle(const inotify_event& event) {
        // An overflow means events were lost; it carries no usable descriptor, so it is handled
        // before the lookup and every root is reported.
        if (event.mask & IN_Q_OVERFLOW) {
            for (const auto& root : roots) report(root.path);
            return;
        }
        auto found = watches.find(event.wd);
        // Late events for descriptors already forgotten are dropped.
        if (found == watches.end()) return;
        if (event.mask & IN_IGNORED) {
            forget(event.wd);
            return;
        }
        // Copied because stopWatchingAtOrBelow may erase this entry.
        const Watch watch = found->second;
        // A zero len means the event concerns the watched folder itself, such as its own deletion
        // or move.
        std::string path = event.len ? childPath(watch.path, std::string_view(event.name)) : watch.path;
        if (isIgnored(path)) return;
        // The watched folder itself moved: its watch and all below it are dropped.
        if (event.mask & IN_MOVE_SELF) stopWatchingAtOrBelow(watch.path);
        if (event.mask & IN_ISDIR) {
            // A subfolder moved out would keep reporting under its old path.
            if (event.mask & IN_MOVED_FROM) stopWatchingAtOrBelow(path);
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && watch.remainingDepth > 0) {
                // A new or moved-in folder is watched with one level less (a watch with 2 left
                // gives it 1), and its entries are reported since they may predate its watch.
                watchTrees({{path, watch.remainingDepth - 1, false}}, true);
            }
        }
        // Reported even when its watches were just dropped.
        report(path);
    }

    std::vector<Root> roots;
    std::vector<IgnoredFolder> ignored;
    SteadyClock::duration latency;
    std::size_t budget;
    Handler handler;

    int inotifyFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    // Atomic because watchCount() reads it from other threads.
    std::atomic<std::size_t> watchCount{0};

    // Touched by the stream's thread only.
    std::unordered_map<int, Watch> watches;
    std::unordered_map<std::string, int> wdByPath;
    std::set<std::string> batch;
    SteadyClock::time_point batchStart;

    std::thread thread;
};

std::unique_ptr<FolderChangeStream> FolderChangeStream::start(std::vector<std::string> roots, Options options,
                                                              Handler handler) {
    auto impl = std::make_unique<Impl>(std::move(roots), std::move(options), std::move(handler));
    // On failure, returning null destroys impl, whose destructor closes whichever descriptor did
    // open.
    impl->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    impl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl->inotifyFd < 0 || impl->wakeFd < 0) return nullptr;
    try {
        // The raw pointer stays valid: the destructor joins the thread before impl is destroyed.
        impl->thread = std::thread([raw = impl.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::unique_ptr<FolderChangeStream>(new FolderChangeStream(std::move(impl)));
}

FolderChangeStream::FolderChangeStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Order matters: stopping is set before the wake so the loop and any walk see it, and join
// precedes Impl's destruction so the thread never touches closed descriptors.
FolderChangeStream::~FolderChangeStream() {
    impl_->stopping = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(impl_->wakeFd, &one, sizeof one);
    impl_->thread.join();
}

std::size_t FolderChangeStream::watchCount() const { return impl_->watchCount; }

std::size_t FolderChangeStream::defaultWatchBudget() {
    // A limit of 8192 gives 4096; 1048576 gives 65536; a limit of 1 still gives 1.
    return std::clamp<std::size_t>(systemWatchLimit() / 2, 1, 65536);
}

}  // namespace tolva
