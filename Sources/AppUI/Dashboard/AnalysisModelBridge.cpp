#include "AppUI/Dashboard/AnalysisModelBridge.h"

#include "Analysis/AnthropicAPIKey.h"

namespace tolva {
AnalysisModelBridge::AnalysisModelBridge(QObject* parent) : QObject(parent) {}

AnalysisModelBridge::~AnalysisModelBridge() {
    if (dashboard_) dashboard_->setActions(nullptr);
}

void AnalysisModelBridge::setModel(AppModel* model) {
    if (model == model_) return;
    model_ = model;
    bind();
}

void AnalysisModelBridge::setDashboard(AnalysisDashboard* dashboard) {
    if (dashboard == dashboard_) return;
    if (dashboard_) dashboard_->setActions(nullptr);
    dashboard_ = dashboard;
    bind();
}

void AnalysisModelBridge::bind() {
    for (auto& connection : connections_) disconnect(connection);
    emit bindingChanged();
    if (!model_ || !dashboard_) return;
    dashboard_->setActions(this);
    connections_[0] = connect(&model_->analysis(), &AnalysisFeature::retroStateChanged, this,
                              &AnalysisModelBridge::pushLoadState);
    // A new report, one cleared for a fresh load, or the deep analysis's verdicts merged into it.
    connections_[1] = connect(&model_->analysis(), &AnalysisFeature::retroSummaryChanged, this,
                              &AnalysisModelBridge::pushSummary);
    connections_[2] = connect(&model_->analysis(), &AnalysisFeature::deepAnalysisStateChanged, this,
                              &AnalysisModelBridge::pushDeepAnalysis);
    // A stored key changes whether one resolves.
    connections_[3] =
        connect(model_, &AppModel::settingsChanged, this, &AnalysisModelBridge::pushDeepAnalysis);
    connections_[4] =
        connect(model_, &AppModel::viewModeChanged, this, &AnalysisModelBridge::viewModeChanged);
    connections_[5] = connect(&model_->library(), &LibraryFeature::searchTextChanged, this,
                              &AnalysisModelBridge::pushSearchText);
    pushLoadState();
    pushSearchText();
    pushSummary();
    pushDeepAnalysis();
}

void AnalysisModelBridge::pushLoadState() {
    if (!model_ || !dashboard_) return;
    dashboard_->setTimeRange(model_->analysis().retroTimeRange());
    dashboard_->setLoadState(model_->analysis().isPreparingRetro(), model_->analysis().retroProgress(),
                             model_->analysis().retroStatusMessage());
}

void AnalysisModelBridge::pushSummary() {
    if (model_ && dashboard_) dashboard_->setSummary(model_->analysis().retroSummary());
}

void AnalysisModelBridge::pushDeepAnalysis() {
    if (!model_ || !dashboard_) return;
    // The environment's key, else the credentials file in the model's home folder.
    APIKeySources sources = APIKeySources::current();
    sources.homeDirectory = model_->environment().homeDirectory;
    const std::string settingsKey = model_->settingsStore().snapshot().anthropicAPIKey;
    dashboard_->setDeepAnalysisState(
        {model_->analysis().isRunningDeepAnalysis(), model_->analysis().deepAnalysisProgress(),
         model_->analysis().deepAnalysisError(), resolveAPIKey(settingsKey, sources).has_value()});
}

void AnalysisModelBridge::pushSearchText() {
    if (model_ && dashboard_) dashboard_->setSearchText(model_->library().searchText());
}

void AnalysisModelBridge::viewModeChanged() {
    if (model_ && dashboard_ && model_->viewMode() == AppModel::ViewMode::analysis)
        dashboard_->resetToOverview();
}

void AnalysisModelBridge::setRetroTimeRange(RetroTimeRange range) {
    if (model_) model_->analysis().setRetroTimeRange(range);
}

void AnalysisModelBridge::runDeepAnalysis() {
    if (model_) model_->analysis().runDeepAnalysis();
}

void AnalysisModelBridge::setAnthropicAPIKey(const std::string& key) {
    if (model_) model_->settings().setAnthropicAPIKey(QString::fromStdString(key));
}

void AnalysisModelBridge::showSkill(const std::string& name) {
    if (model_) model_->skills().showSkill(name);
}

void AnalysisModelBridge::dismissRetro() {
    if (model_) model_->analysis().dismissRetro();
}

void AnalysisModelBridge::openFile(const std::string& absolutePath) {
    if (!model_) return;
    model_->workspace().openFile(absolutePath, [model = model_, absolutePath](const std::string& reason) {
        if (model) model->status().setWriterError(openFailure(absolutePath, reason));
    });
}

void AnalysisModelBridge::selectConversation(const std::string& id) {
    if (model_)
        model_->library().selectConversation(id.empty() ? std::nullopt : std::optional<std::string>(id));
}

}  // namespace tolva
