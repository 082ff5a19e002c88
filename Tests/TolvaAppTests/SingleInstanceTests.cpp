// The built application, started as separate processes: a copy launched for another home folder
// leaves a running copy alone, while one launched for the same library ends the older one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"
#include "TolvaAppTests/ApplicationHome.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One copy of tolva-app for a home folder, without a display (Qt's offscreen platform), its
// output discarded. Ended when the object goes, if it still runs.
class AppCopy {
public:
    explicit AppCopy(const fs::path& home) : home_(home) {
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> variables = testing::applicationHomeVariables(home);
        variables.insert(variables.end(),
                         {"XDG_RUNTIME_DIR=" + (home / "run").string(), "QT_QPA_PLATFORM=offscreen",
                          "QT_QUICK_BACKEND=software", "QML_DISABLE_DISK_CACHE=1"});
        std::vector<char*> environment = testing::environmentBlock(variables);
        std::string program = TOLVA_PROGRAM_PATH;
        char* arguments[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppCopy() {
        if (!running()) return;
        ::kill(pid_, SIGTERM);
        if (!exitsWithin(10s)) {
            ::kill(pid_, SIGKILL);
            exitsWithin(10s);
        }
    }
    AppCopy(const AppCopy&) = delete;
    AppCopy& operator=(const AppCopy&) = delete;

    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            exitStatus_ = status;
        }
        return !exited_;
    }
    bool exitsWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        return !running();
    }
    // The copy has started and runs its event loop, where a request to quit is heard: its first
    // sync, which begins only once that loop has delivered the library's first reading, has put its
    // library in place, wherever under its home the library's folder is. (The marker it holds
    // appears long before: a copy that is still loading its window quits only once it is done.)
    bool startsWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running() && std::chrono::steady_clock::now() < end) {
            std::error_code error;
            for (fs::recursive_directory_iterator entry(home_, error), last; !error && entry != last;
                 entry.increment(error)) {
                if (entry->path().filename() == "library.sqlite") return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    int exitStatus() const { return exitStatus_; }

private:
    fs::path home_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
};

// The copy launched last wins within its own library only: a copy for home A ends the older copy
// of home A (with a clean quit), and is then left running while copies for home B start and end
// each other. Each newer copy is launched once the older one has started, and its launch is seen
// to be over once it ended that older copy: the test waits on those events, never for a time, so
// a loaded machine only makes it slower.
TEST(SingleInstanceTests, ALaunchEndsOnlyTheOlderCopyOfItsOwnLibrary) {
    testing::TemporaryDirectory homeA, homeB;
    const auto launchReplacing = [](AppCopy& older) {
        EXPECT_TRUE(older.exitsWithin(60s));
        EXPECT_TRUE(WIFEXITED(older.exitStatus()) && WEXITSTATUS(older.exitStatus()) == 0);
    };

    AppCopy olderOfA(homeA.path());
    ASSERT_TRUE(olderOfA.startsWithin(60s));
    AppCopy ofA(homeA.path());
    launchReplacing(olderOfA);

    AppCopy olderOfB(homeB.path());
    ASSERT_TRUE(olderOfB.startsWithin(60s));
    AppCopy ofB(homeB.path());
    launchReplacing(olderOfB);

    EXPECT_TRUE(ofA.running());
    EXPECT_TRUE(ofB.running());
}

}  // namespace
}  // namespace tolva
