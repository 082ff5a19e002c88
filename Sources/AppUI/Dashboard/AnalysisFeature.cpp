// The analysis report: opening and closing the analysis view, the report cache with its lifetime,
// and loads that a newer load, a cache serve or a dismissal supersedes by generation.
#include "AppUI/Dashboard/AnalysisFeature.h"

#include <QPointer>

#include "AppCore/EnumText.h"
#include "AppUI/Library/ModelWork.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {
namespace {

constexpr double kLoadStartedProgress = 0.16;
constexpr double kReportReceivedProgress = 0.68;
constexpr double kReadyProgress = 1.0;
constexpr const char* kReady = "Retro ready";

}  // namespace

AnalysisFeature::AnalysisFeature(AnalysisServices services, AnalysisHost host,
                                 const AppRuntimeEnvironment& environment, double retroSummaryCacheTTL,
                                 QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      host_(std::move(host)),
      environment_(environment),
      retroSummaryCacheTTL_(retroSummaryCacheTTL >= 0 ? retroSummaryCacheTTL : 0) {}  // NaN fails too

AnalysisFeature::~AnalysisFeature() {
    cancelRetroLoad();
    lifetime_.request_stop();
}

RetroSummaryCacheKey AnalysisFeature::makeRetroSummaryCacheKey() const {
    ConversationQuery query = host_.currentQuery();
    return {std::move(query.searchText),
            std::move(query.selectedKinds),
            query.showHidden,
            std::move(query.archivedConversationIDs),
            std::move(query.archivedProjectPaths),
            retroTimeRange_};
}

ConversationQuery AnalysisFeature::retroConversationQuery() const {
    ConversationQuery query = host_.currentQuery();
    query.updatedAfter = RetroTimeRanges::lowerBound(retroTimeRange_, services_.wallClock->now());
    return query;
}

bool AnalysisFeature::isRetroSummaryCacheFresh(const RetroSummaryCacheEntry& entry) const {
    return services_.wallClock->now() - entry.cachedAt < retroSummaryCacheTTL_;
}

void AnalysisFeature::setRetroProgress(double progress, std::string status) {
    retroProgress_ = progress;
    retroStatusMessage_ = std::move(status);
    emit retroStateChanged();
}

void AnalysisFeature::prepareRetro() {
    host_.show(true);
    showCurrentReport();
}

void AnalysisFeature::followFilter() {
    if (host_.isShown()) showCurrentReport();
}

void AnalysisFeature::showCurrentReport() {
    RetroSummaryCacheKey key = makeRetroSummaryCacheKey();
    currentRetroCacheKey_ = key;
    auto cached = retroSummaryCache_.find(key);
    if (cached == retroSummaryCache_.end()) return beginRetroLoad(true, std::nullopt);
    retroSummary_ = cached->second.summary;
    emit retroSummaryChanged();
    if (!isRetroSummaryCacheFresh(cached->second)) return beginRetroLoad(false, std::move(key));
    ++retroLoadGeneration_;
    cancelRetroLoad();
    isPreparingRetro_ = false;
    setRetroProgress(kReadyProgress, kReady);
}

void AnalysisFeature::cancelRetroLoad() {
    if (retroLoadTask_) retroLoadTask_->request_stop();
    retroLoadTask_.reset();
}

void AnalysisFeature::beginRetroLoad(bool resetSummary, std::optional<RetroSummaryCacheKey> cacheKey) {
    if (!services_.queryService) return;
    const std::uint64_t generation = ++retroLoadGeneration_;
    ConversationQuery query = retroConversationQuery();
    RetroSummaryCacheKey key = cacheKey ? std::move(*cacheKey) : makeRetroSummaryCacheKey();
    currentRetroCacheKey_ = key;
    cancelRetroLoad();
    isPreparingRetro_ = true;
    setRetroProgress(kLoadStartedProgress,
                     resetSummary ? "Loading conversations…" : "Refreshing cached analysis…");
    if (resetSummary) {
        retroSummary_.reset();
        emit retroSummaryChanged();
    }
    auto task = std::make_shared<std::stop_source>();
    retroLoadTask_ = task;
    auto work = [service = services_.queryService, query = std::move(query),
                 home = environment_.homeDirectory, stop = task->get_token()] {
        return modelwork::attempt([&] { return service->retroSummary(query, home, stop); });
    };
    modelwork::inBackground(
        *services_.tasks, this, std::move(work),
        [this, generation, key = std::move(key), task](modelwork::Outcome<RetroSummary> report) {
            if (generation != retroLoadGeneration_) return;  // superseded: nothing is stored or shown
            isPreparingRetro_ = false;
            retroLoadTask_.reset();
            if (task->stop_requested()) {  // cancelled: only the flag changes
                emit retroStateChanged();
                return;
            }
            if (!report.succeeded()) {
                host_.reportError(report.error);
                setRetroProgress(0, "Retro failed");
                return;
            }
            setRetroProgress(kReportReceivedProgress,
                             report.value->conversationCount > 0
                                 ? "Analyzing projects, models, tools, skills, and capabilities…"
                                 : "No conversations found. Finalizing retro…");
            retroSummaryCache_[key] = {*report.value, services_.wallClock->now()};
            retroSummary_ = std::move(*report.value);
            emit retroSummaryChanged();
            setRetroProgress(kReadyProgress, kReady);
        });
}

void AnalysisFeature::dismissRetro() {
    ++retroLoadGeneration_;
    cancelRetroLoad();
    isPreparingRetro_ = false;
    emit retroStateChanged();
    if (host_.isShown()) host_.show(false);
}

void AnalysisFeature::setRetroTimeRange(RetroTimeRange range) {
    if (range == retroTimeRange_) return;
    retroTimeRange_ = range;
    emit retroStateChanged();
    if (host_.isShown()) beginRetroLoad(false, std::nullopt);
}

void AnalysisFeature::setRetroTimeRange(const QString& range) {
    if (auto parsed = enumFromRaw<RetroTimeRange>(range.toStdString())) setRetroTimeRange(*parsed);
}

QString AnalysisFeature::qmlRetroTimeRange() const {
    return QString::fromUtf8(rawValue(retroTimeRange_).data());
}
QString AnalysisFeature::qmlDeepAnalysisError() const { return optionalQtText(deepAnalysisError_); }

}  // namespace tolva
