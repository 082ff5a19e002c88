#include "ShotScreens.h"

namespace tolva::shots {
namespace {

// The list's end, again while its rows are laid out (their heights are estimated until then).
#define TOLVA_AT_END                                                                             \
    "; Qt.createQmlObject('import QtQuick; Timer { interval: 100; repeat: true; running: true; " \
    "onTriggered: tabContent.positionViewAtEnd() }', tabContent)"
constexpr const char* kSelectQualityAtEnd = "dashboard.selectTab(8)" TOLVA_AT_END;
constexpr const char* kSelectBillingAtEnd = "dashboard.selectTab(7)" TOLVA_AT_END;
#undef TOLVA_AT_END

}  // namespace

const std::vector<ShotScreen>& shotScreens() {
    static const std::vector<ShotScreen> screens = {
        {"main-window", "Main.qml", ShotLibrary::generatedHome, ""},
        {"about", "Main.qml", ShotLibrary::generatedHome, "aboutDialog.open()"},
        {"startup-error", "Main.qml", ShotLibrary::unopened, ""},
        {"settings-window", "SettingsWindow.qml", ShotLibrary::generatedHome, ""},
        {"analysis-loading", "AnalysisView.qml", ShotLibrary::generatedHome, "", "loading"},
        {"analysis-refreshing", "AnalysisView.qml", ShotLibrary::generatedHome, "", "refreshing"},
        {"analysis-overview-30d", "AnalysisView.qml", ShotLibrary::generatedHome, "", "realistic"},
        {"analysis-overview-all-time", "AnalysisView.qml", ShotLibrary::generatedHome, "", "all-time"},
        {"analysis-projects", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(1)",
         "realistic"},
        {"analysis-models", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(2)",
         "realistic"},
        {"analysis-tools", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(3)",
         "realistic"},
        {"analysis-skills", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(4)",
         "realistic"},
        {"analysis-capabilities", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(5)",
         "realistic"},
        {"analysis-speed", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(6)",
         "realistic"},
        {"analysis-billing", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(7)",
         "realistic"},
        {"analysis-billing-end", "AnalysisView.qml", ShotLibrary::generatedHome, kSelectBillingAtEnd,
         "realistic"},
        {"analysis-quality", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(8)",
         "realistic"},
        {"analysis-quality-needs-key", "AnalysisView.qml", ShotLibrary::generatedHome,
         "dashboard.selectTab(8)", "needs-key"},
        {"analysis-quality-running", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(8)",
         "running"},
        {"analysis-quality-deep", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(8)",
         "deep"},
        {"analysis-quality-deep-end", "AnalysisView.qml", ShotLibrary::generatedHome, kSelectQualityAtEnd,
         "deep"},
        {"analysis-suggested-edit", "AnalysisView.qml", ShotLibrary::generatedHome,
         "dashboard.selectTab(8); for (let i = 0; i < dashboard.rows.rowCount(); ++i) {"
         " const row = dashboard.rows.data(dashboard.rows.index(i, 0), 257);"
         " if (row.hasDraft) { dashboard.showDraft(row.draftContent); break } }",
         "deep"},
        {"analysis-empty-overview", "AnalysisView.qml", ShotLibrary::generatedHome, "", "empty"},
        {"analysis-empty-capabilities", "AnalysisView.qml", ShotLibrary::generatedHome,
         "dashboard.selectTab(5)", "empty"},
        {"analysis-empty-billing", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(7)",
         "empty"},
        {"analysis-empty-quality", "AnalysisView.qml", ShotLibrary::generatedHome, "dashboard.selectTab(8)",
         "empty"},
    };
    return screens;
}

}  // namespace tolva::shots
