#include "ShotScreens.h"

namespace tolva::shots {
namespace {

// A script that ends in a function has the tool call it again after each frame until the window
// stops changing (main.cpp): a move to a list's end, whose rows take their real heights only once
// built.
#define TOLVA_UNTIL_STILL(step) "; () => { " step " }"

// The list's end.
#define TOLVA_AT_END TOLVA_UNTIL_STILL("tabContent.positionViewAtEnd()")
constexpr const char* kSelectQualityAtEnd = "dashboard.selectTab(8)" TOLVA_AT_END;
constexpr const char* kSelectBillingAtEnd = "dashboard.selectTab(7)" TOLVA_AT_END;
#undef TOLVA_AT_END

// Scripts over the detail pane: `transcript` is its TranscriptModel, `transcriptView.list` its list.
// Each begins with the transcript shown: the pictures' model keeps the dashboard a screen before
// left open, and the pane would show it (here, nothing) in place of the transcript.
#define SHOW_TRANSCRIPT "model.analysis.dismissRetro();"
#define ROWS        \
    SHOW_TRANSCRIPT \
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

// The end of the transcript: the live output and the diagnostics.
constexpr const char* kEnd = SHOW_TRANSCRIPT TOLVA_UNTIL_STILL("transcriptView.list.positionViewAtEnd()");

#undef ROWS

// The skills manager, from a known state: the shared model keeps what the screen before it left.
#define TOLVA_SKILLS(search, selection, confirming)                                           \
    "model.skills.showSkillsManager(); model.skills.showUninstallAllConfirmation = false; "   \
    "model.skills.skillSearchText = '" search "'; model.skills.selectedSkillID = '" selection \
    "'; model.skills.showUninstallAllConfirmation = " confirming
// A skill's detail scrolled to its end (the metadata and the instructions).
#define TOLVA_DETAIL_AT_END(skill)   \
    TOLVA_SKILLS("", skill, "false") \
    TOLVA_UNTIL_STILL("detail.contentY = Math.max(0, detail.contentHeight - detail.height)")

// A settings page's end.
#define TOLVA_PAGE_END(page) TOLVA_UNTIL_STILL(page ".positionViewAtEnd()")
constexpr const char* kLibraryPageEnd = TOLVA_PAGE_END("libraryPage");
constexpr const char* kPathsPageEnd = "presenter.selectedTab = 1; " TOLVA_PAGE_END("pathsPage");
constexpr const char* kAdaptersPageEnd = "presenter.selectedTab = 2; " TOLVA_PAGE_END("adaptersPage");
constexpr const char* kHealthPageEnd = "presenter.selectedTab = 3; " TOLVA_PAGE_END("healthPage");
#undef TOLVA_PAGE_END

// Scripts over the main window (Main.qml): `rootView` is its RootView. The model is shared by the
// screens, so each script first puts back the mode the others change; the searches come last and
// the first screen clears them (a reload, which ends after the script).
#define RESET                                                                      \
    "rootView.model.analysis.dismissRetro(); rootView.statusLine.line.dismiss(); " \
    "rootView.model.analysis.setRetroTimeRange('sevenDays');"
// `find(item, name)`: the first item of that object name below `item`, itself included.
#define FIND_ITEM                                                                                   \
    "const find = (item, name) => { if (item.objectName === name) return item;"                     \
    " for (let i = 0; i < item.children.length; ++i) { const found = find(item.children[i], name);" \
    " if (found) return found } return null };"
#define GROUP_ROWS                                               \
    "const list = rootView.conversationList; const groups = [];" \
    "for (let i = 0; i < list.rowCount(); ++i)"                  \
    "  if (list.data(list.index(i, 0), ConversationListModel.KindRole) === 'groupHeader') groups.push(i);"

// The first screen of each appearance also clears the search the last one left.
constexpr const char* kMainWindow = RESET "rootView.model.library.setSearchText('')";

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

// The search opened, and a word typed once the field shows, as a user types it: the field is a
// little taller than the magnifying glass it replaces, and the list's rows that slide away from the
// filter while the header grows can stop short of their places.
#define TOLVA_SEARCH(text)                                                              \
    RESET                                                                               \
    "rootView.sidebarSearch.expand(); (function() { let typed = false; return () => { " \
    "if (!typed) rootView.sidebarSearch.setText('" text "'); typed = true } })()"

// The search open on a word some titles hold.
constexpr const char* kSearchOpen = TOLVA_SEARCH("plan");

// A search that finds nothing: the empty state.
constexpr const char* kSearchEmpty = TOLVA_SEARCH("no title holds this");
#undef TOLVA_SEARCH

// The first group's folder actions.
constexpr const char* kGroupActions =
    "(function() {" RESET GROUP_ROWS "rootView.sidebar.rowItemAt(groups[0]).actionsPopover.open() })()";

// The open-in launcher's applications (the pictures' home has an editor, a file manager and a
// terminal). The generated projects' folders are not on this machine, so the button, offered only
// for a folder that exists, is shown as it is for one.
constexpr const char* kLauncher = RESET
    "rootView.detailToolbar.conversationToolbar.launcherButton.visible = true; "
    "rootView.detailToolbar.conversationToolbar.launcherButton.popover.open()";

// The welcome's steps in the main window, moved on by its default button.
constexpr const char* kOnboardingStep0 = "";
constexpr const char* kOnboardingStep1 = "rootView.onboardingFlow.activateDefault()";
constexpr const char* kOnboardingStep2 =
    "rootView.onboardingFlow.activateDefault(); rootView.onboardingFlow.activateDefault()";

// The dashboard opened from the sidebar's "Analyze usage".
constexpr const char* kAnalysisFromSidebar = RESET "rootView.conversationList.activateAction('analyzeUsage')";

// The window at its smallest (1024 × 640: a 1366 × 768 screen with a desktop panel).
#define SMALLEST "width = minimumWidth; height = minimumHeight; "
constexpr const char* kSmallest = SMALLEST RESET;
constexpr const char* kSmallestAnalysis =
    SMALLEST RESET "rootView.conversationList.activateAction('analyzeUsage')";
#undef SMALLEST

// The dashboard opened, once the search's list is in, while the sidebar's search filters the list:
// it says so under its title.
constexpr const char* kAnalysisOfASearch = RESET
    "rootView.model.library.setSearchText('plan'); (function() { let opened = false; return () => { "
    "if (!opened) rootView.conversationList.activateAction('analyzeUsage'); opened = true } })()";

// The dashboard over all time, the pointer resting on the newest day of the heat map's last column:
// its tooltip by that day, inside the chart, at the window's right edge.
constexpr const char* kAnalysisAllTimeNewestDay = "(function() {" RESET FIND_ITEM R"(
    rootView.model.analysis.setRetroTimeRange('allTime')
    rootView.conversationList.activateAction('analyzeUsage')
    return () => {
        const chart = find(rootView, 'activityHeatmap')
        if (chart)
            pointer.hoverNewestDay(chart)
    }
})())";

