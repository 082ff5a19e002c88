/*
 * Handles path text as plain strings: joining, splitting off the last component or extension,
 * tilde expansion and standardisation. Only tilde expansion and standardize touch the system,
 * through HOME, the password database and stat. withoutTrailingSlashes underlies join and the
 * component functions. homeOf and passwordDatabaseHome serve expandTilde and processHomeDirectory,
 * and standardComponents feeds standardize.
 */
#include "Platform/PathText.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tolva::paths {
namespace {

// Text of only slashes gives a lone "/" ("///" gives "/"), "" stays "", and otherwise every
// trailing slash goes ("a//" gives "a").
std::string_view withoutTrailingSlashes(std::string_view path) {
    const std::size_t last = path.find_last_not_of('/');
    if (last == std::string_view::npos) return path.empty() ? path : path.substr(0, 1);
    return path.substr(0, last + 1);
}

std::optional<std::string> homeFromPasswordEntry(const passwd* entry) {
    // A lookup that found no user leaves a null entry; that, a missing home folder and an empty
    // one all count as unknown.
    if (!entry || !entry->pw_dir || !*entry->pw_dir) return std::nullopt;
    return std::string(entry->pw_dir);
}

// The password database's home folder for a user name, or for the process's user when the
// name is empty.
std::optional<std::string> passwordDatabaseHome(const std::string& userName) {
    // sysconf gives -1 when it has no size to suggest, and 16384 bytes are used then.
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize > 0 ? bufferSize : 16384));
    passwd entry{};
    passwd* found = nullptr;
    const int error = userName.empty()
                          ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                          : ::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0) return std::nullopt;
    return homeFromPasswordEntry(found);
}

std::optional<std::string> homeOf(const std::string& userName) {
    // The process's own user ("~" or "~/...") goes through processHomeDirectory, so $HOME comes
    // before the database.
    if (!userName.empty()) return passwordDatabaseHome(userName);
    const std::string home = processHomeDirectory();
    if (home.empty()) return std::nullopt;
    return home;
}

bool entryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The components of an absolute path with ".." applied; a ".." at the root stays at the root.
// A relative path keeps its ".." since there is nothing known to resolve it against.
std::vector<std::string_view> standardComponents(std::string_view path, bool absolute) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // Using <= also visits the text after the last "/", even when it is empty. "/a/../b" yields
    // "", "a", "..", "b" and ends as ["b"], while relative "../a" stays ["..", "a"].
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." && absolute) {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    return components;
}

}  // namespace

std::string join(std::string_view base, std::string_view component) {
    // join("a/", "//b") gives "a/b", and join("/", "x") gives "/x" because the root keeps its
    // single slash.
    const std::size_t firstNonSlash = component.find_first_not_of('/');
    if (firstNonSlash == std::string_view::npos) return std::string(base);
    component.remove_prefix(firstNonSlash);
    if (base.empty()) return std::string(component);
    std::string result(withoutTrailingSlashes(base));
    if (result != "/") result += '/';
    result += component;
    return result;
}

std::string removingTrailingSlashes(std::string_view path) {
    return std::string(withoutTrailingSlashes(path));
}

std::string lastComponent(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return "/";
    const std::size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::string deletingLastComponent(std::string_view path) {
    const std::string_view trimmed = withoutTrailingSlashes(path);
    if (trimmed == "/") return "/";
    // "/x" and "//x" give "/" through slash == 0 and the trim, and "a//b" gives "a".
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) return "";
    return std::string(withoutTrailingSlashes(trimmed.substr(0, slash == 0 ? 1 : slash)));
}

std::string extension(std::string_view path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension (".profile", "..").
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot + 1);
}

std::string expandTilde(std::string_view path) {
    if (path.empty() || path.front() != '~') return std::string(path);
    // find gives npos when there is no "/", and min turns that into the end of the text: "~bob/x"
    // names "bob", and "~" names the empty user.
    const std::size_t nameEnd = std::min(path.find('/'), path.size());
    const std::optional<std::string> home = homeOf(std::string(path.substr(1, nameEnd - 1)));
    if (!home) return std::string(path);
    std::string expanded = *home;
    expanded += path.substr(nameEnd);
    return removingTrailingSlashes(expanded);
}

std::string standardize(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::string result = absolute ? "/" : "";
    for (const std::string_view component : standardComponents(path, absolute)) {
        // A separator goes in only past the root or after a first relative component, so "/a/./b/"
        // becomes "/a/b".
        if (result.size() > 1 || (!absolute && !result.empty())) result += '/';
        result += component;
    }
    constexpr std::string_view kPrivate = "/private/";
    if (result.starts_with(kPrivate)) {
        // Keeps the slash of the remainder: "/private/var/x" gives "/var/x", which is used only
        // when stat finds it.
        std::string rest = result.substr(kPrivate.size() - 1);
        if (entryExists(rest)) return rest;
    }
    return result;
}

std::string processHomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    return passwordDatabaseHome("").value_or("");
}

}  // namespace tolva::paths
