#include "AppUI/Library/LibraryServiceBindings.h"

#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"

namespace tolva {
namespace {

class DatabaseBinding final : public ModelDatabase {
public:
    explicit DatabaseBinding(std::shared_ptr<TolvaDatabase> database) : database_(std::move(database)) {}

    std::int64_t contentVersion() override { return database_->contentVersion(); }
    void saveConversationLink(const ConversationLink& link) override {
        database_->saveConversationLink(link);
    }

protected:
    void readInSnapshot(const std::function<void(LibraryReader&)>& reads) override { database_->read(reads); }

private:
    std::shared_ptr<TolvaDatabase> database_;
};

class SyncBinding final : public ModelSyncService {
public:
    SyncBinding(std::shared_ptr<TolvaDatabase> database, SourceAdapterRegistry registry)
        : service_(std::move(database), std::move(registry)) {}

    ModelSyncResult syncAll(const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment,
                            const std::set<SourceKind>& rerootedKinds) override {
        return {service_.syncAll(settings, environment, rerootedKinds).refreshFailures};
    }

private:
    LibrarySyncService service_;
};

class QueryBinding final : public ModelQueryService {
public:
    // The query service refers to the database; holding it keeps it open as long as the service.
    explicit QueryBinding(std::shared_ptr<TolvaDatabase> database)
        : database_(std::move(database)), service_(*database_) {}

    // The query already holds the time range's lower bound as its `updatedAfter`.
    RetroSummary retroSummary(const ConversationQuery& query, const std::filesystem::path& homeDirectory,
                              std::stop_token stop) override {
        return service_.retroSummary(query, homeDirectory, std::move(stop));
    }

private:
    std::shared_ptr<TolvaDatabase> database_;
    AnalyticsQueryService service_;
};

}  // namespace

TolvaLibraryOpener::TolvaLibraryOpener(SourceAdapterRegistry adapterRegistry)
    : adapterRegistry_(std::move(adapterRegistry)) {}

ModelLibrary TolvaLibraryOpener::open(const AppRuntimeEnvironment& environment) {
    // Nothing is written before the first sync, so without a library that sync builds it aside
    // and puts it in place whole, as the command's does; the query service then reads it anew.
    TolvaDatabase::Options options;
    options.buildFirstImportAside = true;
    auto database = std::make_shared<TolvaDatabase>(environment, options);
    return {std::make_shared<DatabaseBinding>(database),
            std::make_shared<SyncBinding>(database, adapterRegistry_),
            std::make_shared<QueryBinding>(database)};
}

}  // namespace tolva
