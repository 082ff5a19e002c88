/*
 * Tests ProcessCommandRunner by running small shell scripts written with writeFakeTool and reading
 * each run's event stream. stream returns an object whose next yields stdout and stderr lines and
 * ends with a termination event. A refused or failed launch surfaces as a ProcessLaunchError
 * thrown from next rather than from stream. The cases cover per-pipe line splitting, exit codes
 * and signals, passing arguments and the working folder, executable lookup, embedded NULs, the
 * child's signal state, cancelling or dropping a stream, and runs in parallel.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>

#include "TestSupport/FakeTool.h"
#include "TestSupport/ScopedEnvironmentVariable.h"

namespace tolva {
namespace {

using testing::TemporaryDirectory;
using Event = ProcessOutputEvent;
using Events = std::vector<ProcessOutputEvent>;

// Runs the executable to completion and collects every event. A nullopt directory leaves the child
// in this process's working folder.
Events run(const std::string& executable, const std::vector<std::string>& arguments = {},
           const std::optional<std::string>& directory = std::nullopt) {
    auto stream = ProcessCommandRunner().stream(executable, arguments, directory);
    return testing::readAll(*stream);
}

// The folder lives only for this call, but run reads the stream to its end before returning, so
// the tool has finished by then.
Events runScript(std::string_view body) {
    TemporaryDirectory folder;
    return run(testing::writeFakeTool(folder, "tool", body));
}

// Makes `folder` this process's working folder while the object lives.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }

private:
    // Members are initialised before the constructor body runs, so the old folder is saved before
    // current_path changes it.
    std::filesystem::path previous_ = std::filesystem::current_path();
};

// The number after `prefix` in a line such as "ready 1234".
pid_t pidAfter(const std::string& line, std::string_view prefix) {
    EXPECT_TRUE(line.starts_with(prefix)) << line;
    pid_t pid = 0;
    // from_chars reads digits up to the first non-digit, and pid stays 0 if there are none.
    std::from_chars(line.data() + prefix.size(), line.data() + line.size(), pid);
    return pid;
}

// Each pipe is split on its own, and the euro sign written by two separate printf calls still
// decodes as one character.
TEST(ProcessRunnerTests, SplitsAndDecodesEachPipesLines) {
    struct Case {
        const char* script;
        Events expected;
    };
    const Case cases[] = {
        {"printf 'a\\r\\nb'", {Event::stdOut("a"), Event::stdOut("b"), Event::terminated(0)}},
        {"printf '\\n\\r\\n  both ends  \\n\\n'", {Event::stdOut("  both ends  "), Event::terminated(0)}},
        {"printf '{\"type\":\"x\"}\\r\\nplain\\n'",
         {Event::stdOut("{\"type\":\"x\"}"), Event::stdOut("plain"), Event::terminated(0)}},
        // The euro sign written in two pieces, then an invalid byte.
        {"printf 'price \\342\\202'; printf '\\254 5\\n'; printf 'bad \\377 byte\\n'",
         {Event::stdOut("price \xE2\x82\xAC 5"), Event::stdOut("bad \xEF\xBF\xBD byte"),
          Event::terminated(0)}},
        {"printf 'warn\\r\\nlast' >&2", {Event::stdErr("warn"), Event::stdErr("last"), Event::terminated(0)}},
        {"true", {Event::terminated(0)}},
    };
    for (const Case& c : cases) EXPECT_EQ(runScript(c.script), c.expected) << c.script;
}

// terminated carries the exit code, or the signal number when the tool was killed by a signal.
TEST(ProcessRunnerTests, ReportsExitCodesAndSignalsAsTheTerminationStatus) {
    struct Case {
        const char* script;
        Events expected;
    };
    const Case cases[] = {
        {"exit 0", {Event::terminated(0)}},
        {"echo 'it failed' >&2; exit 3", {Event::stdErr("it failed"), Event::terminated(3)}},
        {"echo partial; kill -TERM $$", {Event::stdOut("partial"), Event::terminated(SIGTERM)}},
        {"kill -KILL $$", {Event::terminated(SIGKILL)}},
    };
    for (const Case& c : cases) EXPECT_EQ(runScript(c.script), c.expected) << c.script;
}

// 4000 lines on each pipe are far more than a pipe buffer holds, so both pipes must be drained
// while the tool runs. Only the order within each pipe is checked, because the interleaving
// between them isn't fixed.
TEST(ProcessRunnerTests, KeepsEachPipesOrderThroughMoreThanAPipeBufferOfOutput) {
    Events events = runScript(
        "i=0; while [ $i -lt 4000 ]; do echo \"out $i ........................\"; echo \"err $i\" >&2; "
        "i=$((i+1)); done");
    std::vector<std::string> out, err;
    for (const Event& event : events) {
        if (event.kind == Event::Case::stdOut) out.push_back(event.text);
        if (event.kind == Event::Case::stdErr) err.push_back(event.text);
    }
    ASSERT_EQ(out.size(), 4000u);
    ASSERT_EQ(err.size(), 4000u);
    for (std::size_t i = 0; i < 4000; ++i) {
        EXPECT_EQ(out[i], "out " + std::to_string(i) + " ........................");
        EXPECT_EQ(err[i], "err " + std::to_string(i));
    }
    EXPECT_EQ(events.back(), Event::terminated(0));
}

// recordInvocation records the tool's working folder followed by its arguments, hence expected
// starts with workDir. The arguments carry spaces, a newline, quotes, a shell variable, a glob, an
// empty string and option-like words, and each must arrive unchanged.
TEST(ProcessRunnerTests, PassesArgumentsUnchangedAndRunsInTheWorkingFolder) {
    TemporaryDirectory folder;
    const auto record = folder.path() / "invocation";
    const std::string tool = testing::writeFakeTool(folder, "bin/tool", testing::recordInvocation(record));
    std::filesystem::create_directories(folder.path() / "work dir");
    const std::string workDir = (folder.path() / "work dir").string();
    const std::vector<std::string> arguments = {
        "two words", "line one\nline two", "'quoted' \"too\"", "$HOME", "*", "", "-x", "--", "A=B"};

    EXPECT_EQ(run(tool, arguments, workDir), Events{Event::terminated(0)});
    std::vector<std::string> expected = {workDir};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(testing::readInvocation(record), expected);

    // Without a working folder the tool inherits ours.
    EXPECT_EQ(run(tool), Events{Event::terminated(0)});
    EXPECT_EQ(testing::readInvocation(record),
              std::vector<std::string>{std::filesystem::current_path().string()});
}

TEST(ProcessRunnerTests, RunsAnExecutableWhosePathStartsWithADash) {
    TemporaryDirectory folder;
    testing::writeFakeTool(folder, "-bin/tool", "echo \"ran with $1\"");
    ScopedWorkingFolder inFolder(folder.path());
    // The relative "-bin/tool" is resolved against the working folder set just above, and it must
    // run as a program while still receiving "-v" as its first argument.
    EXPECT_EQ(run("-bin/tool", {"-v"}), (Events{Event::stdOut("ran with -v"), Event::terminated(0)}));
}

// A missing executable does not throw. It ends the way a shell does: a message naming the tool on
// stderr and exit status 127.
TEST(ProcessRunnerTests, ToolThatCannotBeFoundReportsOnStandardErrorAndExitsNonZero) {
    TemporaryDirectory folder;
    Events events = run((folder.path() / "missing-tool").string());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Event::Case::stdErr);
    EXPECT_THAT(events[0].text, ::testing::HasSubstr("missing-tool"));
    EXPECT_EQ(events[1], Event::terminated(127));
}

// The tool's name is looked up before the child enters the project folder, and never through a
// PATH element that stands for whatever folder that is. The planted tools leave a mark (with shell
// built-ins only: the search path is no use to them).
TEST(ProcessRunnerTests, NeverRunsAToolOfTheWorkingFolderThroughAnEmptyOrRelativePathElement) {
    TemporaryDirectory folder;
    const auto mark = folder.path() / "planted tool ran";
    const std::string planted = "echo planted > '" + mark.string() + "'";
    testing::writeFakeTool(folder, "project/tool", planted);
    testing::writeFakeTool(folder, "project/bin/tool", planted);
    testing::writeFakeTool(folder, "bin/tool", "echo \"real in $(pwd)\"");
    const std::string project = (folder.path() / "project").string();

    {
        // The empty elements, "." and the relative "bin" would each point into the project if
        // resolved after entering it. Only the absolute bin folder may be used, and the real tool
        // then reports the project as its working folder.
        testing::ScopedEnvironmentVariable path("PATH", "::.:bin:" + (folder.path() / "bin").string());
        EXPECT_EQ(run("tool", {}, project),
                  (Events{Event::stdOut("real in " + project), Event::terminated(0)}));
    }
    {
        testing::ScopedEnvironmentVariable path("PATH", ":.:bin");
        auto stream = ProcessCommandRunner().stream("tool", {}, project);
        // With no absolute element left the name can't be found, and the runner throws rather than
        // running either planted tool.
        EXPECT_THROW(stream->next(), ProcessLaunchError);
    }
    // A relative path names a file of our own working folder, not of the tool's.
    ScopedWorkingFolder inFolder(folder.path());
    // Here bin/tool resolves against folder, not against the project, which also holds a bin/tool.
    EXPECT_EQ(run("bin/tool", {}, project),
              (Events{Event::stdOut("real in " + project), Event::terminated(0)}));
    // The mark exists only if a planted tool ran in any of the three runs.
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(ProcessRunnerTests, RefusesAnArgumentThatANulWouldCutShort) {
    TemporaryDirectory folder;
    const auto mark = folder.path() / "ran";
    const std::string tool = testing::writeFakeTool(folder, "tool", "echo ran > '" + mark.string() + "'");
    using namespace std::string_literals;
    // A C argument list ends each string at its first NUL, so "keep\0--yolo" would otherwise reach
    // the tool as just "keep". An argument made only of a NUL must be refused as well.
    const std::vector<std::vector<std::string>> cases = {{"keep\0--yolo"s}, {"ok", "\0"s}};
    for (const auto& arguments : cases) {
        auto stream = ProcessCommandRunner().stream(tool, arguments, std::nullopt);
        try {
            stream->next();
            ADD_FAILURE() << "the launch should have been refused";
        } catch (const ProcessLaunchError& error) {
            EXPECT_THAT(error.description(), ::testing::HasSubstr("NUL"));
        }
    }
    // The same rule covers the working folder, which a NUL would otherwise cut back to the
    // temporary folder itself.
    auto inFolder = ProcessCommandRunner().stream(tool, {}, folder.string() + "\0/elsewhere"s);
    EXPECT_THROW(inFolder->next(), ProcessLaunchError);
    // None of the refused launches may have started the tool.
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(ProcessRunnerTests, LaunchFailureEndsTheStreamWithAnErrorBeforeAnyEvent) {
    TemporaryDirectory folder;
    const std::string tool = testing::writeFakeTool(folder, "tool", "echo never");
    const std::string missing = (folder.path() / "no such folder").string();
    auto stream = ProcessCommandRunner().stream(tool, {}, missing);
    try {
        stream->next();
        FAIL() << "the launch should have failed";
    } catch (const ProcessLaunchError& error) {
        // The error names the missing folder and includes the system's text for that errno.
        EXPECT_THAT(error.description(), ::testing::HasSubstr(missing));
        EXPECT_THAT(error.description(), ::testing::HasSubstr("No such file or directory"));
    }
}

// The test first blocks SIGTERM and ignores SIGINT in itself, so the child would inherit both
// unless the runner resets them. Both are restored before the first ASSERT, so a failure cannot
// leave them in place.
TEST(ProcessRunnerTests, StartsTheToolWithAnEmptySignalMaskAndDefaultDispositions) {
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore = {}, previousAction = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGINT, &ignore, &previousAction), 0);

    // The shell reads its own status with builtins: a command it started (sed) could read it while the
    // shell still blocks every signal around starting that command, as dash does.
    Events events = runScript(
        "while read -r name value; do case $name in SigBlk:|SigIgn:) echo \"$value\";; esac; done "
        "< /proc/$$/status; kill -INT $$; echo survived");

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGINT, &previousAction, nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], Event::stdOut("0000000000000000")) << "blocked signals";
    // glibc keeps its two internal signals (32 and 33) ignored in a spawned child; every signal a
    // program can set is at its default.
    const std::uint64_t ignored = std::stoull(events[1].text, nullptr, 16);
    // Signal n occupies bit n - 1 of the mask, so signals 32 and 33 are bits 31 and 32. Shifting 3
    // left by 31 clears exactly those two bits.
    EXPECT_EQ(ignored & ~(std::uint64_t{3} << 31), 0u) << events[1].text;
    EXPECT_EQ(events[2], Event::terminated(SIGINT));
}

// The tool keeps running after its first line, until SIGTERM, which its trap notes in a file and
// answers with one more line that must not reach the consumer. The trap ends the background sleep
// with SIGKILL: a SIGTERM could reach it before it has become sleep and be lost.
void expectCancelSendsTerminate(bool dropInsteadOfCancel) {
    TemporaryDirectory folder;
    const auto marker = folder.path() / "marker";
    const std::string tool =
        testing::writeFakeTool(folder, "tool",
                               "trap 'kill -KILL $child; echo \"got TERM\" > \"" + marker.string() +
                                   "\"; echo after; exit 0' TERM\n"
                                   "sleep 120 & child=$!\n"
                                   "echo \"ready $$\"\n"
                                   "wait $child");
    auto stream = ProcessCommandRunner().stream(tool, {}, std::nullopt);
    auto first = stream->next();
    ASSERT_TRUE(first.has_value());
    // The first line carries the tool's pid, and the process descriptor opened on it shows when
    // the tool itself has exited.
    const pid_t pid = pidAfter(first->text, "ready ");
    const int pidfd = testing::openProcessDescriptor(pid);
    ASSERT_GE(pidfd, 0);

    if (dropInsteadOfCancel) {
        stream.reset();
    } else {
        stream->cancel();
        EXPECT_EQ(stream->next(), std::nullopt);
        // A second cancel must do no harm, and next must keep returning nullopt, so the trap's
        // "after" line never reaches the consumer.
        stream->cancel();
        EXPECT_EQ(stream->next(), std::nullopt);
    }
    EXPECT_TRUE(testing::waitForExit(pidfd));
    close(pidfd);
    // Only the TERM trap writes the marker, so its content proves the tool received SIGTERM rather
    // than being killed outright.
    EXPECT_EQ(testing::readFile(marker), "got TERM\n");
}

TEST(ProcessRunnerTests, CancelSendsTerminateAndNothingMoreReachesTheConsumer) {
    expectCancelSendsTerminate(false);
}

TEST(ProcessRunnerTests, DroppingTheStreamSendsTerminate) { expectCancelSendsTerminate(true); }

TEST(ProcessRunnerTests, EndsWhenTheToolEndsWhileAGrandchildStillHoldsThePipesOpen) {
    // The background sleep inherits the pipes and keeps them open after the tool exits. The stream
    // must still end on the tool's exit status, and "last words" arrives even without a line feed.
    Events events = runScript("sleep 120 &\necho \"grandchild $!\"\nprintf 'last words'\nexit 4");
    ASSERT_EQ(events.size(), 3u);
    const pid_t grandchild = pidAfter(events[0].text, "grandchild ");
    EXPECT_EQ(events[1], Event::stdOut("last words"));
    EXPECT_EQ(events[2], Event::terminated(4));
    // The grandchild still holds the pipes: the runner did not wait for their end of file.
    EXPECT_EQ(kill(grandchild, 0), 0);
    // The runner leaves the grandchild running, so the test kills it itself.
    kill(grandchild, SIGKILL);
}

TEST(ProcessRunnerTests, RunsAreIndependent) {
    TemporaryDirectory folder;
    const std::string tool = testing::writeFakeTool(folder, "tool", "echo \"run $1\"; exit $1");
    ProcessCommandRunner runner;
    auto first = runner.stream(tool, {"1"}, std::nullopt);
    auto second = runner.stream(tool, {"2"}, std::nullopt);
    // The second stream is read to its end before the first is touched. Each run keeps its own
    // output and exit status, so neither waits on nor mixes with the other.
    EXPECT_EQ(testing::readAll(*second), (Events{Event::stdOut("run 2"), Event::terminated(2)}));
    EXPECT_EQ(testing::readAll(*first), (Events{Event::stdOut("run 1"), Event::terminated(1)}));
}

}  // namespace
}  // namespace tolva
