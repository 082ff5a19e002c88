#include "LibrarySync/LibrarySyncService.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "LibrarySync/ImportPipeline.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Error.h"

namespace tolva {
// The order in which the sync writes: turn 0 stores the discovered installations, then each
// installation's import has a turn of its own, one after the other. An import may read its source
// before its turn; what it hands to its sink waits for the turn. Turns given up (the installations
// could not be stored) are never reached: whoever waits for one is told so.
class ImportTurns {
public:
    // Blocks until turn `i` may write (every turn before it has finished); false when the turns
    // were given up.
    bool awaitTurn(std::size_t i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return current_ == i || givenUp_; });
        return !givenUp_;
    }
    // Blocks until turn `i` is the one writing, or done.
    void awaitReached(std::size_t i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return current_ >= i; });
    }
    // Turn `i` has finished: after it, the next one begins.
    void finish(std::size_t i) {
        if (!awaitTurn(i)) return;
        std::lock_guard lock(mutex_);
        current_ = i + 1;
        changed_.notify_all();
    }
    // No turn that waits is reached any more.
    void giveUp() {
        std::lock_guard lock(mutex_);
        givenUp_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t current_ = 0;
    bool givenUp_ = false;
};

namespace {

// Hands an import over to the library once it is that installation's turn.
class InTurnSink final : public ImportBatchSink {
public:
    InTurnSink(ImportBatchSink& sink, ImportTurns& turns, std::size_t turn)
        : sink_(sink), turns_(turns), turn_(turn) {}

    void conversation(ImportedConversation conversation) override {
        awaitTurn();
        sink_.conversation(std::move(conversation));
    }
    void finish(ImportBatchEnd end) override {
        awaitTurn();
        sink_.finish(std::move(end));
    }
    void wholeBatch(SourceImportBatch batch) override {
        awaitTurn();
        sink_.wholeBatch(std::move(batch));
    }
    void conversationInPieces(const std::string& conversationID, const PieceReader& read) override {
        awaitTurn();
        sink_.conversationInPieces(conversationID, read);
    }

private:
    void awaitTurn() {
        if (!inTurn_ && !turns_.awaitTurn(turn_))
            throw Error("The sync stopped before this import could be stored.");
        inTurn_ = true;
    }

    ImportBatchSink& sink_;
    ImportTurns& turns_;
    const std::size_t turn_;
    bool inTurn_ = false;
};

}  // namespace

LibrarySyncService::LibrarySyncService(std::shared_ptr<TolvaDatabase> database,
                                       SourceAdapterRegistry adapterRegistry)
    : database_(std::move(database)), adapterRegistry_(std::move(adapterRegistry)) {}

const ConversationSourceAdapter* LibrarySyncService::adapterFor(SourceKind kind) const {
    for (const auto& adapter : adapterRegistry_.adapters()) {
        if (adapter && adapter->kind() == kind) return adapter.get();
    }
    return nullptr;
}

LibrarySyncResult LibrarySyncService::syncAll(const AppSettingsSnapshot& settings,
                                              const AppRuntimeEnvironment& environment,
                                              const std::set<SourceKind>& rerootedKinds) {
    std::lock_guard lock(runMutex_);
    LibrarySyncResult result = syncOnce(settings, environment, rerootedKinds);
    // A first import built aside that another process's library overtook runs again into that one.
    if (!database_->placeFirstImport()) result = syncOnce(settings, environment, rerootedKinds);
    return result;
}

