#pragma once
// Helpers shared by the adapters that reread their whole store at every import, and by the web-chat
// adapters that find the IndexedDB LevelDB folders ("https_<host>_0.indexeddb.leveldb") of their
// web origins in browser and desktop-application data folders. They only list folders and read file
// attributes: no file is opened, nothing is written, nothing but `artifacts` throws, nothing is
// cached (a folder made later is found by the next call). Every list returned is free of repeats
// and sorted by path text in byte order.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/Records.h"

namespace tolva::WebChatSupport {

// The browser data folders both web-chat adapters search after their own defaults, in this order:
// on a Mac-shaped home Chrome, Chromium, Brave, Edge, Arc, Arc's user data, Vivaldi and Opera; then
// the Linux ones in the configuration folder (Chrome, Chrome beta, Chromium, Brave, Edge, Vivaldi,
// Opera) and Chromium's snap and Chromium's and Chrome's Flatpak profile folders. Pure.
std::vector<std::filesystem::path> browserSearchRoots(const AppRuntimeEnvironment& environment);

// The override alone when there is one (as stored, not trimmed), else the defaults; each resolved
// against the environment's home ("~/…") and kept when anything exists there (links followed). An
// override naming nothing gives no root: the defaults are not tried in its place.
std::vector<std::filesystem::path> candidateRoots(const AppRuntimeEnvironment& environment,
                                                  const std::optional<std::string>& overridePath,
                                                  const std::vector<std::filesystem::path>& defaults);

// The origin folders below the candidate roots: a root whose own name is an origin name is taken
// alone and not searched; otherwise its immediate entries with such a name (hidden ones included,
// of any type) and every folder with such a name up to 8 levels below it (hidden entries and links
// not followed; matches are searched further). With `includeOverrideRoot`, an override root in
// which nothing was found is itself an origin folder. Names compare exactly (case matters). Cost:
// one walk of each root, 8 levels deep.
std::vector<std::filesystem::path> discoverOriginDirectories(
    const AppRuntimeEnvironment& environment, const std::optional<std::string>& overridePath,
    const std::vector<std::filesystem::path>& defaults, const std::set<std::string>& originDirectoryNames,
    bool includeOverrideRoot);

// The files worth reading in one origin folder. For a "….indexeddb.leveldb" folder: its immediate
// entries whose extension, lower-cased, is "log", "ldb", "json" or "jsonl" (of any type; LevelDB's
// CURRENT, LOCK, LOG and MANIFEST drop out), and every regular file at any depth in the sibling
// "….indexeddb.blob" folder. For any other folder: every regular file at any depth with one of
// those extensions. Hidden entries below the folder are skipped and links are not followed. The one
// operation here that throws: a folder of the store that exists but cannot be listed (the origin
// folder, one below it, the blob folder) is tolva::Error naming it, since the files it hides could
// hold any conversation; a missing origin folder gives none.
std::vector<std::filesystem::path> artifacts(const std::filesystem::path& originDirectory);

// The cursor payload for these files: the sorted-key JSON of their fingerprint map with sizes
// ("<seconds>:<bytes>" per path), or "{}" when it cannot be written. One status call per file.
std::string fingerprint(const std::vector<std::filesystem::path>& files);

// The installation of a cache folder: id "<idPrefix>:<path>", read-only, beta, enabled, and degraded
// with `healthMessage`, as every installation of the web-chat and desktop-cache sources is.
SourceInstallation cacheInstallation(SourceKind kind, std::string_view idPrefix,
                                     const std::filesystem::path& root, std::string_view healthMessage);

// A conversation recovered from such a cache: "<kind>:<sourceID>" of the installation, read-only,
// beta and not hidden; the caller fills in the rest.
ConversationRecord cacheConversation(SourceKind kind, const std::string& sourceID,
                                     const std::string& installationID);

// A blob of the installation as a whole (no conversation), taken from its root folder.
RawSourceBlob installationBlob(const SourceInstallation& installation, std::string_view idSuffix,
                               std::string_view blobType, std::string content, Date createdAt);

// The one diagnostic of an import, made now: "<source>-beta-<installation id>" with `infoMessage`
// when conversations were recovered, else the warning "<source>-empty-<installation id>" reading
// `emptyLead`, the root path and ".".
DiagnosticRecord importDiagnostic(const SourceInstallation& installation, bool recoveredAny,
                                  std::string_view source, std::string_view infoMessage,
                                  std::string_view emptyLead);

}  // namespace tolva::WebChatSupport
