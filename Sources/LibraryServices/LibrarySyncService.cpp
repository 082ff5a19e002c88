/*
 * Runs one whole sync. Every adapter reports its installations, the database records them, and
 * each enabled installation that has an adapter is imported in turn. While one installation
 * imports, the next one's import cursor is read as a separate task. A failed import does not stop
 * the run: its installation is stored as degraded and a line naming it is added to the result.
 */
#include "LibraryServices/LibrarySyncService.h"

#include <exception>

#include "Persistence/TolvaDatabase.h"
#include "Platform/WorkerPool.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Errors that carry no description of their own still need a readable line.
constexpr const char* kGenericErrorDescription = "The operation couldn’t be completed.";

// Rethrows to pick a readable text: an Error's description, or a standard exception's what(). Any
// other exception, or an empty what(), gets the generic line.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        std::string what = e.what();
        return what.empty() ? kGenericErrorDescription : what;
    } catch (...) {
        return kGenericErrorDescription;
    }
}

}  // namespace

LibrarySyncService::LibrarySyncService(std::shared_ptr<TolvaDatabase> database,
                                       SourceAdapterRegistry adapterRegistry)
    : database_(std::move(database)), adapterRegistry_(std::move(adapterRegistry)) {}

const ConversationSourceAdapter* LibrarySyncService::adapterFor(SourceKind kind) const {
    for (const auto& adapter : adapterRegistry_.adapters()) {
        // The first adapter of the kind wins. Null entries are skipped, and null comes back when
        // none matches.
        if (adapter && adapter->kind() == kind) return adapter.get();
    }
    return nullptr;
}

LibrarySyncResult LibrarySyncService::syncAll(const AppSettingsSnapshot& settings,
                                              const AppRuntimeEnvironment& environment) {
    // Serialises whole runs: a second call waits until the first returns.
    std::lock_guard lock(runMutex_);
    LibrarySyncResult result;
    for (const auto& adapter : adapterRegistry_.adapters()) {
        if (!adapter) continue;
        auto found = adapter->discoverInstallations(settings, environment);
        result.installations.insert(result.installations.end(), std::make_move_iterator(found.begin()),
                                    std::make_move_iterator(found.end()));
    }
    database_->syncInstallations(result.installations);

    // The pointers into result.installations stay valid because that vector is not changed again.
    std::vector<const SourceInstallation*> imported;
    for (const auto& installation : result.installations) {
        if (installation.isEnabled && adapterFor(installation.kind)) imported.push_back(&installation);
    }
    // Each import reads only its own installation's cursor, which no other import changes: the
    // next one's is read while this one imports.
    TaskGroup reading;
    const auto cursorOf = [this](const SourceInstallation* installation) {
        return [this, installation] { return database_->importCursor(installation->id); };
    };
    std::future<std::optional<ImportCursor>> nextCursor;
    // The first cursor is deferred, so it is read on this thread when it is waited on below.
    if (!imported.empty()) nextCursor = std::async(std::launch::deferred, cursorOf(imported[0]));
    for (std::size_t i = 0; i < imported.size(); ++i) {
        std::future<std::optional<ImportCursor>> cursor = std::move(nextCursor);
        cursor.wait();  // this one's first, then the next one's
        // The next read is handed to the task group only once this cursor is ready, so at most one
        // cursor read is outstanding beside the import.
        if (i + 1 < imported.size()) nextCursor = reading.run(cursorOf(imported[i + 1]));
        std::string failure = importInstallation(*imported[i], cursor, settings, environment);
        if (!failure.empty()) result.refreshFailures.push_back(std::move(failure));
    }
    return result;
}

std::string LibrarySyncService::importInstallation(const SourceInstallation& installation,
                                                   std::future<std::optional<ImportCursor>>& cursor,
                                                   const AppSettingsSnapshot& settings,
                                                   const AppRuntimeEnvironment& environment) {
    const ConversationSourceAdapter* adapter = adapterFor(installation.kind);
    try {
        // cursor.get() runs inside the try, so a failed cursor read is reported as that
        // installation's failure, like any import error.
        SourceImportContext context{settings, environment, cursor.get()};
        database_->streamImportBatch(
            installation, [&](ImportBatchSink& sink) { adapter->streamBatch(installation, context, sink); });
        return {};
    } catch (...) {
        std::string description = describe(std::current_exception());
        SourceInstallation degraded = installation;
        degraded.healthStatus = SourceHealthStatus::degraded;
        degraded.healthMessage = description;
        try {
            database_->syncInstallations({degraded});
        } catch (...) {
            // The failure line below still reports the import; the row keeps its discovered state.
        }
        // The line is the name, a colon and the description, such as "Work: disk full".
        return installation.displayName + ": " + description;
    }
}

}  // namespace tolva
