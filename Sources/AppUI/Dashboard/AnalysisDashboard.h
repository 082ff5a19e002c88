#pragma once
// The analysis view's state: the report it shows with its loading state, the selected tab and
// breakdown dimension, the key field's text and the open suggested edit; and the rows of the
// selected tab (DashboardRowModel), rebuilt from the presenters whenever any of it changes. The
// view binds to its properties and calls its operations, which end in AnalysisActions.
//
// GUI thread only. The clock and the calendar (taken afresh at each rebuild, so "today" and the
// user's week follow the desktop) are given, so tests fix them.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "AppCore/RetroSummary.h"
#include "AppUI/Dashboard/ActivityHeatmapData.h"
#include "AppUI/Dashboard/AnalysisActions.h"
#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowModel.h"
#include "AppUI/Dashboard/RecommendationFileRule.h"
#include "AppUI/Dashboard/RetroSheetTab.h"
#include "Platform/Date.h"
#include "Platform/ZonedCalendar.h"

namespace tolva {

struct AnalysisDashboardServices {
    std::shared_ptr<const Clock> clock;
    std::function<ZonedCalendar()> calendar;
};

class AnalysisDashboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(bool showsLoadingBar READ showsLoadingBar NOTIFY loadStateChanged)
    Q_PROPERTY(double loadingProgress READ loadingProgress NOTIFY loadStateChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY loadStateChanged)
    Q_PROPERTY(QStringList timeRangeNames READ timeRangeNames CONSTANT)
    Q_PROPERTY(int timeRangeIndex READ timeRangeIndex NOTIFY timeRangeChanged)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY tabsChanged)
    Q_PROPERTY(tolva::DashboardRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(tolva::ActivityHeatmapData* heatmap READ heatmap CONSTANT)
    Q_PROPERTY(QStringList breakdownDimensions READ breakdownDimensions CONSTANT)
    Q_PROPERTY(QString apiKeyDraft READ apiKeyDraft WRITE setApiKeyDraft NOTIFY apiKeyDraftChanged)
    Q_PROPERTY(QString draftContent READ draftContent NOTIFY draftContentChanged)
    Q_PROPERTY(bool showsDraftContent READ showsDraftContent NOTIFY draftContentChanged)
    // The sidebar search the report is filtered by, said in a sentence; empty without a search.
    Q_PROPERTY(QString filterNote READ filterNote NOTIFY filterNoteChanged)

public:
    // The system clock and the user's calendar; no actions until `setActions`.
    explicit AnalysisDashboard(QObject* parent = nullptr);
    AnalysisDashboard(AnalysisDashboardServices services, QObject* parent = nullptr);

    // Not owned; must outlive the dashboard or be replaced first. Null: the view's actions do nothing.
    void setActions(AnalysisActions* actions) { actions_ = actions; }

    // --- What the model publishes ---
    void setSummary(std::optional<RetroSummary> summary);
    void setLoadState(bool isPreparing, double progress, std::string statusMessage);
    void setTimeRange(RetroTimeRange range);
    void setDeepAnalysisState(dashboard::DeepAnalysisState state);
    // The sidebar's search text, as typed.
    void setSearchText(const std::string& text);

    // --- The view's operations ---
    Q_INVOKABLE void selectTab(int index);
    // Opening the view from the sidebar always starts on the overview.
    Q_INVOKABLE void resetToOverview();
    Q_INVOKABLE void chooseTimeRange(int index);
    Q_INVOKABLE void selectBreakdownDimension(int index);
    Q_INVOKABLE void runDeepAnalysis();
    // Stores the key field's text as typed, empties the field, then runs.
    Q_INVOKABLE void saveKeyAndRun();
    // A recommendation's file, when it is one that may be opened (RecommendationFileRule.h): the
    // model opens it.
    Q_INVOKABLE void openActionFile(const QString& path);
    Q_INVOKABLE void showDraft(const QString& content);
    Q_INVOKABLE void closeDraft();
    Q_INVOKABLE void showSkill(const QString& name);
    // Leaves the dashboard and selects the conversation, in one step.
    Q_INVOKABLE void openFlaggedConversation(const QString& conversationID);

    // The system yellow, orange or red of a row's colour role, for light or dark.
    Q_INVOKABLE QColor statusColor(int role, bool dark) const;

    // --- State ---
    bool hasSummary() const { return summary_.has_value(); }
    const std::optional<RetroSummary>& summary() const { return summary_; }
    bool showsLoadingBar() const { return summary_ && isPreparing_; }
    // At least 0.05, so the bar never looks empty.
    double loadingProgress() const;
    // The status, or "Preparing retro…" when it is empty.
    QString statusLine() const;
    QStringList timeRangeNames() const;
    int timeRangeIndex() const { return static_cast<int>(timeRange_); }
    QVariantList tabs() const;
    int selectedTab() const { return static_cast<int>(selectedTab_); }
    RetroSheetTab selectedRetroTab() const { return selectedTab_; }
    DashboardRowModel* rows() { return &rows_; }
    ActivityHeatmapData* heatmap() { return &heatmap_; }
    QStringList breakdownDimensions() const;
    QualityBreakdownDimension breakdownDimension() const { return dimension_; }
    const dashboard::DeepAnalysisState& deepAnalysisState() const { return deepAnalysis_; }
    QString apiKeyDraft() const { return apiKeyDraft_; }
    void setApiKeyDraft(const QString& text);
    QString filterNote() const { return filterNote_; }
    QString draftContent() const { return draftContent_.value_or(QString()); }
    bool showsDraftContent() const { return draftContent_.has_value(); }

signals:
    void summaryChanged();
    void loadStateChanged();
    void timeRangeChanged();
    void tabsChanged();
    void apiKeyDraftChanged();
    void draftContentChanged();
    void filterNoteChanged();

private:
    // Rebuilds the selected tab's rows; `reset` when the tab itself changed.
    void rebuild(bool reset);
    std::vector<DashboardRow> presentSelectedTab(const ZonedCalendar& calendar, Date now);

    AnalysisDashboardServices services_;
    AnalysisActions* actions_ = nullptr;
    std::optional<RetroSummary> summary_;
    bool isPreparing_ = false;
    double progress_ = 0;
    std::string statusMessage_;
    RetroTimeRange timeRange_ = RetroTimeRange::sevenDays;
    dashboard::DeepAnalysisState deepAnalysis_;
    RetroSheetTab selectedTab_ = RetroSheetTab::overview;
    QualityBreakdownDimension dimension_ = QualityBreakdownDimension::sourceKind;
    QString apiKeyDraft_;
    std::optional<QString> draftContent_;
    QString filterNote_;
    DashboardRowModel rows_;
    ActivityHeatmapData heatmap_;
};

}  // namespace tolva
