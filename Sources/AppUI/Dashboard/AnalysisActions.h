#pragma once
// What the analysis view asks of the application model. The view calls nothing else: the report,
// its loading state and the deep analysis state come back through AnalysisDashboard's setters.
#include <string>

#include "AppUI/AppModel.h"

namespace tolva {

class AnalysisActions {
public:
    virtual ~AnalysisActions() = default;
    // The range the user picked; the model ignores the range it already has.
    virtual void setRetroTimeRange(RetroTimeRange range) = 0;
    virtual void runDeepAnalysis() = 0;
    // Stores the key exactly as typed.
    virtual void setAnthropicAPIKey(const std::string& key) = 0;
    // Leaves the dashboard for the skills manager on that skill.
    virtual void showSkill(const std::string& name) = 0;
    // Closes the dashboard (and drops a report load still running).
    virtual void dismissRetro() = 0;
    virtual void selectConversation(const std::string& id) = 0;
    // Opens a file the recommendation rule let through in the desktop's default application; the
    // status line says when nothing could.
    virtual void openFile(const std::string& absolutePath) = 0;
};

}  // namespace tolva
