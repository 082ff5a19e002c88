#pragma once
// What the window says when a sync found no history at all: whether to say it (a sync has ended,
// nothing runs, the library opened and holds no conversation, and no search or source filter
// narrows the list) and, for each source, the places that were looked in, so that the user can
// point Tolva at a folder of their own. QML: NoHistoryFound { appModel }.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <string>
#include <vector>

#include "AppUI/AppModel.h"
#include "SourceAdapters/SourceAdapterRegistry.h"

namespace tolva {

// One source and where it was looked for.
struct SearchedSource {
    SourceKind kind;
    std::vector<std::string> locations;  // the home folder written as "~"
    bool operator==(const SearchedSource&) const = default;
};

// For each adapter that looks anywhere, in the adapters' order.
std::vector<SearchedSource> searchedSources(const SourceAdapterList& adapters,
                                            const AppSettingsSnapshot& settings,
                                            const AppRuntimeEnvironment& environment);

class NoHistoryFound : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // {name, locations: [text]} per source that looks anywhere.
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

public:
    // Over the default adapters, which the application's library syncs with.
    explicit NoHistoryFound(QObject* parent = nullptr);
    NoHistoryFound(SourceAdapterList adapters, QObject* parent = nullptr);

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    bool shown() const;
    QVariantList sources() const;
    bool refreshing() const;

    // "Refresh Sources": every source is looked for again.
    Q_INVOKABLE void refreshSources();

signals:
    void appModelChanged();
    void changed();

private:
    SourceAdapterList adapters_;
    QPointer<AppModel> appModel_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tolva