// A failure in the status line at the foot of the sidebar: a project copy that finds nothing.
constexpr const char* kStatusLineError =
    RESET "rootView.model.library.copyProjectConversations('/work/no-such-project', function() {})";

// The keys on the selected conversation's pin, reached from the keyboard: its focus ring.
constexpr const char* kKeyboardFocus = "(function() {" RESET FIND_ITEM R"(
    const row = rootView.conversationList.rowOfConversation(rootView.model.library.selectedConversationID)
    rootView.sidebar.listView.positionViewAtIndex(row, ListView.Contain)
    find(rootView.sidebar.rowItemAt(row), "pinButton").forceActiveFocus(Qt.TabFocusReason)
})())";

// The first switch of the settings' Library page, reached from the keyboard.
constexpr const char* kSettingsKeyboardFocus =
    "(function() {" FIND_ITEM "find(libraryPage, 'settingsToggle').forceActiveFocus(Qt.TabFocusReason) })()";

// The composer's field reached from the keyboard, under the transcript's end: its ring whole.
constexpr const char* kComposerKeyboardFocus =
    SHOW_TRANSCRIPT "(function() {" FIND_ITEM
                    "find(pane, 'composerField').forceActiveFocus(Qt.TabFocusReason) })()" TOLVA_UNTIL_STILL(
                        "transcriptView.list.positionViewAtEnd()");

