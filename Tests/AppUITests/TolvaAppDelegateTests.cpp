#include <gtest/gtest.h>

#include "AppUI/TolvaAppDelegate.h"
#include "AppUIFakes.h"

namespace tolva {
namespace {

using testing::FakeRunningProcesses;
using testing::FakeTimer;

constexpr std::uint32_t kUser = 1000;
constexpr const char* kTolva = "/usr/bin/tolva-app";

RunningProcess process(std::int32_t pid, Date launched, std::string executable = kTolva,
                       std::uint32_t user = kUser) {
    RunningProcess p;
    p.processIdentifier = pid;
    p.realUserID = p.effectiveUserID = user;
    p.executablePath = std::move(executable);
    p.startTicks = static_cast<std::uint64_t>(launched);
    p.launchDate = launched;
    return p;
}

class TolvaAppDelegateTests : public ::testing::Test {
protected:
    TolvaAppDelegateTests() { processes->self = process(500, 100); }

    std::vector<std::int32_t> coalesce() {
        TolvaAppDelegate delegate(processes, timer, std::chrono::milliseconds(3000));
        return delegate.coalesceDuplicateLaunches();
    }

    std::shared_ptr<FakeRunningProcesses> processes = std::make_shared<FakeRunningProcesses>();
    std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
};

// Only processes of the same user running the same executable are copies: a process that merely
// shares the name, another user's copy, or one whose executable cannot be read is left alone.
TEST_F(TolvaAppDelegateTests, AsksOnlyOlderCopiesOfTheSameUserAndExecutable) {
    RunningProcess otherUsersCopy = process(11, 20, kTolva, 1001);
    RunningProcess setUserCopy = process(12, 20);
    setUserCopy.effectiveUserID = 0;
    processes->processes = {
        process(30, 50),                                      // an older copy
        otherUsersCopy,                                       // never another user's
        setUserCopy,                                          // nor one running with other rights
        process(13, 20, "/opt/other/tolva-app"),              // same name, other program
        process(14, 20, ""),                                  // unreadable executable
        process(15, 20, "/usr/bin/tolva"),                    // the command line, not the app
        processes->self,                                      // this copy
        process(20, 10, std::string(kTolva) + " (deleted)"),  // a copy of the build this one replaced
        process(40, 200),  // launched after this copy: it ends us, not we it
    };
    EXPECT_EQ(coalesce(), (std::vector<std::int32_t>{30, 20}));
    EXPECT_EQ(processes->requested, (std::vector<std::int32_t>{30, 20}));
    EXPECT_TRUE(processes->forced.empty());
}

TEST_F(TolvaAppDelegateTests, ForcesOnlyCopiesThatRefuse) {
    processes->processes = {process(30, 50), process(31, 60), process(32, 70), processes->self};
    processes->refusesRequest = {31};  // could not be asked: forced at once
    processes->stillRunning = {32};    // asked, but still running after the grace period
    EXPECT_EQ(coalesce(), (std::vector<std::int32_t>{30, 31, 32}));
    EXPECT_EQ(processes->forced, (std::vector<std::int32_t>{31}));

    ASSERT_EQ(timer->scheduled.size(), 2u);  // one grace period per accepted request
    EXPECT_EQ(timer->scheduled[0].delay, std::chrono::milliseconds(3000));
    timer->fireAll();
    EXPECT_EQ(processes->forced, (std::vector<std::int32_t>{31, 32}));
}

TEST_F(TolvaAppDelegateTests, NothingToDoAlone) {
    processes->processes = {processes->self, process(7, 1, "/usr/bin/bash")};
    EXPECT_TRUE(coalesce().empty());
    EXPECT_TRUE(processes->requested.empty());
    EXPECT_TRUE(timer->scheduled.empty());
}

TEST_F(TolvaAppDelegateTests, WithoutItsOwnExecutableEndsNothing) {
    processes->self.executablePath.clear();
    processes->processes = {process(30, 50, "")};
    EXPECT_TRUE(coalesce().empty());
}

}  // namespace
}  // namespace tolva
