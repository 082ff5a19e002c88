#pragma once
// Joins the analysis view to the application model (QML: AnalysisModelBridge { model; dashboard }):
// hands the dashboard the model's report whenever the model announces a new one (a load, a report
// cleared while a fresh one loads, deep-analysis verdicts merged in), and its loading state, range,
// deep analysis state and the sidebar's search whenever those change; starts the view on the overview
// whenever the model enters the analysis mode, and carries the view's actions to the model.
//
// The view's actions are the model's own (setRetroTimeRange, runDeepAnalysis, setAnthropicAPIKey,
// dismissRetro, selectConversation), called directly; a file opens through the model's workspace,
// whose failure goes to the status line; showSkill belongs to the skills manager and is
// called by its invokable name, taking the name as text (a model without it ignores the call).
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

#include "AppUI/AppModel.h"
#include "AppUI/Dashboard/AnalysisActions.h"
#include "AppUI/Dashboard/AnalysisDashboard.h"

namespace tolva {

class AnalysisModelBridge : public QObject, public AnalysisActions {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* model READ model WRITE setModel NOTIFY bindingChanged)
    Q_PROPERTY(tolva::AnalysisDashboard* dashboard READ dashboard WRITE setDashboard NOTIFY bindingChanged)

public:
    explicit AnalysisModelBridge(QObject* parent = nullptr);
    ~AnalysisModelBridge() override;

    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    AnalysisDashboard* dashboard() const { return dashboard_; }
    void setDashboard(AnalysisDashboard* dashboard);

    void setRetroTimeRange(RetroTimeRange range) override;
    void runDeepAnalysis() override;
    void setAnthropicAPIKey(const std::string& key) override;
    void showSkill(const std::string& name) override;
    void dismissRetro() override;
    void selectConversation(const std::string& id) override;
    void openFile(const std::string& absolutePath) override;

signals:
    void bindingChanged();

private:
    void bind();
    void pushLoadState();
    void pushSummary();
    void pushDeepAnalysis();
    void pushSearchText();
    void viewModeChanged();

    QPointer<AppModel> model_;
    QPointer<AnalysisDashboard> dashboard_;
    QMetaObject::Connection connections_[6];
};

}  // namespace tolva
