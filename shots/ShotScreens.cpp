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

// Scripts over the detail pane: `transcript` is its TranscriptModel, `transcriptView.list` its list.
#define ROWS \
    "const rows = transcript.rowCount(); const role = (i, r) => transcript.data(transcript.index(i, 0), r);"

// The first tool group closed at the top, the second open below it (its entries, one a collapsed
// tool output).
constexpr const char* kGroupsOpenAndClosed = "(function() {" ROWS R"(
    const groups = []
    for (let i = 0; i < rows; ++i)
        if (role(i, TranscriptModel.KindRole) === "groupHeader") groups.push(i)
    transcript.toggleGroupExpansion(role(groups[1], TranscriptModel.TargetIDRole))
    transcriptView.list.positionViewAtIndex(groups[0] - 1, ListView.Beginning)
})())";

// The long answer (the fixture's message 13) expanded at the top, the long pasted log under it
// collapsed.
constexpr const char* kLongMessages = "(function() {" ROWS R"(
    const answer = "claude:7f3c2a9e-importer:message:13"
    transcript.toggleMessageExpansion(answer)
    for (let i = 0; i < transcript.rowCount(); ++i) {
        if (role(i, TranscriptModel.CardIDRole) === answer) {
            transcriptView.list.positionViewAtIndex(i, ListView.Beginning)
            break
        }
    }
})())";

// The screenshot's card with its raw payload open.
constexpr const char* kImageWithRawPayload = "(function() {" ROWS R"(
    for (let i = 0; i < rows; ++i) {
        if (role(i, TranscriptModel.KindRole) === "image") {
            transcript.setRawPayloadOpen(role(i, TranscriptModel.KeyRole), true)
            transcriptView.list.positionViewAtIndex(i - 1, ListView.Beginning)
            transcriptView.list.contentY -= 14
            break
        }
    }
})())";

// The end of the transcript: the live output and the diagnostics. Rows get their real height only
// once built, so the list moves to its end again after each layout.
constexpr const char* kEnd = R"((function() {
    const list = transcriptView.list
    let moves = 0
    const toEnd = () => {
        list.positionViewAtEnd()
        if (++moves < 6)
            Qt.callLater(toEnd)
    }
    toEnd()
})())";

#undef ROWS

// Scripts over the main window (Main.qml): `rootView` is its RootView. The model is shared by the
// screens, so each script first puts back the mode the others change; the searches come last and
// the first screen clears them (a reload, which ends after the script).
#define RESET "rootView.model.dismissRetro();"
#define GROUP_ROWS                                               \
    "const list = rootView.conversationList; const groups = [];" \
    "for (let i = 0; i < list.rowCount(); ++i)"                  \
    "  if (list.data(list.index(i, 0), ConversationListModel.KindRole) === 'groupHeader') groups.push(i);"

// The first screen of each appearance also clears the search the last one left.
constexpr const char* kMainWindow = RESET "rootView.model.setSearchText('')";

// Every group collapsed but the first and the first of more than five conversations, which shows
// them all.
constexpr const char* kGroupsCollapsed = "(function() {" RESET R"(
    const list = rootView.conversationList
    const role = (i, r) => list.data(list.index(i, 0), r)
    const headers = [], overflows = []
    for (let i = 0; i < list.rowCount(); ++i) {
        const kind = role(i, ConversationListModel.KindRole)
        if (kind === "groupHeader") headers.push(role(i, ConversationListModel.GroupKeyRole))
        if (kind === "overflow") overflows.push(role(i, ConversationListModel.GroupKeyRole))
    }
    for (const key of headers.slice(1))
        if (key !== overflows[0])
            list.setProjectGroupExpanded(key, false)
    list.toggleProjectGroupPreview(overflows[0])
})())";

// The search open on a word some titles hold.
constexpr const char* kSearchOpen =
    RESET "rootView.sidebarSearch.expand(); rootView.sidebarSearch.setText('plan')";

// A search that finds nothing: the empty state.
constexpr const char* kSearchEmpty =
    RESET "rootView.sidebarSearch.expand(); rootView.sidebarSearch.setText('no title holds this')";

// The first group's folder actions.
constexpr const char* kGroupActions =
    "(function() {" RESET GROUP_ROWS "rootView.sidebar.rowItemAt(groups[0]).actionsPopover.open() })()";

// The open-in launcher's applications (the pictures' home has two).
constexpr const char* kLauncher =
    RESET "rootView.detailToolbar.conversationToolbar.launcherButton.popover.open()";

// The dashboard opened from the sidebar's "Analyze usage".
constexpr const char* kAnalysisFromSidebar = RESET "rootView.conversationList.activateAction('analyzeUsage')";

#undef RESET
#undef GROUP_ROWS

}  // namespace

const std::vector<ShotScreen>& shotScreens() {
    static const std::vector<ShotScreen> screens = {
        {"main-window", "Main.qml", ShotLibrary::generatedHome, kMainWindow},
        {"about", "Main.qml", ShotLibrary::generatedHome, "aboutDialog.open()"},
        {"startup-error", "Main.qml", ShotLibrary::unopened, ""},
        {"main-window-empty-library", "Main.qml", ShotLibrary::emptyHome, ""},
        {"main-window-groups-collapsed", "Main.qml", ShotLibrary::generatedHome, kGroupsCollapsed},
        {"main-window-group-actions", "Main.qml", ShotLibrary::generatedHome, kGroupActions},
        {"main-window-open-in", "Main.qml", ShotLibrary::generatedHome, kLauncher},
        {"main-window-analysis", "Main.qml", ShotLibrary::generatedHome, kAnalysisFromSidebar},
        {"main-window-search", "Main.qml", ShotLibrary::generatedHome, kSearchOpen},
        {"main-window-search-empty", "Main.qml", ShotLibrary::generatedHome, kSearchEmpty},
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
        // The detail column at its width beside a 360-point sidebar.
        {"transcript-groups", "DetailPane.qml", ShotLibrary::transcriptFixture, kGroupsOpenAndClosed, "",
         840},
        {"transcript-long-messages", "DetailPane.qml", ShotLibrary::transcriptFixture, kLongMessages, "",
         840},
        {"transcript-image", "DetailPane.qml", ShotLibrary::transcriptFixture, kImageWithRawPayload, "", 840},
        {"composer", "DetailPane.qml", ShotLibrary::transcriptFixture, kEnd, "", 840},
        {"seed-preflight", "SeedPreflightSheet.qml", ShotLibrary::seedPreflightFixture, ""},
    };
    return screens;
}

}  // namespace tolva::shots
