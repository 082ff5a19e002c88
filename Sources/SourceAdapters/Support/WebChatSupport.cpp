/*
 * Locates and reads the on-disk stores of browser-based chats. browserSearchRoots lists the
 * default browser profile bases. candidateRoots resolves those, or an override, to existing
 * folders. discoverOriginDirectories searches them for folders whose names are in the caller's
 * set. artifacts lists the files to import from one such folder, including its LevelDB blob
 * sibling, and fingerprint turns that list into a cursor payload. The remaining helpers fill in
 * the installation, conversation, blob and diagnostic records that these adapters share. The
 * records are all marked beta, and installations read-only.
 */
#include "SourceAdapters/Internal/Support/WebChatSupport.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "SourceAdapters/Support/FileScanner.h"

namespace tolva::WebChatSupport {

namespace fs = std::filesystem;

namespace {

// Passed as the depth limit to FileScanner::recursiveDirectories when a root is searched for
// origin folders.
constexpr int kOriginSearchDepth = 8;
constexpr std::string_view kLevelDBSuffix = ".indexeddb.leveldb";
constexpr std::string_view kBlobSuffix = ".indexeddb.blob";

bool existsAt(const fs::path& path) { return files::status(path).exists; }

// Both the ordering and the equality use the native string rather than path comparison, because
// std::unique only drops neighbours that are equal under the same key the sort used.
void sortUniqueByPath(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    paths.erase(std::unique(paths.begin(), paths.end(),
                            [](const fs::path& a, const fs::path& b) { return a.native() == b.native(); }),
                paths.end());
}

// The last path component, matched exactly against the origin folder names.
std::string name(const fs::path& path) { return paths::lastComponent(path.native()); }

// The immediate entries of a folder, hidden ones included; none when it cannot be listed.
std::vector<fs::path> contentsOfDirectory(const fs::path& folder) {
    std::vector<fs::path> entries;
    // The listing is closed on every exit, including when building an entry throws. Entries come
    // in readdir order, unsorted.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return entries;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view entryName = entry->d_name;
        // Skips "." and ".." so that callers never recurse into the folder itself or its parent.
        if (entryName == "." || entryName == "..") continue;
        entries.emplace_back(paths::join(folder.native(), entryName));
    }
    return entries;
}

// The sibling folder LevelDB keeps large values in: every ".indexeddb.leveldb" of the name becomes
// ".indexeddb.blob", and a name without that ending gets ".blob" appended.
std::string blobDirectoryName(std::string_view originDirectoryName) {
    std::string blobName;
    bool replaced = false;
    // Replaces every occurrence, not only a trailing one. For example, "x.indexeddb.leveldb"
    // becomes "x.indexeddb.blob", while "x" gains ".blob" and becomes "x.blob".
    for (std::size_t i = 0; i < originDirectoryName.size();) {
        if (originDirectoryName.substr(i, kLevelDBSuffix.size()) == kLevelDBSuffix) {
            blobName += kBlobSuffix;
            i += kLevelDBSuffix.size();
            replaced = true;
        } else {
            blobName += originDirectoryName[i++];
        }
    }
    if (!replaced) blobName += ".blob";
    return blobName;
}

// The extension is lowercased before the lookup, so "LOG" matches as well as "log".
bool hasArtifactExtension(const fs::path& path) {
    static constexpr std::array<std::string_view, 4> extensions = {"log", "ldb", "json", "jsonl"};
    const std::string extension = text::lowercased(paths::extension(path.native()));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace

// Returns 18 candidate bases (8 macOS, 7 config-home, 3 sandboxed under home), none checked for
// existence here.
std::vector<fs::path> browserSearchRoots(const AppRuntimeEnvironment& environment) {
    static constexpr std::array<std::string_view, 8> macFolders = {
        "Google/Chrome", "Chromium", "BraveSoftware/Brave-Browser", "Microsoft Edge", "Arc",
        "Arc/User Data", "Vivaldi",  "com.operasoftware.Opera",
    };
    static constexpr std::array<std::string_view, 7> configFolders = {
        "google-chrome",  "google-chrome-beta",
        "chromium",       "BraveSoftware/Brave-Browser",
        "microsoft-edge", "vivaldi",
        "opera",
    };
    static constexpr std::array<std::string_view, 3> sandboxedFolders = {
        "snap/chromium/common/chromium",
        ".var/app/org.chromium.Chromium/config/chromium",
        ".var/app/com.google.Chrome/config/google-chrome",
    };
    std::vector<fs::path> roots;
    const std::string mac = environment.macApplicationSupportDirectory().native();
    for (std::string_view folder : macFolders) roots.push_back(paths::join(mac, folder));
    for (std::string_view folder : configFolders)
        roots.push_back(paths::join(environment.configHomeDirectory.native(), folder));
    for (std::string_view folder : sandboxedFolders)
        roots.push_back(paths::join(environment.homeDirectory.native(), folder));
    return roots;
}

// A present override replaces all the defaults rather than adding to them. Each text is resolved
// against the environment, and only existing folders are kept, sorted and without duplicates.
std::vector<fs::path> candidateRoots(const AppRuntimeEnvironment& environment,
                                     const std::optional<std::string>& overridePath,
                                     const std::vector<fs::path>& defaults) {
    std::vector<fs::path> texts = defaults;
    if (overridePath) texts = {*overridePath};
    std::vector<fs::path> roots;
    for (const fs::path& text : texts) {
        fs::path root = environment.resolving(text.native());
        if (existsAt(root)) roots.push_back(std::move(root));
    }
    sortUniqueByPath(roots);
    return roots;
}

std::vector<fs::path> discoverOriginDirectories(const AppRuntimeEnvironment& environment,
                                                const std::optional<std::string>& overridePath,
                                                const std::vector<fs::path>& defaults,
                                                const std::set<std::string>& originDirectoryNames,
                                                bool includeOverrideRoot) {
    // An origin is recognised by its final name alone, whatever folder it sits in.
    const auto isOrigin = [&](const fs::path& path) { return originDirectoryNames.count(name(path)) > 0; };
    std::vector<fs::path> result;
    for (const fs::path& root : candidateRoots(environment, overridePath, defaults)) {
        // A root that is itself an origin is taken as it is, and its contents are not searched.
        if (isOrigin(root)) {
            result.push_back(root);
            continue;
        }
        std::vector<fs::path> found;
        // Immediate children are checked as well as the recursive scan, which is likely to report
        // some of them again. The final sortUniqueByPath removes those repeats.
        for (fs::path& entry : contentsOfDirectory(root)) {
            if (isOrigin(entry)) found.push_back(std::move(entry));
        }
        for (fs::path& folder : FileScanner::recursiveDirectories(root, kOriginSearchDepth, isOrigin)) {
            found.push_back(std::move(folder));
        }
        // Only an override root, with includeOverrideRoot set, stands in as its own origin when
        // nothing inside it matched; a default root with no origins contributes nothing.
        if (found.empty() && includeOverrideRoot && overridePath) found.push_back(root);
        std::move(found.begin(), found.end(), std::back_inserter(result));
    }
    sortUniqueByPath(result);
    return result;
}

// A folder not named as LevelDB is scanned recursively for the artifact extensions. A LevelDB
// folder contributes only its own top-level artifact files, plus every file of its sibling blob
// folder, whatever their extension. In both cases the scanner is asked to fail on folders it
// cannot list.
std::vector<fs::path> artifacts(const fs::path& originDirectory) {
    const std::string folderName = name(originDirectory);
    constexpr auto fail = FileScanner::UnlistableFolders::fail;
    if (!folderName.ends_with(kLevelDBSuffix)) {
        return FileScanner::recursiveFiles(originDirectory, hasArtifactExtension, fail);
    }
    // Checked first because contentsOfDirectory returns an empty list when it cannot read a
    // folder, which would otherwise pass for an empty store.
    FileScanner::requireListableFolder(originDirectory);
    std::vector<fs::path> files;
    for (fs::path& entry : contentsOfDirectory(originDirectory)) {
        if (hasArtifactExtension(entry)) files.push_back(std::move(entry));
    }
    const fs::path blobFolder =
        paths::join(paths::deletingLastComponent(originDirectory.native()), blobDirectoryName(folderName));
    // The blob folder is optional; it is scanned unless its status reports it gone.
    if (!files::status(blobFolder).isGone()) {
        for (fs::path& file : FileScanner::recursiveFiles(
                 blobFolder, [](const fs::path&) { return true; }, fail)) {
            files.push_back(std::move(file));
        }
    }
    sortUniqueByPath(files);
    return files;
}

// Sizes are included, so a file rewritten with the same time but a new length still changes the
// result. When writing the JSON fails, "{}" comes back.
std::string fingerprint(const std::vector<fs::path>& files) {
    const auto map = FileFingerprint::fileFingerprintMap(files, /*includeFileSize=*/true);
    return AdapterSupport::jsonString(Json(map)).value_or("{}");
}

// The ID is the prefix, ":" and the root path. For example, prefix "chat" and root "/a" give
// "chat:/a", so the same root under two prefixes stays distinct. Health always starts as degraded,
// with the caller's message.
SourceInstallation cacheInstallation(SourceKind kind, std::string_view idPrefix, const fs::path& root,
                                     std::string_view healthMessage) {
    SourceInstallation installation;
    installation.id = std::string(idPrefix) + ":" + root.native();
    installation.kind = kind;
    installation.displayName = std::string(displayName(kind));
    installation.rootPath = root.native();
    installation.accessMode = SourceAccessMode::readOnly;
    installation.isBeta = true;
    installation.isEnabled = true;
    installation.healthStatus = SourceHealthStatus::degraded;
    installation.healthMessage = std::string(healthMessage);
    return installation;
}

// The stable ID is derived from the kind and the source's own ID, so re-importing the same chat
// yields the same record. These conversations are never writable and are not hidden.
ConversationRecord cacheConversation(SourceKind kind, const std::string& sourceID,
                                     const std::string& installationID) {
    ConversationRecord conversation;
    conversation.stableID = AdapterSupport::stableConversationID(kind, sourceID);
    conversation.installationID = installationID;
    conversation.sourceKind = kind;
    conversation.sourceConversationID = sourceID;
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = false;
    return conversation;
}

// The blob ID is the installation ID followed by the suffix, so each suffix may be used only once
// per installation. The blob's path is the installation root.
RawSourceBlob installationBlob(const SourceInstallation& installation, std::string_view idSuffix,
                               std::string_view blobType, std::string content, Date createdAt) {
    return {installation.id + std::string(idSuffix),
            installation.id,
            std::nullopt,
            std::string(blobType),
            installation.rootPath,
            std::move(content),
            createdAt};
}

// An import that recovered something gives an info record carrying infoMessage. Otherwise it gives
// a warning whose text is emptyLead, the root path and ".". The "-beta-" and "-empty-" parts keep
// the two IDs for one installation apart.
DiagnosticRecord importDiagnostic(const SourceInstallation& installation, bool recoveredAny,
                                  std::string_view source, std::string_view infoMessage,
                                  std::string_view emptyLead) {
    if (recoveredAny) {
        return {std::string(source) + "-beta-" + installation.id, installation.id, DiagnosticSeverity::info,
                std::string(infoMessage), currentDate()};
    }
    return {std::string(source) + "-empty-" + installation.id, installation.id, DiagnosticSeverity::warning,
            std::string(emptyLead) + installation.rootPath + ".", currentDate()};
}

}  // namespace tolva::WebChatSupport
