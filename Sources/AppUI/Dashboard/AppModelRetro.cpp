// The analysis report: opening and closing the analysis view, the report cache with its lifetime,
// and loads that a newer load, a cache serve or a dismissal supersedes by generation.
#include <QPointer>

#include "AppUI/AppModel.h"
#include "AppUI/Library/ModelWork.h"

namespace tolva {
namespace {

constexpr double kLoadStartedProgress = 0.16;
constexpr double kReportReceivedProgress = 0.68;
constexpr double kReadyProgress = 1.0;
constexpr const char* kReady = "Retro ready";

}  // namespace

RetroSummaryCacheKey AppModel::makeRetroSummaryCacheKey() const {
    const AppSettingsSnapshot& settings = settingsStore_->snapshot();
    return {searchText_,
            selectedKinds_,
            settings.showHiddenConversations,
            settings.archivedConversationIDs,
            settings.archivedProjectPaths,
            retroTimeRange_};
}

ConversationQuery AppModel::retroConversationQuery() const {
    ConversationQuery query = currentConversationQuery();
    query.updatedAfter = RetroTimeRanges::lowerBound(retroTimeRange_, services_.wallClock->now());
    return query;
}

bool AppModel::isRetroSummaryCacheFresh(const RetroSummaryCacheEntry& entry) const {
    return services_.wallClock->now() - entry.cachedAt < retroSummaryCacheTTL_;
}

void AppModel::setRetroProgress(double progress, std::string status) {
    retroProgress_ = progress;
    retroStatusMessage_ = std::move(status);
    emit retroStateChanged();
}

void AppModel::prepareRetro() {
    setViewMode(ViewMode::analysis);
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

void AppModel::cancelRetroLoad() {
    if (retroLoadTask_) retroLoadTask_->request_stop();
    retroLoadTask_.reset();
}

void AppModel::beginRetroLoad(bool resetSummary, std::optional<RetroSummaryCacheKey> cacheKey) {
    if (!queryService_) return;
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
    auto work = [service = queryService_, query = std::move(query), home = environment_.homeDirectory,
                 stop = task->get_token()] {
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
                setWriterError(report.error);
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

void AppModel::dismissRetro() {
    ++retroLoadGeneration_;
    cancelRetroLoad();
    isPreparingRetro_ = false;
    emit retroStateChanged();
    if (viewMode_ == ViewMode::analysis) setViewMode(ViewMode::conversations);
}

void AppModel::setRetroTimeRange(RetroTimeRange range) {
    if (range == retroTimeRange_) return;
    retroTimeRange_ = range;
    emit retroStateChanged();
    if (viewMode_ == ViewMode::analysis) beginRetroLoad(false, std::nullopt);
}

void AppModel::setRetroTimeRange(const QString& range) {
    if (auto parsed = enumFromRaw<RetroTimeRange>(range.toStdString())) setRetroTimeRange(*parsed);
}

}  // namespace tolva
