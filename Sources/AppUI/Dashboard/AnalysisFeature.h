#pragma once
// The analysis view's state and actions: the retro report of the conversations' filter over a time
// range, the cache of reports with its lifetime, and the deep quality analysis merged into the
// shown report and its cached copy.
//
// Lives on the GUI thread, built by the application model over the open library's services (none
// when it could not be opened: then nothing loads). Loads run in the background; a newer load, a
// cache serve or a dismissal supersedes one still running by generation, and everything pending is
// dropped once the feature is gone.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppCore/RetroSummary.h"
#include "AppUI/Dashboard/RetroTimeRange.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "Platform/Date.h"

namespace tolva {

// The query a cached report answers.
struct RetroSummaryCacheKey {
    std::string searchText;
    std::set<SourceKind> selectedKinds;
    bool showHidden = false;
    std::set<std::string> archivedConversationIDs;
    std::set<std::string> archivedProjectPaths;
    RetroTimeRange timeRange = RetroTimeRange::sevenDays;

    auto operator<=>(const RetroSummaryCacheKey&) const = default;
};

struct RetroSummaryCacheEntry {
    RetroSummary summary;
    Date cachedAt = 0;
};

// What the analysis asks of the rest of the window.
struct AnalysisHost {
    // The conversations' current filter (search, sources, hidden and archived ones).
    std::function<ConversationQuery()> currentQuery;
    // Whether the analysis view shows, and showing or leaving it.
    std::function<bool()> isShown;
    std::function<void(bool)> show;
    // A failed report's description, for the window's status line.
    std::function<void(std::string)> reportError;
};

// What the analysis is built over. The services outlive the feature; the library's two are null
// without a library.
struct AnalysisServices {
    std::shared_ptr<BackgroundTasks> tasks;
    std::shared_ptr<const Clock> wallClock;
    std::shared_ptr<ModelDeepAnalysis> deepAnalysis;
    std::shared_ptr<ModelDatabase> database;
    std::shared_ptr<ModelQueryService> queryService;
    std::shared_ptr<AppSettingsStore> settingsStore;
};

class AnalysisFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the analysis feature.")

    Q_PROPERTY(bool isPreparingRetro READ isPreparingRetro NOTIFY retroStateChanged)
    Q_PROPERTY(QString retroTimeRange READ qmlRetroTimeRange NOTIFY retroStateChanged)
    Q_PROPERTY(double retroProgress READ retroProgress NOTIFY retroStateChanged)
    Q_PROPERTY(QString retroStatusMessage READ qmlRetroStatusMessage NOTIFY retroStateChanged)
    Q_PROPERTY(bool isRunningDeepAnalysis READ isRunningDeepAnalysis NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(double deepAnalysisProgress READ deepAnalysisProgress NOTIFY deepAnalysisStateChanged)
    Q_PROPERTY(QString deepAnalysisError READ qmlDeepAnalysisError NOTIFY deepAnalysisStateChanged)

public:
    // A cache lifetime below 0 or NaN counts as 0. `environment` outlives the feature.
    AnalysisFeature(AnalysisServices services, AnalysisHost host, const AppRuntimeEnvironment& environment,
                    double retroSummaryCacheTTL, QObject* parent = nullptr);
    // Stops a load and the deep analysis; work already running finishes on its worker, dropped.
    ~AnalysisFeature() override;

    // Opens the analysis and shows the report of the current filter and range: from the cache
    // when fresh, else the cached one while a new one loads, else a new load.
    Q_INVOKABLE void prepareRetro();
    // Abandons any load and returns to the conversations.
    Q_INVOKABLE void dismissRetro();
    // The conversations' filter changed (the search, the sources): while the analysis is shown,
    // it shows the report of the new filter, as `prepareRetro` would.
    void followFilter();
    void setRetroTimeRange(RetroTimeRange range);
    Q_INVOKABLE void setRetroTimeRange(const QString& range);
    // Sends the current report's conversations to the messages API and puts the verdicts into the
    // report's quality section and its cached copy.
    Q_INVOKABLE void runDeepAnalysis();
    std::optional<std::string> resolvedAnthropicAPIKey() const;

    const std::optional<RetroSummary>& retroSummary() const { return retroSummary_; }
    bool isPreparingRetro() const { return isPreparingRetro_; }
    RetroTimeRange retroTimeRange() const { return retroTimeRange_; }
    double retroProgress() const { return retroProgress_; }
    const std::string& retroStatusMessage() const { return retroStatusMessage_; }
    bool isRunningDeepAnalysis() const { return isRunningDeepAnalysis_; }
    double deepAnalysisProgress() const { return deepAnalysisProgress_; }
    const std::optional<std::string>& deepAnalysisError() const { return deepAnalysisError_; }
    double retroSummaryCacheTTL() const { return retroSummaryCacheTTL_; }
    // The report of the key last asked for, and the cached reports.
    const std::optional<RetroSummaryCacheKey>& currentRetroCacheKey() const { return currentRetroCacheKey_; }
    const std::map<RetroSummaryCacheKey, RetroSummaryCacheEntry>& retroSummaryCache() const {
        return retroSummaryCache_;
    }

signals:
    void retroStateChanged();
    void retroSummaryChanged();
    void deepAnalysisStateChanged();

private:
    // Serves or loads the report of the current filter and range.
    void showCurrentReport();
    RetroSummaryCacheKey makeRetroSummaryCacheKey() const;
    ConversationQuery retroConversationQuery() const;
    bool isRetroSummaryCacheFresh(const RetroSummaryCacheEntry& entry) const;
    void beginRetroLoad(bool resetSummary, std::optional<RetroSummaryCacheKey> cacheKey);
    void cancelRetroLoad();
    void setRetroProgress(double progress, std::string status);
    void finishDeepAnalysis(std::optional<RetroSummaryCacheKey> runKey, RetroQualitySummary quality);

    QString qmlRetroTimeRange() const;
    QString qmlRetroStatusMessage() const { return QString::fromStdString(retroStatusMessage_); }
    QString qmlDeepAnalysisError() const;

    AnalysisServices services_;
    AnalysisHost host_;
    const AppRuntimeEnvironment& environment_;
    double retroSummaryCacheTTL_;

    std::optional<RetroSummary> retroSummary_;
    bool isPreparingRetro_ = false;
    RetroTimeRange retroTimeRange_ = RetroTimeRange::sevenDays;
    double retroProgress_ = 0;
    std::string retroStatusMessage_;
    bool isRunningDeepAnalysis_ = false;
    double deepAnalysisProgress_ = 0;
    std::optional<std::string> deepAnalysisError_;

    // Retro loads: only the current generation publishes.
    std::uint64_t retroLoadGeneration_ = 0;
    std::shared_ptr<std::stop_source> retroLoadTask_;
    std::map<RetroSummaryCacheKey, RetroSummaryCacheEntry> retroSummaryCache_;
    std::optional<RetroSummaryCacheKey> currentRetroCacheKey_;
    // The deep analysis's long wait ends when the feature goes.
    std::stop_source lifetime_;
};

}  // namespace tolva
