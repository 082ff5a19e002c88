#include "AppUI/Dashboard/AnalysisDashboard.h"

#include "AppUI/Dashboard/RetroTimeRangeDisplay.h"
#include "AppUI/Theme/QtText.h"
#include "AppUI/Theme/TolvaVisualTheme.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// The file the rule lets through goes to the model, which opens it and reports a failure.
class ActionsFileOpener final : public FileOpener {
public:
    explicit ActionsFileOpener(AnalysisActions& actions) : actions_(actions) {}
    void open(const std::string& absolutePath) override { actions_.openFile(absolutePath); }

private:
    AnalysisActions& actions_;
};

template <class E, std::size_t N>
std::optional<E> caseAt(const std::array<E, N>& cases, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) return std::nullopt;
    return cases[static_cast<std::size_t>(index)];
}

}  // namespace

AnalysisDashboard::AnalysisDashboard(QObject* parent)
    : AnalysisDashboard({systemClock(), [] { return ZonedCalendar::current(); }}, parent) {}

AnalysisDashboard::AnalysisDashboard(AnalysisDashboardServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

void AnalysisDashboard::setSummary(std::optional<RetroSummary> summary) {
    summary_ = std::move(summary);
    emit summaryChanged();
    emit loadStateChanged();
    emit tabsChanged();
    rebuild(false);
}

void AnalysisDashboard::setLoadState(bool isPreparing, double progress, std::string statusMessage) {
    if (isPreparing == isPreparing_ && progress == progress_ && statusMessage == statusMessage_) return;
    isPreparing_ = isPreparing;
    progress_ = progress;
    statusMessage_ = std::move(statusMessage);
    emit loadStateChanged();
}

void AnalysisDashboard::setTimeRange(RetroTimeRange range) {
    if (range == timeRange_) return;
    timeRange_ = range;
    emit timeRangeChanged();
    rebuild(false);
}

// A blank search filters nothing (the library ignores it): no note.
void AnalysisDashboard::setSearchText(const std::string& text) {
    const std::string search = text::trimmed(text);
    const QString note =
        search.empty()
            ? QString()
            : QString::fromStdString("Only conversations matching the search “" + search + "” are counted.");
    if (note == filterNote_) return;
    filterNote_ = note;
    emit filterNoteChanged();
}

void AnalysisDashboard::setDeepAnalysisState(dashboard::DeepAnalysisState state) {
    deepAnalysis_ = std::move(state);
    if (selectedTab_ == RetroSheetTab::quality) rebuild(false);
}

void AnalysisDashboard::selectTab(int index) {
    const auto tab = caseAt(kRetroSheetTabs, index);
    if (!tab || *tab == selectedTab_) return;
    selectedTab_ = *tab;
    emit tabsChanged();
    rebuild(true);
}

void AnalysisDashboard::resetToOverview() { selectTab(static_cast<int>(RetroSheetTab::overview)); }

void AnalysisDashboard::chooseTimeRange(int index) {
    const auto range = caseAt(kRetroTimeRanges, index);
    if (range && actions_) actions_->setRetroTimeRange(*range);
}

void AnalysisDashboard::selectBreakdownDimension(int index) {
    const auto dimension = caseAt(allCases<QualityBreakdownDimension>(), index);
    if (!dimension || *dimension == dimension_) return;
    dimension_ = *dimension;
    rebuild(false);
}

void AnalysisDashboard::runDeepAnalysis() {
    if (actions_) actions_->runDeepAnalysis();
}

void AnalysisDashboard::saveKeyAndRun() {
    if (apiKeyDraft_.isEmpty()) return;
    const std::string key = apiKeyDraft_.toStdString();
    if (actions_) actions_->setAnthropicAPIKey(key);
    setApiKeyDraft(QString());
    runDeepAnalysis();
}

void AnalysisDashboard::openActionFile(const QString& path) {
    if (!actions_) return;
    ActionsFileOpener opener(*actions_);
    openRecommendationFile(path.toStdString(), opener);
}

void AnalysisDashboard::showDraft(const QString& content) {
    draftContent_ = content;
    emit draftContentChanged();
}

void AnalysisDashboard::closeDraft() {
    if (!draftContent_) return;
    draftContent_.reset();
    emit draftContentChanged();
}

void AnalysisDashboard::showSkill(const QString& name) {
    if (actions_) actions_->showSkill(name.toStdString());
}

void AnalysisDashboard::openFlaggedConversation(const QString& conversationID) {
    if (!actions_) return;
    actions_->dismissRetro();
    actions_->selectConversation(conversationID.toStdString());
}

QColor AnalysisDashboard::statusColor(int role, bool dark) const {
    const Appearance appearance = dark ? Appearance::dark : Appearance::light;
    switch (static_cast<DashboardColor>(role)) {
        case DashboardColor::systemYellow:
            return systemColor(SystemColor::yellow, appearance);
        case DashboardColor::systemOrange:
            return systemColor(SystemColor::orange, appearance);
        case DashboardColor::systemRed:
            return systemColor(SystemColor::red, appearance);
        default:
            return {};
    }
}

double AnalysisDashboard::loadingProgress() const { return progress_ > 0.05 ? progress_ : 0.05; }

QString AnalysisDashboard::statusLine() const {
    return statusMessage_.empty() ? QStringLiteral("Preparing retro…") : qtText(statusMessage_);
}

QStringList AnalysisDashboard::timeRangeNames() const {
    QStringList names;
    for (RetroTimeRange range : kRetroTimeRanges) names << qtText(displayName(range));
    return names;
}

QVariantList AnalysisDashboard::tabs() const {
    static const RetroSummary kEmpty;
    const RetroSummary& summary = summary_ ? *summary_ : kEmpty;
    QVariantList list;
    for (RetroSheetTab tab : kRetroSheetTabs) {
        const auto count = badge(tab, summary);
        list.append(QVariantMap{{"title", qtText(title(tab))},
                                {"hasBadge", count.has_value()},
                                {"badge", count ? QString::number(*count) : QString()},
                                {"accessibilityLabel", qtText(accessibilityLabel(tab, summary))},
                                {"selected", tab == selectedTab_}});
    }
    return list;
}

QStringList AnalysisDashboard::breakdownDimensions() const {
    QStringList names;
    for (auto dimension : allCases<QualityBreakdownDimension>()) names << qtText(rawValue(dimension));
    return names;
}

void AnalysisDashboard::setApiKeyDraft(const QString& text) {
    if (text == apiKeyDraft_) return;
    apiKeyDraft_ = text;
    emit apiKeyDraftChanged();
}

std::vector<DashboardRow> AnalysisDashboard::presentSelectedTab(const ZonedCalendar& calendar, Date now) {
    const RetroSummary& s = *summary_;
    switch (selectedTab_) {
        case RetroSheetTab::overview: {
            const bool showsActivity =
                !s.dailyActivity.empty() && showsActivityView(timeRange_, now, calendar);
            if (showsActivity) {
                const DateInterval interval =
                    heatmap::visibleInterval(s.dailyActivity, timeRange_, now, calendar);
                heatmap_.update(heatmap::gridData(s.dailyActivity, interval, calendar),
                                heatmap::maxCount(s.dailyActivity), calendar);
            }
            return dashboard::overviewRows(s, showsActivity);
        }
        case RetroSheetTab::projects:
            return dashboard::projectRows(s);
        case RetroSheetTab::models:
        case RetroSheetTab::tools:
        case RetroSheetTab::skills:
            return dashboard::facetRows(selectedTab_, s);
        case RetroSheetTab::capabilities:
            return dashboard::capabilityRows(s);
        case RetroSheetTab::speed:
            return dashboard::speedRows(s);
        case RetroSheetTab::billing:
            return dashboard::billingRows(s);
        case RetroSheetTab::quality:
            break;
    }
    return dashboard::qualityRows(s, dimension_, deepAnalysis_);
}

void AnalysisDashboard::rebuild(bool reset) {
    if (!summary_) {
        rows_.setRows({}, true);
        return;
    }
    const ZonedCalendar calendar = services_.calendar();
    rows_.setRows(presentSelectedTab(calendar, services_.clock->now()), reset);
}

}  // namespace tolva
