/*
 * Resolves a command name to an absolute path the way a shell looks it up. A name with a slash is
 * placed against the working folder without any checks. A bare name is looked up in each absolute
 * folder of a colon-separated search path, and the first executable regular file found wins.
 */
#include "Platform/Internal/ExecutableSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/PathText.h"

namespace tolva {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status;
    // stat follows symlinks, so a link to an executable file counts as one.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> absoluteExecutablePath(std::string_view executable, std::string_view searchPath,
                                                  std::string_view workingFolder) {
    if (executable.empty()) return std::nullopt;
    // "./tool" becomes the working folder joined with "./tool". It is not checked for existence.
    if (executable.find('/') != std::string_view::npos) {
        if (executable.front() == '/') return std::string(executable);
        return paths::join(workingFolder, executable);
    }
    // "<=" lets an empty last entry after a trailing ':' be visited. Empty and relative entries
    // are skipped, not resolved. For example, "/bin::usr/bin" checks only "/bin".
    for (std::size_t start = 0; start <= searchPath.size();) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        const std::string_view folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (!folder.starts_with('/')) continue;
        std::string candidate = paths::join(folder, executable);
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string processSearchPath() {
    if (const char* path = std::getenv("PATH")) return path;
    // The size query returns the needed length with its NUL, or 0 when there is no value.
    std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
    if (fallback.empty()) return "/bin:/usr/bin";
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();  // confstr counts the terminating NUL
    return fallback;
}

}  // namespace tolva
