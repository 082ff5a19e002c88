// The deep quality analysis of the current report's conversations, merged into the shown report
// and its cached copy.
#include <QCoreApplication>
#include <QPointer>

#include "AppCore/EnumText.h"
#include "AppUI/Dashboard/AnalysisFeature.h"
#include "AppUI/Dashboard/DeepQualitySummary.h"
#include "AppUI/Library/ModelWork.h"

namespace tolva {
namespace {

constexpr const char* kNoAPIKey = "No API key found. Enter your Anthropic API key to run deep analysis.";

// The thirteen fact types.
std::set<AnalyticsFactType> allFactTypes() {
    constexpr auto types = allCases<AnalyticsFactType>();
    return {types.begin(), types.end()};
}

// Reads the report's conversations with their messages and facts, sends those with messages to
// the analysis, and builds the quality section from the verdicts.
RetroQualitySummary analyse(ModelDatabase& database, ModelDeepAnalysis& analysis, const std::string& apiKey,
                            const ConversationQuery& query, const std::function<void(double)>& progress,
                            std::stop_token stop) {
    DeepQualitySummary::RunConversations run;
    run.conversations = database.read([&](LibraryReader& r) { return r.listConversations(query); });
    std::set<std::string> ids;
    for (const ConversationRecord& conversation : run.conversations) ids.insert(conversation.stableID);

    std::unordered_map<std::string, std::vector<MessageRecord>> messages;
    for (MessageRecord& message : database.read([](LibraryReader& r) { return r.allMessages(); })) {
        if (!ids.contains(message.conversationID)) continue;
        if (message.role == ConversationRole::user) ++run.userMessageCounts[message.conversationID];
        messages[message.conversationID].push_back(std::move(message));
    }
    AnalyticsFactQuery factQuery;
    factQuery.factTypes = allFactTypes();
    factQuery.filters.conversationIDs = ids;
    factQuery.filters.includeHidden = true;
    for (AnalyticsFact& fact : database.read([&](LibraryReader& r) { return r.analyticsFacts(factQuery); })) {
        run.facts[fact.conversationID].push_back(std::move(fact));
    }
    std::vector<AnalysisConversation> input;
    for (const ConversationRecord& conversation : run.conversations) {
        auto found = messages.find(conversation.stableID);
        if (found == messages.end() || found->second.empty()) continue;  // nothing to judge
        input.push_back({conversation, std::move(found->second)});
    }
    DeepQualityAnalysis verdicts =
        analysis.analyzeConversations(apiKey, input, run.facts, progress, std::move(stop));
    return DeepQualitySummary::build(verdicts, run);
}

}  // namespace

std::optional<std::string> AnalysisFeature::resolvedAnthropicAPIKey() const {
    return services_.deepAnalysis->resolveAPIKey(services_.settingsStore->snapshot().anthropicAPIKey);
}

void AnalysisFeature::runDeepAnalysis() {
    if (!services_.database) return;
    std::optional<RetroSummaryCacheKey> runKey = currentRetroCacheKey_;
    std::optional<std::string> apiKey = resolvedAnthropicAPIKey();
    if (!apiKey) {
        deepAnalysisError_ = kNoAPIKey;
        emit deepAnalysisStateChanged();
        return;
    }
    isRunningDeepAnalysis_ = true;
    deepAnalysisProgress_ = 0;
    deepAnalysisError_.reset();
    emit deepAnalysisStateChanged();

    QPointer<AnalysisFeature> self(this);
    auto progress = [self](double value) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, value] {
                if (!self) return;
                self->deepAnalysisProgress_ = value;
                emit self->deepAnalysisStateChanged();
            },
            Qt::QueuedConnection);
    };
    auto work = [database = services_.database, analysis = services_.deepAnalysis, apiKey = *apiKey,
                 query = retroConversationQuery(), progress, stop = lifetime_.get_token()] {
        return modelwork::attempt(
            [&] { return analyse(*database, *analysis, apiKey, query, progress, stop); });
    };
    modelwork::inBackground(
        *services_.tasks, this, std::move(work),
        [this, runKey = std::move(runKey)](modelwork::Outcome<RetroQualitySummary> quality) {
            if (!quality.succeeded()) {
                deepAnalysisError_ = quality.error;
                isRunningDeepAnalysis_ = false;
                emit deepAnalysisStateChanged();
                return;
            }
            finishDeepAnalysis(runKey, std::move(*quality.value));
        });
}

// The shown report takes the section only while it is still the report the run began for; the
// cached entry of that report takes it with a fresh time, so it stays for another lifetime.
void AnalysisFeature::finishDeepAnalysis(std::optional<RetroSummaryCacheKey> runKey,
                                         RetroQualitySummary quality) {
    if (currentRetroCacheKey_ == runKey && retroSummary_) {
        retroSummary_->quality = quality;
        emit retroSummaryChanged();
    }
    if (runKey) {
        auto cached = retroSummaryCache_.find(*runKey);
        if (cached != retroSummaryCache_.end()) {
            cached->second.summary.quality = std::move(quality);
            cached->second.cachedAt = services_.wallClock->now();
        }
    }
    isRunningDeepAnalysis_ = false;
    emit deepAnalysisStateChanged();
}

}  // namespace tolva
