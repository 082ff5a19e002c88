#pragma once
// What the application model asks of the services below it, behind small interfaces: the library
// database, the sync service and the query service (opened together by a ModelLibraryOpener) and
// the installer of the built-in skill. The real implementations are in LibraryServiceBindings;
// tests give fakes. Every operation may block: the model calls them off the GUI thread.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"
#include "AppCore/Records.h"

namespace tolva {

// The library reads of the window. Each throws the database's error (a tolva::Error).
class ModelDatabase {
public:
    virtual ~ModelDatabase() = default;
    // Ordered by display name.
    virtual std::vector<SourceInstallation> listInstallations() = 0;
    // The query's conversations, newest first.
    virtual std::vector<ConversationRecord> listConversations(const ConversationQuery& query) = 0;
    // The stored conversations among the ids, hidden or not.
    virtual std::vector<ConversationRecord> conversationsMatching(const std::set<std::string>& stableIDs) = 0;
    // Every diagnostic, newest first.
    virtual std::vector<DiagnosticRecord> diagnostics() = 0;
    // Absent when no conversation has the id.
    virtual std::optional<ConversationDetail> conversationDetail(const std::string& id) = 0;
};

struct ModelSyncResult {
    // "<display name>: <error description>" per installation whose import failed.
    std::vector<std::string> refreshFailures;
};

class ModelSyncService {
public:
    virtual ~ModelSyncService() = default;
    // Imports every source. Throws only when the installations found cannot be stored.
    virtual ModelSyncResult syncAll(const AppSettingsSnapshot& settings,
                                    const AppRuntimeEnvironment& environment) = 0;
};

// The read-only query engine over the same library. The window's reports call it through here.
class ModelQueryService {
public:
    virtual ~ModelQueryService() = default;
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

class BundledSkillInstaller {
public:
    virtual ~BundledSkillInstaller() = default;
    // Writes the built-in skill and copies it into every skill host whose copy is missing or
    // differs. Throws a tolva::Error on the first failure.
    virtual void ensureInstalled(const AppRuntimeEnvironment& environment) = 0;
};

}  // namespace tolva