LibrarySyncResult LibrarySyncService::syncOnce(const AppSettingsSnapshot& settings,
                                               const AppRuntimeEnvironment& environment,
                                               const std::set<SourceKind>& rerootedKinds) {
    LibrarySyncResult result;
    for (const auto& adapter : adapterRegistry_.adapters()) {
        if (!adapter) continue;
        auto found = adapter->discoverInstallations(settings, environment);
        result.installations.insert(result.installations.end(), std::make_move_iterator(found.begin()),
                                    std::make_move_iterator(found.end()));
    }
    std::vector<const SourceInstallation*> imported;
    for (const auto& installation : result.installations) {
        if (installation.isEnabled && adapterFor(installation.kind)) imported.push_back(&installation);
    }

    // Imports run up to kReadAhead installations ahead: while one writes, the next ones read their
    // own cursors and sources (never two through the same adapter at once). Each writes only in its
    // turn, one after the other in order, so the library ends as if they had run one after another.
    // The discovered installations are stored in the turn before the first import's: the first
    // imports read while they are stored.
    constexpr std::size_t kReadAhead = 2;
    std::vector<std::string> failures(imported.size());
    ImportTurns turns;
    const auto turnOf = [](std::size_t i) { return i + 1; };
    // How many installations must have finished before installation `i` starts.
    const auto finishedBefore = [&](std::size_t i) {
        std::size_t startAfter = i > kReadAhead ? i - kReadAhead : 0;
        for (std::size_t j = startAfter; j < i; ++j) {
            if (adapterFor(imported[j]->kind) == adapterFor(imported[i]->kind)) startAfter = j + 1;
        }
        return startAfter;
    };
    {
        std::vector<std::thread> imports;
        const auto start = [&](std::size_t i) {
            imports.emplace_back([&, i] {
                failures[i] = importInstallation(*imported[i], settings, environment, turns, turnOf(i));
                turns.finish(turnOf(i));
            });
        };
        std::size_t next = 0;
        for (; next < imported.size() && finishedBefore(next) == 0; ++next) start(next);
        try {
            storeDiscovered(result.installations, imported, rerootedKinds);
        } catch (...) {
            turns.giveUp();
            for (std::thread& import : imports) import.join();
            throw;
        }
        turns.finish(0);
        for (; next < imported.size(); ++next) {
            turns.awaitReached(turnOf(finishedBefore(next)));
            start(next);
        }
        for (std::thread& import : imports) import.join();
    }
    for (std::string& failure : failures) {
        if (!failure.empty()) result.refreshFailures.push_back(std::move(failure));
    }
    return result;
}

// An installation about to be imported keeps its date of last sync until its import stores the new
// one (a failed import stores it degraded, without one): an installation found as before then
// leaves its row as it is, and a sync that finds everything as before writes no row here.
void LibrarySyncService::storeDiscovered(const std::vector<SourceInstallation>& discovered,
                                         const std::vector<const SourceInstallation*>& imported,
                                         const std::set<SourceKind>& rerootedKinds) {
    const std::vector<SourceInstallation> stored =
        database_->read([](LibraryReader& r) { return r.listInstallations(); });
    std::vector<std::string> replaced;
    for (const SourceInstallation& held : stored) {
        const bool found = std::any_of(discovered.begin(), discovered.end(),
                                       [&](const SourceInstallation& d) { return d.id == held.id; });
        if (!found && rerootedKinds.contains(held.kind)) replaced.push_back(held.id);
    }
    if (!replaced.empty()) database_->removeInstallations(replaced);
    std::vector<SourceInstallation> rows = discovered;
    for (SourceInstallation& row : rows) {
        const bool importedNow = std::any_of(imported.begin(), imported.end(),
                                             [&](const SourceInstallation* i) { return i->id == row.id; });
        const auto held = std::find_if(stored.begin(), stored.end(),
                                       [&](const SourceInstallation& s) { return s.id == row.id; });
        if (importedNow && held != stored.end()) row.lastSyncAt = held->lastSyncAt;
    }
    database_->syncInstallations(rows);
}

std::string LibrarySyncService::importInstallation(const SourceInstallation& installation,
                                                   const AppSettingsSnapshot& settings,
                                                   const AppRuntimeEnvironment& environment,
                                                   ImportTurns& turns, std::size_t turn) {
    const ConversationSourceAdapter* adapter = adapterFor(installation.kind);
    try {
        const auto readCursor = [this, &installation] {
            return database_->read([&](LibraryReader& r) { return r.importCursor(installation.id); });
        };
        SourceImportContext context{settings, environment, std::nullopt};
        if (adapter->readsCursorWhileScanning()) {
            context.readCursor = readCursor;
        } else {
            context.existingCursor = readCursor();
        }
        ImportPipeline::streamImportBatch(*database_, installation, [&](ImportBatchSink& sink) {
            InTurnSink inTurn(sink, turns, turn);
            adapter->streamBatch(installation, context, inTurn);
        });
        return {};
    } catch (...) {
        if (!turns.awaitTurn(turn)) return {};  // the sync stopped: nothing of it is stored
        std::string description = describe(std::current_exception());
        SourceInstallation degraded = installation;
        degraded.healthStatus = SourceHealthStatus::degraded;
        degraded.healthMessage = description;
        try {
            database_->syncInstallations({degraded});
        } catch (...) {
            // The failure line below still reports the import; the row keeps its discovered state.
        }
        return installation.displayName + ": " + description;
    }
}

}  // namespace tolva
