#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "AppUI/Desktop/TolvaAppDelegate.h"
#include "AppUITests/AppUIFakes.h"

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

using Variables = std::map<std::string, std::string>;
const Variables kDesktop = {
    {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}};
constexpr FileIdentity kLibrary{8, 1234};  // the marker of this copy's library folder

class TolvaAppDelegateTests : public ::testing::Test {
protected:
    TolvaAppDelegateTests() { processes->self = process(500, 100); }

    // The processes, each (this copy too) in this copy's library and desktop session.
    void running(std::vector<RunningProcess> list) {
        for (const auto& p : list) {
            processes->environments[p.processIdentifier] = kDesktop;
            processes->heldFiles[p.processIdentifier] = kLibrary;
        }
        processes->environments[processes->self.processIdentifier] = kDesktop;
        processes->processes = std::move(list);
    }
    std::vector<std::int32_t> coalesce(std::optional<FileIdentity> marker = kLibrary) {
        TolvaAppDelegate delegate(processes, timer, marker, std::chrono::milliseconds(3000));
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
    running({
        process(30, 50),                                      // an older copy
        otherUsersCopy,                                       // never another user's
        setUserCopy,                                          // nor one running with other rights
        process(13, 20, "/opt/other/tolva-app"),              // same name, other program
        process(14, 20, ""),                                  // unreadable executable
        process(15, 20, "/usr/bin/tolva"),                    // the command line, not the app
        processes->self,                                      // this copy
        process(20, 10, std::string(kTolva) + " (deleted)"),  // a copy of the build this one replaced
        process(40, 200),  // launched after this copy: it ends us, not we it
    });
    EXPECT_EQ(coalesce(), (std::vector<std::int32_t>{30, 20}));
    EXPECT_EQ(processes->requested, (std::vector<std::int32_t>{30, 20}));
    EXPECT_TRUE(processes->forced.empty());
}

TEST_F(TolvaAppDelegateTests, ForcesOnlyCopiesThatRefuse) {
    running({process(30, 50), process(31, 60), process(32, 70), processes->self});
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
    running({processes->self, process(7, 1, "/usr/bin/bash")});
    EXPECT_TRUE(coalesce().empty());
    EXPECT_TRUE(processes->requested.empty());
    EXPECT_TRUE(timer->scheduled.empty());
}

TEST_F(TolvaAppDelegateTests, WithoutItsOwnExecutableEndsNothing) {
    processes->self.executablePath.clear();
    running({process(30, 50, "")});
    EXPECT_TRUE(coalesce().empty());
}

// An older copy of the same program is ended only when it serves the same library (holds the same
// marker) in the same display session: a copy launched for another home folder, on another
// display or without one leaves the others running.
TEST_F(TolvaAppDelegateTests, EndsOnlyCopiesOfTheSameLibraryAndDisplaySession) {
    struct Case {
        const char* name;
        Variables self, other;
        std::optional<FileIdentity> otherMarker;
        bool ended;
    };
    const Variables headless = {{"QT_QPA_PLATFORM", "offscreen"}};
    const Case cases[] = {
        {"same library, same desktop", kDesktop, kDesktop, kLibrary, true},
        {"the same X display spelled with its screen",
         {{"DISPLAY", ":0"}},
         {{"DISPLAY", ":0.0"}},
         kLibrary,
         true},
        {"another home's library", kDesktop, kDesktop, FileIdentity{8, 99}, false},
        {"no library marker held (an older build)", kDesktop, kDesktop, std::nullopt, false},
        {"another X display", {{"DISPLAY", ":1"}}, {{"DISPLAY", ":0"}}, kLibrary, false},
        {"this copy without a display, the other windowed", headless, kDesktop, kLibrary, false},
        {"this copy windowed, the other without a display", kDesktop, headless, kLibrary, false},
        {"both without a display", headless, {}, kLibrary, true},
    };
    for (const auto& c : cases) {
        processes->requested.clear();
        processes->processes = {process(30, 50), processes->self};
        processes->environments = {{500, c.self}, {30, c.other}};
        processes->heldFiles.clear();
        if (c.otherMarker) processes->heldFiles[30] = *c.otherMarker;
        EXPECT_EQ(coalesce(), c.ended ? std::vector<std::int32_t>{30} : std::vector<std::int32_t>{})
            << c.name;
        EXPECT_EQ(processes->requested.size(), c.ended ? 1u : 0u) << c.name;
    }
}

// What cannot be read is not known to be shared: an unreadable environment (of the other copy or
// this one) or no marker of its own ends nothing.
TEST_F(TolvaAppDelegateTests, WhatCannotBeReadEndsNothing) {
    running({process(30, 50), processes->self});
    processes->environments.erase(30);
    EXPECT_TRUE(coalesce().empty());

    running({process(30, 50), processes->self});
    processes->environments.erase(500);
    EXPECT_TRUE(coalesce().empty());

    running({process(30, 50), processes->self});
    EXPECT_TRUE(coalesce(std::nullopt).empty());
    EXPECT_TRUE(processes->requested.empty());
}

}  // namespace
}  // namespace tolva
