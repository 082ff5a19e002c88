#pragma once
// Fake command-line tools for the process runner and the connectors: small shell scripts a test
// writes into its temporary folder and runs in place of a real tool, and what reads a run's
// events to its end. Header-only.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ProcessRunner.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {

// Readable failure messages.
inline void PrintTo(const ProcessOutputEvent& event, std::ostream* out) {
    const char* names[] = {"stdOut", "stdErr", "terminated"};
    *out << names[static_cast<int>(event.kind)] << "(";
    if (event.kind == ProcessOutputEvent::Case::terminated) {
        *out << event.status;
    } else {
        *out << ::testing::PrintToString(event.text);
    }
    *out << ")";
}

}  // namespace tolva

namespace tolva::testing {

// Writes an executable /bin/sh script with `body` at `relativePath`; returns its full path. The
// "-" after the interpreter ends its options, so a script path that starts with "-" runs too.
inline std::string writeFakeTool(const TemporaryDirectory& folder, std::string_view relativePath,
                                 std::string_view body) {
    auto path = folder.write(relativePath, "#!/bin/sh -\n" + std::string(body) + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
}

// A script line that records the tool's working folder and each of its arguments, every one
// followed by a NUL byte, into `file`, so that arguments holding line breaks survive.
inline std::string recordInvocation(const std::filesystem::path& file) {
    return "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
           file.string() + "'";
}

// What recordInvocation wrote: the working folder first, then the arguments.
inline std::vector<std::string> readInvocation(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> items;
    for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
    return items;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::vector<ProcessOutputEvent> readAll(ProcessOutputStream& stream) {
    std::vector<ProcessOutputEvent> events;
    while (auto event = stream.next()) events.push_back(std::move(*event));
    return events;
}

// A process descriptor of `pid`, which need not be our child; -1 when none can be had.
inline int openProcessDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits until the process `pid` (not necessarily our child) has ended, at most `timeoutMs`; false
// when it is still running then. `pidfd` must have been opened while the process surely ran.
inline bool waitForExit(int pidfd, int timeoutMs = 60000) {
    pollfd fd = {pidfd, POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs) == 1;
}

}  // namespace tolva::testing
