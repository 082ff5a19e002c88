/*
 * Backs the empty-library notice. searchedSources lists the places each adapter searches, and
 * NoHistoryFound exposes to QML whether the notice applies along with those places. Properties are
 * recomputed on every read and announced through the single changed() signal. setAppModel wires
 * changed() to every library and model signal that can alter the answer.
 */
#include "AppUI/Sidebar/NoHistoryFound.h"

#include <QVariantMap>

#include "AppUI/Theme/QtText.h"
#include "LibraryQueries/CapabilityScanner.h"

namespace tolva {

std::vector<SearchedSource> searchedSources(const SourceAdapterList& adapters,
                                            const AppSettingsSnapshot& settings,
                                            const AppRuntimeEnvironment& environment) {
    std::vector<SearchedSource> sources;
    for (const auto& adapter : adapters) {
        // Locations are abbreviated against the home directory, and an adapter that names no
        // location is left out.
        SearchedSource source{adapter->kind(), {}};
        for (const std::filesystem::path& location : adapter->searchedLocations(settings, environment))
            source.locations.push_back(
                CapabilityScanner::abbreviatePath(location.string(), environment.homeDirectory));
        if (!source.locations.empty()) sources.push_back(std::move(source));
    }
    return sources;
}

NoHistoryFound::NoHistoryFound(QObject* parent)
    : NoHistoryFound(SourceAdapterRegistry::defaultAdapters(), parent) {}

NoHistoryFound::NoHistoryFound(SourceAdapterList adapters, QObject* parent)
    : QObject(parent), adapters_(std::move(adapters)) {}

void NoHistoryFound::setAppModel(AppModel* model) {
    if (appModel_ == model) return;
    // Old connections are dropped before new ones are made, so a replaced model no longer drives
    // changed().
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    appModel_ = model;
    if (model) {
        for (auto signal : {&LibraryFeature::libraryChanged, &LibraryFeature::refreshStateChanged,
                            &LibraryFeature::searchTextChanged, &LibraryFeature::selectedKindsChanged}) {
            connections_.push_back(connect(&model->library(), signal, this, &NoHistoryFound::changed));
        }
        for (auto signal : {&AppModel::startupErrorChanged, &AppModel::settingsChanged}) {
            connections_.push_back(connect(model, signal, this, &NoHistoryFound::changed));
        }
    }
    // Both signals fire on every real change, including a change to null.
    emit appModelChanged();
    emit changed();
}

bool NoHistoryFound::shown() const {
    if (!appModel_ || appModel_->startupError() || appModel_->library().isRefreshing()) return false;
    if (!appModel_->library().lastRefreshCompletedInstant()) return false;  // nothing was looked for yet
    // The list counts as narrowed when there is search text, or when the kind filter holds a
    // different number of kinds than exist. An empty narrowed list is not taken as missing
    // history.
    const bool narrowed = !appModel_->library().searchText().empty() ||
                          appModel_->library().selectedKinds().size() != allCases<SourceKind>().size();
    // Archived conversations count as history too.
    return !narrowed && appModel_->library().conversations().empty() &&
           appModel_->library().archivedConversations().empty();
}

QVariantList NoHistoryFound::sources() const {
    QVariantList list;
    if (!appModel_) return list;
    for (const SearchedSource& source :
         searchedSources(adapters_, appModel_->settingsStore().snapshot(), appModel_->environment())) {
        QStringList locations;
        for (const std::string& location : source.locations) locations << qtText(location);
        list << QVariantMap{{QStringLiteral("name"), qtText(std::string(displayName(source.kind)))},
                            {QStringLiteral("locations"), locations}};
    }
    return list;
}

bool NoHistoryFound::refreshing() const { return appModel_ && appModel_->library().isRefreshing(); }

void NoHistoryFound::refreshSources() {
    if (appModel_) appModel_->library().refreshAll();
}

}  // namespace tolva
