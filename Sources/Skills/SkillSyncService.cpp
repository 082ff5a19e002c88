#include "Skills/SkillSyncService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Skills/Internal/SkillFileOperations.h"
#include "Skills/Internal/SkillIdentity.h"
#include "Skills/SkillScanService.h"

namespace tolva::SkillSyncService {
namespace {

namespace fs = std::filesystem;

fs::path sourceFolder(const SkillRecord& record) { return paths::deletingLastComponent(record.sourcePath); }

fs::path installRoot(SkillHostKind host, const AppRuntimeEnvironment& environment) {
    const std::vector<fs::path> folders = globalSkillsDirectories(host, environment);
    if (folders.empty()) throw SkillSyncError::noTargetDirectory(host);
    return paths::removingTrailingSlashes(folders.front().string());
}

// The destination inside the install root; its parent must be the root itself, whatever the name.
// A hidden name is refused too: hidden entries of a skills folder are never replaced.
fs::path destinationIn(const fs::path& root, const SkillRecord& record) {
    const std::string name = record.preferredInstallDirectoryName();
    const std::string destination = paths::join(root.string(), name);
    if (!isUsableFolderName(name) || name.front() == '.' ||
        paths::deletingLastComponent(destination) != root.string())
        throw SkillSyncError::unusableSkillName(record.sourcePath);
    return destination;
}

// Hosts whose skills folders are links to one place can make the source its own destination; the
// copy would then remove what it is about to copy. `rootLocation` is where the install root is.
void requireSeparate(const fs::path& source, const fs::path& rootLocation, const fs::path& destination) {
    const fs::path from = skillfiles::resolved(source);
    for (const fs::path& to : {skillfiles::resolved(destination), rootLocation / destination.filename()}) {
        if (skillfiles::isSameOrInside(to, from) || skillfiles::isSameOrInside(from, to))
            throw SkillSyncError::sourceOverlapsDestination(source.string(), destination.string());
    }
}

// Entries of the held install root that a scan recognises as the same skill under another folder
// name. The scan reads through the descriptor, so it sees the folder the install changes.
std::vector<std::string> olderCopies(const SkillRecord& record, SkillHostKind host,
                                     const skillfiles::HeldFolder& root, const std::string& destinationName) {
    const std::string identifier = record.canonicalIdentifier();
    std::vector<std::string> copies;
    for (const SkillRecord& found :
         SkillScanService::scanSkillsDirectory(root.handle(), host, SkillScope::global)) {
        if (found.canonicalIdentifier() == identifier && found.directoryName != destinationName)
            copies.push_back(found.directoryName);
    }
    return copies;
}

// A hidden name that scans and installs pass over, unique to this call (the clock tells it from a
// leftover of an earlier process with the same id).
std::string stagingName() {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".tolva-install-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(ticks);
}

bool holdsEntry(const skillfiles::HeldFolder& folder, const std::string& name) {
    struct stat info;
    return ::fstatat(folder.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

void discard(const skillfiles::HeldFolder& root, const std::string& staging,
             const skillfiles::RemovalGuard& guard) noexcept {
    try {
        skillfiles::removeEntry(root, staging, guard);
    } catch (...) {
        // The copy's own failure is the one to report; a hidden leftover harms no scan.
    }
}

[[noreturn]] void throwMoveError(const fs::path& destination, int error) {
    throw Error("Could not move the copy to \"" + destination.string() +
                "\": " + std::generic_category().message(error) + ".");
}

// Puts the staged copy where the skill belongs, both names taken in the held root. What stood there
// is swapped out in one step where the file system can (so the host never sees the skill missing)
// and then removed under the staging name; elsewhere it is removed first.
void moveIntoPlace(const skillfiles::HeldFolder& root, const std::string& staging, const std::string& name,
                   const skillfiles::RemovalGuard& guard) {
    const int fd = root.descriptor();
    if (holdsEntry(root, name)) {
        guard.checkEntry(root, name);
        if (::renameat2(fd, staging.c_str(), fd, name.c_str(), RENAME_EXCHANGE) == 0) {
            skillfiles::removeEntry(root, staging, guard);
            return;
        }
        if (errno != EINVAL && errno != ENOSYS) throwMoveError(root.path() / name, errno);
        skillfiles::removeEntry(root, name, guard);
    }
    // Never over an entry that appeared meanwhile: that one is not what was checked. (A file system
    // without the flag replaces at most the entry itself, a link never being followed by a rename.)
    if (::renameat2(fd, staging.c_str(), fd, name.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL || ::renameat(fd, staging.c_str(), fd, name.c_str()) != 0)
        throwMoveError(root.path() / name, errno);
}

void requireInsidePlugins(const SkillRecord& record, const fs::path& folder, const fs::path& home) {
    const std::optional<fs::path> plugins = pluginsDirectory(record.hostKind, home);
    const fs::path resolvedFolder = skillfiles::resolved(folder);
    const fs::path pluginsFolder = plugins ? skillfiles::resolved(*plugins) : fs::path();
    const bool strictlyInside = plugins && resolvedFolder != pluginsFolder &&
                                skillfiles::isSameOrInside(resolvedFolder, pluginsFolder);
    if (!strictlyInside) throw SkillSyncError::outsidePluginsFolder(folder.string(), record.hostKind);
}

}  // namespace

// Every step after the install root is opened goes through its descriptor, without following a
// link inside it: the checks and the changes are made on the same folder, whatever is planted on
// the way to it meanwhile.
void installSkill(const SkillRecord& record, SkillHostKind host, const AppRuntimeEnvironment& environment) {
    const fs::path source = sourceFolder(record);
    const fs::path root = installRoot(host, environment);
    const fs::path destination = destinationIn(root, record);
    const std::string name = destination.filename().string();
    requireSeparate(source, skillfiles::resolved(root), destination);

    skillfiles::RemovalGuard guard(environment);
    guard.protect(source);
    skillfiles::createFolders(root);
    const skillfiles::HeldFolder held(root);
    requireSeparate(source, held.location(), destination);
    const std::vector<std::string> stale = olderCopies(record, host, held, name);
    for (const std::string& copy : stale) guard.checkEntry(held, copy);
    if (holdsEntry(held, name)) guard.checkEntry(held, name);

    const std::string staging = stagingName();
    try {
        skillfiles::copyFolder(source, held, staging);
        for (const std::string& copy : stale) skillfiles::removeEntry(held, copy, guard);
        moveIntoPlace(held, staging, name, guard);
    } catch (...) {
        discard(held, staging, guard);
        throw;
    }
}

void removeSkill(const SkillRecord& record, const AppRuntimeEnvironment& environment) {
    const fs::path folder = sourceFolder(record);
    if (!files::linkStatus(folder).exists) throw SkillSyncError::skillNotFound(record.sourcePath);
    // Another tool's file names a plugin's folder; it may name the home folder or a repository.
    if (record.scope == SkillScope::pluginInstalled)
        requireInsidePlugins(record, folder, environment.homeDirectory);
    skillfiles::removeItem(folder, skillfiles::RemovalGuard(environment));
}

std::vector<SkillHostKind> syncSkillToAllHosts(const SkillRecord& record,
                                               const AppRuntimeEnvironment& environment,
                                               const std::set<SkillHostKind>& excluding) {
    std::vector<SkillHostKind> done;
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        if (host == record.hostKind || excluding.contains(host)) continue;
        installSkill(record, host, environment);
        done.push_back(host);
    }
    return done;
}

std::optional<std::string> removeSkills(const std::vector<SkillRecord>& records,
                                        const AppRuntimeEnvironment& environment) {
    std::vector<std::string> failures;
    for (const SkillRecord& record : records) {
        try {
            removeSkill(record, environment);
        } catch (const std::exception& error) {
            failures.push_back(record.name + " (" + std::string(displayName(record.hostKind)) +
                               "): " + error.what());
        }
    }
    if (failures.empty()) return std::nullopt;
    std::string text = "Failed to remove " + std::to_string(failures.size()) + " skill(s): ";
    for (std::size_t i = 0; i < failures.size(); ++i) text += (i > 0 ? "; " : "") + failures[i];
    return text;
}

}  // namespace tolva::SkillSyncService
