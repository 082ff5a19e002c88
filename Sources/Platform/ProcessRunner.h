#pragma once
// Runs one command-line tool as a child process and streams what it writes on standard output and
// standard error as lines, closed by its termination status. The runner moves bytes and cuts them
// into lines; it knows nothing of what the tool is. It has no time-out, changes no environment
// variable and never writes to the tool's standard input.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Channel.h"
#include "Platform/Error.h"

namespace tolva {

// One event of a run. The cases are named stdOut/stdErr because stdout and stderr are macros of
// the C library.
struct ProcessOutputEvent {
    enum class Case { stdOut, stdErr, terminated };
    Case kind = Case::terminated;
    std::string text;         // stdOut, stdErr: one line, newline characters trimmed, never empty
    std::int32_t status = 0;  // terminated: the exit code, or the number of the signal that ended it

    static ProcessOutputEvent stdOut(std::string line) { return {Case::stdOut, std::move(line), 0}; }
    static ProcessOutputEvent stdErr(std::string line) { return {Case::stdErr, std::move(line), 0}; }
    static ProcessOutputEvent terminated(std::int32_t status) { return {Case::terminated, {}, status}; }

    bool operator==(const ProcessOutputEvent&) const = default;
};

// The tool could not be started at all: the working folder is missing, a bare name is in no
// absolute folder of PATH, an argument holds a NUL, no process could be made. A path that names no
// file is not one: /usr/bin/env starts and reports it on standard error.
class ProcessLaunchError : public Error {
public:
    using Error::Error;
};

// Cuts one pipe's bytes into lines at each 0x0A. A line is decoded as UTF-8 (each invalid sequence
// becomes U+FFFD) and loses the newline characters at both ends (U+000A–U+000D, U+0085, U+2028,
// U+2029; spaces and tabs stay); a line left empty is dropped. Bytes after the last 0x0A wait for
// the next chunk, so a character split across two reads is decoded whole. Costs time in proportion
// to the bytes appended, however long a line grows.
class OutputLineSplitter {
public:
    // The complete lines that the chunk finishes, in order.
    std::vector<std::string> append(std::string_view chunk);
    // What is left after the last 0x0A as one last line (absent when it decodes to nothing); the
    // splitter is then empty.
    std::optional<std::string> finish();

    // One line's bytes as the splitter hands them out; absent when nothing is left.
    static std::optional<std::string> decodedLine(std::string_view bytes);

private:
    std::string buffer_;
};

// The consumer end of one run: events in order, `terminated` last, then the end. Dropping it, or
// calling cancel(), stops the run: from then on nothing more reaches the consumer, and a tool still
// running receives SIGTERM (and nothing later: no forced kill, no time-out).
class ProcessOutputStream {
public:
    using Events = Channel<ProcessOutputEvent>;

    // `events` is filled by the producer; `onCancel` runs once, on the first cancel() or at
    // destruction, whichever comes first (after the producer finished, too).
    explicit ProcessOutputStream(std::shared_ptr<Events> events, std::function<void()> onCancel = {});
    ~ProcessOutputStream();
    ProcessOutputStream(const ProcessOutputStream&) = delete;
    ProcessOutputStream& operator=(const ProcessOutputStream&) = delete;

    // Blocks for the next event. Absent once the run has ended (after `terminated`) or the stream
    // was cancelled; throws ProcessLaunchError, before any event, when the tool could not start.
    std::optional<ProcessOutputEvent> next();

    // Stops the run, from any thread; wakes a next() that is waiting. Calling it again does nothing.
    void cancel();

private:
    std::shared_ptr<Events> events_;
    std::function<void()> onCancel_;
    std::atomic<bool> cancelled_{false};
};

// What the connectors hold a runner by; tests put a runner that replays scripted events in its place.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // Starts `executable` (a bare command name looked up on the search path, or a path) with the
    // arguments, each handed over as one argument, in `currentDirectory` when given (else the
    // caller's working folder). The tool is started before this returns.
    virtual std::unique_ptr<ProcessOutputStream> stream(
        const std::string& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& currentDirectory) const = 0;
};

// The runner over POSIX processes: the program started is always /usr/bin/env with "--", the
// executable's absolute path and the arguments, so no shell ever reads them and an executable that
// starts with "-" is not taken for an option. The path is found before the working folder changes
// (absoluteExecutablePath over this process's PATH and working folder), so the tool is never a file
// of the folder it runs in unless named so. The child inherits the environment and standard input unchanged,
// starts with an empty signal mask and default signal dispositions, and writes into two
// close-on-exec pipes that one thread of the run reads until the child has ended. Bytes still in
// a pipe when the child has been reaped are drained without waiting for the end of file, which a
// grandchild holding the pipe open would put off. Holds no state: every call is independent.
class ProcessCommandRunner final : public ProcessRunning {
public:
    std::unique_ptr<ProcessOutputStream> stream(
        const std::string& executable, const std::vector<std::string>& arguments,
        const std::optional<std::string>& currentDirectory) const override;
};

}  // namespace tolva