#undef SHOW_TRANSCRIPT
#undef RESET
#undef GROUP_ROWS
#undef FIND_ITEM

}  // namespace

const std::vector<ShotScreen>& shotScreens() {
    static const std::vector<ShotScreen> screens = {
        {"main-window", "Main.qml", ShotLibrary::generatedHome, kMainWindow},
        {"about", "Main.qml", ShotLibrary::generatedHome, "aboutDialog.open()"},
        {"startup-error", "Main.qml", ShotLibrary::unopened, ""},
        // The first launch: its three steps (the import still running on the first), and the guide.
        {"onboarding-welcome", "OnboardingSheet.qml", ShotLibrary::generatedHome,
         "onboarding.refreshing = true; open()"},
        {"onboarding-workflow", "OnboardingSheet.qml", ShotLibrary::generatedHome,
         "onboarding.activateDefault(); open()"},
        {"onboarding-workflow-tall", "OnboardingSheet.qml", ShotLibrary::generatedHome,
         "onboarding.activateDefault(); open()", "", 1200, 1040},
        // The same steps in the main window at its first size (1200 × 760), reached by its buttons.
        {"onboarding-window-welcome", "Main.qml", ShotLibrary::firstRun, kOnboardingStep0},
        {"onboarding-window-workflow", "Main.qml", ShotLibrary::firstRun, kOnboardingStep1},
        {"onboarding-window-features", "Main.qml", ShotLibrary::firstRun, kOnboardingStep2},
        {"onboarding-features", "OnboardingSheet.qml", ShotLibrary::generatedHome,
         "onboarding.activateDefault(); onboarding.activateDefault(); open()"},
        {"workflow-guide", "WorkflowGuideSheet.qml", ShotLibrary::generatedHome, "open()"},
        {"workflow-guide-end", "WorkflowGuideSheet.qml", ShotLibrary::generatedHome,
         "open(); Qt.callLater(() => body.ScrollBar.vertical.position = 1)"},
        // The settings window's tabs, over the generated home and over an empty one.
        {"settings-library", "SettingsWindow.qml", ShotLibrary::generatedHome, ""},
        {"settings-paths", "SettingsWindow.qml", ShotLibrary::generatedHome, "presenter.selectedTab = 1"},
        // A root that names no folder, refused beside its field.
        {"settings-paths-refused", "SettingsWindow.qml", ShotLibrary::generatedHome,
         "presenter.selectedTab = 1; presenter.finishText('root:claude', "
         "'/no/such/folder')" TOLVA_UNTIL_STILL("pathsPage.positionViewAtIndex(9, ListView.Center)")},
        {"settings-adapters", "SettingsWindow.qml", ShotLibrary::generatedHome, "presenter.selectedTab = 2"},
        {"settings-health", "SettingsWindow.qml", ShotLibrary::generatedHome, "presenter.selectedTab = 3"},
        {"settings-library-archived", "SettingsWindow.qml", ShotLibrary::generatedHome, kLibraryPageEnd},
        {"settings-paths-end", "SettingsWindow.qml", ShotLibrary::generatedHome, kPathsPageEnd},
        {"settings-adapters-end", "SettingsWindow.qml", ShotLibrary::generatedHome, kAdaptersPageEnd},
        {"settings-health-end", "SettingsWindow.qml", ShotLibrary::generatedHome, kHealthPageEnd},
        {"settings-library-empty", "SettingsWindow.qml", ShotLibrary::emptyHome, ""},
        // A switch of the Library page reached from the keyboard: the same focus ring.
        {"settings-library-keyboard-focus", "SettingsWindow.qml", ShotLibrary::generatedHome,
         kSettingsKeyboardFocus},
        {"settings-paths-empty", "SettingsWindow.qml", ShotLibrary::emptyHome, "presenter.selectedTab = 1"},
        {"settings-adapters-empty", "SettingsWindow.qml", ShotLibrary::emptyHome,
         "presenter.selectedTab = 2"},
        {"settings-health-empty", "SettingsWindow.qml", ShotLibrary::emptyHome, "presenter.selectedTab = 3"},
        // A home where no tool was used: where each source was looked for, in the window and in
        // place of the dashboard.
        {"main-window-empty-library", "Main.qml", ShotLibrary::emptyHome,
         "rootView.model.analysis.dismissRetro()"},
        {"main-window-empty-library-dashboard", "Main.qml", ShotLibrary::emptyHome,
         "rootView.model.analysis.prepareRetro()"},
        {"main-window-groups-collapsed", "Main.qml", ShotLibrary::generatedHome, kGroupsCollapsed},
        {"main-window-group-actions", "Main.qml", ShotLibrary::generatedHome, kGroupActions},
        {"main-window-open-in", "Main.qml", ShotLibrary::generatedHome, kLauncher},
        {"main-window-analysis", "Main.qml", ShotLibrary::generatedHome, kAnalysisFromSidebar},
        {"main-window-analysis-heatmap-tooltip", "Main.qml", ShotLibrary::generatedHome,
         kAnalysisAllTimeNewestDay},
        {"main-window-status-error", "Main.qml", ShotLibrary::generatedHome, kStatusLineError},
        {"main-window-keyboard-focus", "Main.qml", ShotLibrary::generatedHome, kKeyboardFocus},
        {"main-window-smallest", "Main.qml", ShotLibrary::generatedHome, kSmallest},
        {"main-window-smallest-analysis", "Main.qml", ShotLibrary::generatedHome, kSmallestAnalysis},
        {"main-window-search", "Main.qml", ShotLibrary::generatedHome, kSearchOpen},
        {"main-window-search-empty", "Main.qml", ShotLibrary::generatedHome, kSearchEmpty},
        {"main-window-analysis-search", "Main.qml", ShotLibrary::generatedHome, kAnalysisOfASearch},
        {"analysis-time-range-open", "AnalysisView.qml", ShotLibrary::generatedHome,
         "timeRangeMenu.popup.open()", "realistic"},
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
        {"composer-keyboard-focus", "DetailPane.qml", ShotLibrary::transcriptFixture, kComposerKeyboardFocus,
         "", 840},
        {"seed-preflight", "SeedPreflightSheet.qml", ShotLibrary::seedPreflightFixture, ""},
        {"skills-overview", "RootView.qml", ShotLibrary::skillsHome, TOLVA_SKILLS("", "", "false")},
        {"skills-search", "RootView.qml", ShotLibrary::skillsHome, TOLVA_SKILLS("review", "", "false")},
        {"skills-no-results", "RootView.qml", ShotLibrary::skillsHome,
         TOLVA_SKILLS("kubernetes", "", "false")},
        {"skills-uninstall-all", "RootView.qml", ShotLibrary::skillsHome, TOLVA_SKILLS("", "", "true")},
        {"skill-detail", "RootView.qml", ShotLibrary::skillsHome, TOLVA_SKILLS("", "code-review", "false")},
        // The whole window in the skills manager: its navigation bar, the skill's name as title.
        {"main-window-skill-detail", "Main.qml", ShotLibrary::skillsHome,
         TOLVA_SKILLS("", "code-review", "false")},
        {"skill-detail-end", "SkillsManagerDetailPane.qml", ShotLibrary::skillsHome,
         TOLVA_DETAIL_AT_END("code-review"), "", 840},
        {"skill-detail-all-tools", "RootView.qml", ShotLibrary::skillsHome,
         TOLVA_SKILLS("", "tolva", "false")},
        {"skill-detail-plugin", "SkillsManagerDetailPane.qml", ShotLibrary::skillsHome,
         TOLVA_DETAIL_AT_END("sql-migrations"), "", 840},
    };
    return screens;
}

#undef TOLVA_SKILLS
#undef TOLVA_DETAIL_AT_END
#undef TOLVA_UNTIL_STILL

}  // namespace tolva::shots
