#pragma once
// What the application model asks of the services below it, behind small interfaces: the library
// database, the sync service and the query service (opened together by a ModelLibraryOpener), the
// folder watcher with the watch-folder resolver, the writer connectors, the deep quality analysis
// and the installer of the built-in skill. The real implementations are the binding files
// (LibraryServiceBindings, FolderWatchBinding, WriterConnectorBinding, AnalysisBinding,
// SkillBinding); tests give fakes, and a real library in a temporary folder for the database.
// Every operation may block: the model calls them off the GUI thread, except where a comment says
// otherwise.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <type_traits>
#include <vector>

#include "Analysis/ConversationAnalysis.h"
#include "AppCore/AnalyticsFact.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"
#include "AppCore/Records.h"
#include "AppCore/RetroSummary.h"
#include "AppCore/SkillHostKind.h"
#include "AppCore/SourceAdapter.h"
#include "Persistence/LibraryReader.h"

namespace tolva {

// The library as the window sees it: its reads, its version and the one write of the window. Each
// throws the database's error (a tolva::Error).
class ModelDatabase {
public:
    virtual ~ModelDatabase() = default;
    // Differs from the previous answer exactly when something the library's reads give was
    // committed since, other than the dates a sync stamps on what it found as it was (an
    // installation's last sync): only equality means anything. Cheap.
    virtual std::int64_t contentVersion() = 0;
    // Inserts the link, replacing one with the same id.
    virtual void saveConversationLink(const ConversationLink& link) = 0;

    // Calls `reads` with the library's reader (LibraryReader.h declares the reads and what each
    // returns) and returns what it returns. Every read `reads` makes sees one committed snapshot;
    // the reader is valid only during the call. Throws what `reads` or a read throws.
    template <class Reads>
    auto read(Reads&& reads) -> std::invoke_result_t<Reads&, LibraryReader&>;

protected:
    // Calls `reads` with the reader, in one read transaction.
    virtual void readInSnapshot(const std::function<void(LibraryReader&)>& reads) = 0;
};

template <class Reads>
auto ModelDatabase::read(Reads&& reads) -> std::invoke_result_t<Reads&, LibraryReader&> {
    return readThrough([this](const std::function<void(LibraryReader&)>& f) { readInSnapshot(f); }, reads);
}

struct ModelSyncResult {
    // "<display name>: <error description>" per installation whose import failed.
    std::vector<std::string> refreshFailures;
};

class ModelSyncService {
public:
    virtual ~ModelSyncService() = default;
    // Imports every source. The installations of `rerootedKinds` (sources whose root override
    // changed since their last sync) that this sync does not find are removed from the library,
    // with what was imported from them. Throws only when the installations cannot be stored.
    virtual ModelSyncResult syncAll(const AppSettingsSnapshot& settings,
                                    const AppRuntimeEnvironment& environment,
                                    const std::set<SourceKind>& rerootedKinds) = 0;
};

// The read-only query engine over the same library: the window's report comes from here.
class ModelQueryService {
public:
    virtual ~ModelQueryService() = default;
    // The retro report of the conversations the query selects (its `updatedAfter` is the time
    // range's lower bound), with the inventory of what is installed under the home folder. Throws
    // on failure; once `stop` is requested it may end early by throwing anything, which the caller
    // takes for the cancellation it asked for.
    virtual RetroSummary retroSummary(const ConversationQuery& query,
                                      const std::filesystem::path& homeDirectory, std::stop_token stop) = 0;
};

// An open library: the three services share one database handle.
struct ModelLibrary {
    std::shared_ptr<ModelDatabase> database;
    std::shared_ptr<ModelSyncService> syncService;
    std::shared_ptr<ModelQueryService> queryService;
};

class ModelLibraryOpener {
public:
    virtual ~ModelLibraryOpener() = default;
    // Opens the library of the environment (creating its folder and file when missing). Throws a
    // tolva::Error whose description the window shows, e.g. the busy-database message.
    virtual ModelLibrary open(const AppRuntimeEnvironment& environment) = 0;
};

// One running folder watcher. Destroying it stops it and waits for a delivery under way; nothing
// is delivered after.
class ModelFolderWatcher {
public:
    virtual ~ModelFolderWatcher() = default;
    // Watches the folders (and their subfolders) from now on; called on the GUI thread.
    virtual void start(const std::vector<std::string>& paths) = 0;
    // Stops watching and drops what was gathered and not delivered; called on the GUI thread.
    virtual void stop() = 0;
};

class ModelFolderWatching {
public:
    virtual ~ModelFolderWatching() = default;
    // A stopped watcher that, once started, calls `changed` on a thread of its own after each
    // quiet `debounceSeconds` that followed changes below its folders. Called on the GUI thread.
    virtual std::unique_ptr<ModelFolderWatcher> makeWatcher(double debounceSeconds,
                                                            std::function<void()> changed) = 0;
    // The folders to watch for one installation: the existing folders its cursor names and its
    // source's fixed places under its root. Checks only what exists; never throws.
    virtual std::set<std::string> watchFolders(const SourceInstallation& installation,
                                               const std::optional<ImportCursor>& cursor,
                                               const AppRuntimeEnvironment& environment) = 0;
};

// The five writer connectors. The connectors' streams are read off the GUI thread.
class ModelConnectorRegistry {
public:
    virtual ~ModelConnectorRegistry() = default;
    // The connector of the kind; it lives as long as the registry. Starts nothing.
    virtual const WritableConversationConnector& connector(ConnectorKind kind) const = 0;
};

// The deep quality analysis over the messages API.
class ModelDeepAnalysis {
public:
    virtual ~ModelDeepAnalysis() = default;
    // The key the analysis uses: the settings key when not empty (unchanged), else the
    // ANTHROPIC_API_KEY environment variable when set and not empty, else one from the coding
    // assistant's credentials file in the home folder; absent when there is none. Reads one small
    // file; may be called on the GUI thread.
    virtual std::optional<std::string> resolveAPIKey(const std::string& settingsKey) = 0;
    // One analysis with a client and service of its own for the key; `progress` receives each
    // value on the calling thread. Throws the client's errors with their user-facing descriptions.
    virtual DeepQualityAnalysis analyzeConversations(const std::string& apiKey,
                                                     const std::vector<AnalysisConversation>& conversations,
                                                     const FactsByConversation& factsByConversation,
                                                     const std::function<void(double)>& progress,
                                                     std::stop_token stop) = 0;
};

class BundledSkillInstaller {
public:
    virtual ~BundledSkillInstaller() = default;
    // The skill hosts whose tool is installed, in host order.
    virtual std::vector<SkillHostKind> presentHosts(const AppRuntimeEnvironment& environment) = 0;
    // Writes the built-in skill and copies it into each of `hosts` whose copy is missing or
    // differs. Throws a tolva::Error on the first failure. Called on the GUI thread.
    virtual void ensureInstalled(const AppRuntimeEnvironment& environment,
                                 const std::vector<SkillHostKind>& hosts) = 0;
};

}  // namespace tolva
