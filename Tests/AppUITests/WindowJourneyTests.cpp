// Journeys through the main window as a new user takes them, by clicks and keys only: the skills
// manager and the way back, an activity group opened and closed, a deep analysis, a report of
// another filter, an import failure, an export and a start-up failure with the welcome pending;
// on a desktop of its own: a first run that finds nothing, the welcome in the smallest window, the
// keys, and the open-in launcher; a root typed into the settings, the dashboard following the
// search, a rejected key replaced and removed, the composer's tool through settings changes and
// Tab out of its field, every view in the smallest window, and Escape and scrolling in the sheets.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QSignalSpy>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>

#include "WindowJourneyFixture.h"

namespace tolva {
namespace {

using testing::ScriptedReply;
using testing::SessionEntry;

constexpr const char* kAlphaSession = "a1a1a1a1-0000-4000-8000-000000000001";
constexpr const char* kBetaSession = "b2b2b2b2-0000-4000-8000-000000000002";

// A session with internal activity between its answers: tool calls whose outputs run over several
// lines, so that an opened group is much taller than a closed one.
std::vector<SessionEntry> alphaSession() {
    std::string log;
    for (int i = 1; i <= 14; ++i) log += "importer.py:" + std::to_string(i * 7) + ": skip row\n";
    return {
        SessionEntry::user("Why does the alpha importer drop rows?"),
        SessionEntry::assistant("Let me look at the importer."),
        SessionEntry::call("toolu_1", "grep -n skip importer.py"),
        SessionEntry::result("toolu_1", log),
        SessionEntry::call("toolu_2", "sed -n 1,40p importer.py"),
        SessionEntry::result("toolu_2", log + log),
        SessionEntry::assistant("The importer skips every row whose first cell is empty."),
        SessionEntry::user("Please fix it."),
        SessionEntry::assistant("Fixed: blank first cells are now read as empty values."),
    };
}

std::vector<SessionEntry> betaSession() {
    return {SessionEntry::user("Deploy the beta site"), SessionEntry::assistant("Deployed to staging.")};
}

class WindowJourneyTests : public testing::WindowJourneyFixture {
protected:
    void writeTwoProjects() {
        writeClaudeSession("alpha", kAlphaSession, alphaSession());
        writeClaudeSession("beta", kBetaSession, betaSession(), kNow - 7200);
    }
    // The status line's text, or "" while it is hidden.
    QString statusLineText() const {
        QQuickItem* text = named("statusLineText");
        return text ? text->property("text").toString() : QString();
    }
    // A session of 24 questions ("Step 1 of the gamma migration?", …) with long answers: its
    // transcript is several pages long.
    void writeLongGammaSession() {
        std::vector<SessionEntry> steps;
        for (int i = 1; i <= 24; ++i) {
            steps.push_back(SessionEntry::user("Step " + std::to_string(i) + " of the gamma migration?"));
            steps.push_back(
                SessionEntry::assistant(std::string(600, 'x') + " done with step " + std::to_string(i)));
        }
        writeClaudeSession("gamma", "c3c3c3c3-0000-4000-8000-000000000003", steps, kNow - 3600);
    }
    // Forty sessions, "Question number 0" to "Question number 39", the newest first, in seven
    // project folders: more than the sidebar shows at once. Returns their conversation ids.
    std::vector<std::string> writeFortySessions() {
        std::vector<std::string> ids;
        for (int i = 0; i < 40; ++i) {
            char session[40];
            std::snprintf(session, sizeof session, "c0c0c0c0-0000-4000-8000-%012d", i);
            ids.push_back(writeClaudeSession("project-" + std::to_string(i % 7), session,
                                             {SessionEntry::user("Question number " + std::to_string(i)),
                                              SessionEntry::assistant("Answer")},
                                             kNow - 86400 - 600.0 * i));
        }
        return ids;
    }
    // Clicks the one shown item of that name that reads `text`: a sidebar row, where the toolbar's
    // title may read the same ("actionRow", or "title" for a conversation's row).
    void clickNamedReading(const QString& objectName, const QString& text, Work work = Work::run) {
        const auto items = shownItems([&](QQuickItem* item) {
            return item->objectName() == objectName && item->property("text").toString() == text;
        });
        ASSERT_EQ(items.size(), 1) << objectName.toStdString() << ": " << text.toStdString();
        click(items.first(), work);
    }
    QString navigationTitle() const {
        QQuickItem* title = named("navigationTitle");
        return title ? title->property("text").toString() : QString();
    }
    // An answer of the messages API that says `text`.
    static ScriptedReply messagesReply(const std::string& text) {
        return ScriptedReply::status(
            200, nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}.dump());
    }
    // "Analyze usage" over the two projects, its Quality tab, and "Run Deep Analysis".
    void runDeepAnalysisOfTwoProjects() {
        clickText("Analyze usage");
        ASSERT_TRUE(waitUntil([&] { return tileValue("Conversations") == "2"; }));
        clickText("Quality");
        clickNamed("runDeepAnalysisButton");
    }
};

// The skills manager has a way back: its navigation bar's button, Escape and Alt+Left; its detail's
// title is the skill's name.
TEST_F(WindowJourneyTests, TheSkillsManagerLeadsBackToTheConversations) {
    writeTwoProjects();
    launch();
    ASSERT_NE(showingText("Analyze usage"), nullptr);

    const auto openSkills = [&] {
        clickText("Skills");
        return waitUntil([&] { return named("skillsNavigationBar") && !model->skills().isScanningSkills(); });
    };
    const auto backAtTheConversations = [&] {
        return showingText("Analyze usage") && !named("skillsNavigationBar") &&
               model->viewMode() == AppModel::ViewMode::conversations;
    };

    ASSERT_TRUE(openSkills());
    EXPECT_EQ(showingText("Analyze usage"), nullptr);  // the action rows give way to the bar
    EXPECT_NE(showingText("Conversations"), nullptr);
    EXPECT_NE(named("skillsRefreshButton"), nullptr);
    EXPECT_EQ(navigationTitle(), "Skills");
    // The built-in skill was installed at the first launch; its row opens its detail.
    const auto rows = shownNamed("skillRow");
    ASSERT_FALSE(rows.isEmpty());
    const QString skillName = rows.first()->property("name").toString();
    click(rows.first());
    EXPECT_EQ(navigationTitle(), skillName);

    clickText("Conversations");
    EXPECT_TRUE(backAtTheConversations());

    ASSERT_TRUE(openSkills());
    press(Qt::Key_Escape);
    EXPECT_TRUE(backAtTheConversations());

    ASSERT_TRUE(openSkills());
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(backAtTheConversations());

    // The guide opens from the bar too, over the skills manager.
    ASSERT_TRUE(openSkills());
    clickNamed("skillsGuideButton");
    EXPECT_TRUE(waitUntil([&] { return showingText("Using Tolva") != nullptr; }));
    clickText("Close");
    EXPECT_TRUE(waitUntil([&] { return showingText("Using Tolva") == nullptr; }));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Opening and closing an internal-activity group changes only the rows under its header: the rows
// stay one under the other at once, with nothing drawn over its neighbour.
TEST_F(WindowJourneyTests, AnActivityGroupOpensAndClosesWithoutRowsOverlapping) {
    writeTwoProjects();
    launch();
    clickText("Why does the alpha importer drop rows?");
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") && showingText("Internal activity"); }));
    QQuickItem* list = named("transcriptList");
    const int closedRows = list->property("count").toInt();

    // In the frames drawn right after the click and a while later.
    const auto expectNoOverlap = [&](const char* when) {
        for (int look = 0; look < 4; ++look) {
            drawFrame();
            const auto overlap = overlappingRows(list);
            EXPECT_FALSE(overlap) << when << ": rows " << overlap->first << " and " << overlap->second;
            if (overlap) return;
            deliverEventsOnly(60);
        }
    };

    clickText("Internal activity");
    EXPECT_GT(list->property("count").toInt(), closedRows);
    expectNoOverlap("opened");

    clickText("Internal activity");
    EXPECT_EQ(list->property("count").toInt(), closedRows);
    expectNoOverlap("closed");
}

// A deep analysis that succeeds shows its result on the dashboard at once: the completion line and
// the recommendations, and no second "Run Deep Analysis" that would spend the credit again.
TEST_F(WindowJourneyTests, ADeepAnalysisShowsItsVerdictsAndRecommendations) {
    const std::string alphaID = std::string("claude:") + kAlphaSession;
    const std::string verdicts =
        nlohmann::json::array({{{"conversationID", alphaID},
                                {"frustrationScore", 6},
                                {"errorScore", 2},
                                {"issueCategory", "wrong_approach"},
                                {"summary", "The importer kept skipping rows."},
                                {"keyQuote", nullptr},
                                {"suggestedAction", nullptr}},
                               {{"conversationID", std::string("claude:") + kBetaSession},
                                {"frustrationScore", 1},
                                {"errorScore", 1},
                                {"issueCategory", "none"},
                                {"summary", "No issues detected"},
                                {"keyQuote", nullptr},
                                {"suggestedAction", nullptr}}})
            .dump();
    const std::string recommendations =
        nlohmann::json::array({{{"id", "rec-1"},
                                {"type", "editInstructions"},
                                {"title", "Describe blank cells in CLAUDE.md"},
                                {"detail", "State how empty first cells are read."},
                                {"actionLabel", "Open file"},
                                {"actionContext", nullptr},
                                {"draftContent", nullptr},
                                {"severity", 2}}})
            .dump();
    messagesAPIReplies = {messagesReply(verdicts), messagesReply(recommendations)};
    writeTwoProjects();
    launch();

    runDeepAnalysisOfTwoProjects();
    // No key anywhere yet: the key row asks for one.
    ASSERT_TRUE(waitUntil([&] { return named("apiKeyField") != nullptr; }));
    clickNamed("apiKeyField");
    type("sk-ant-journey");
    clickNamed("saveAndRunButton");

    ASSERT_TRUE(waitUntil([&] { return showingText("Deep analysis complete") != nullptr; }))
        << model->analysis().deepAnalysisError().value_or("no error") << " running "
        << model->analysis().isRunningDeepAnalysis() << " requests " << messagesAPI->requests().size();
    EXPECT_NE(showingText("Describe blank cells in CLAUDE.md"), nullptr);
    EXPECT_EQ(named("runDeepAnalysisButton"), nullptr);
    EXPECT_EQ(tileValue("Flagged"), "1");
    ASSERT_EQ(messagesAPI->requests().size(), 2u);
    EXPECT_EQ(messagesAPI->requests()[0].header("x-api-key"), "sk-ant-journey");
}

// A report loaded afresh for another filter shows the loading placeholder, never the previous
// filter's figures, and then its own.
TEST_F(WindowJourneyTests, AnotherFiltersReportShowsThePlaceholderThenItsFigures) {
    writeTwoProjects();
    launch();
    clickText("Analyze usage");
    ASSERT_TRUE(waitUntil([&] { return tileValue("Conversations") == "2"; }));
    clickNamedReading("actionRow", "Analyze usage");  // back to the conversations
    clickNamed("searchButton");
    type("alpha");
    ASSERT_TRUE(waitUntil([&] { return model->library().conversations().size() == 1; }));

    clickNamedReading("actionRow", "Analyze usage", Work::hold);
    EXPECT_NE(named("retroLoadingPlaceholder"), nullptr);
    EXPECT_NE(showingText("Loading conversations…"), nullptr);
    EXPECT_EQ(tileValue("Conversations"), "");  // not the two of the other filter
    EXPECT_EQ(named("retroLoadingBar"), nullptr);

    EXPECT_TRUE(waitUntil([&] { return tileValue("Conversations") == "1"; }));
    EXPECT_EQ(named("retroLoadingPlaceholder"), nullptr);
}

// A source that fails to import says so at the foot of the sidebar, in the sync's words, until
// the user dismisses it.
TEST_F(WindowJourneyTests, AnImportFailureShowsInTheStatusLineUntilDismissed) {
    writeTwoProjects();
    breakGooseImport();
    launch();
    ASSERT_TRUE(model->status().writerError().has_value());
    EXPECT_TRUE(statusLineText().startsWith("Goose: ")) << statusLineText().toStdString();
    EXPECT_EQ(statusLineText().toStdString(), *model->status().writerError());
    EXPECT_FALSE(model->settings().conversationRepliesEnabled());  // where the composer shows nothing

    clickNamed("statusLineDismiss");
    EXPECT_EQ(named("statusLine"), nullptr);
}

// A settings file with one value a hand edit got wrong: its other settings are used, and the foot of
// the sidebar says which setting was passed over, through the first sync, until dismissed.
TEST_F(WindowJourneyTests, ASettingsFileReadInPartSaysSoInTheStatusLine) {
    writeTwoProjects();
    home.write(environment.settingsFileURL.lexically_relative(home.path()).string(),
               R"({"sidebarWidth":"wide","groupConversationsByProject":false})");
    launch();
    EXPECT_FALSE(model->settings().store().snapshot().groupConversationsByProject);
    EXPECT_EQ(statusLineText().toStdString(), "The settings file \u201c" +
                                                  environment.settingsFileURL.string() +
                                                  "\u201d has a value of the wrong type, so the setting "
                                                  "\u201csidebarWidth\u201d keeps its default.");
    clickNamed("statusLineDismiss");
    EXPECT_EQ(named("statusLine"), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A settings folder linked elsewhere (a dotfiles repository) takes nothing from the window's start,
// not the key the start moves out of the user defaults: the foot of the sidebar says why, and the
// key stays where it was.
TEST_F(WindowJourneyTests, AStartWritesNothingThroughALinkedSettingsFolder) {
    writeTwoProjects();
    testing::TemporaryDirectory dotfiles;
    dotfiles.write("README", "my dotfiles\n");
    const std::filesystem::path link = environment.settingsFileURL.parent_path();
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(dotfiles.path(), link);
    AppSettingsSnapshot earlier;
    earlier.anthropicAPIKey = "sk-ant-earlier";
    defaults.setData(AppIdentity::settingsStorageKey, earlier.encode());

    launch();
    std::vector<std::filesystem::path> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dotfiles.path()))
        listing.push_back(entry.path().filename());
    EXPECT_EQ(listing, std::vector<std::filesystem::path>{"README"});
    EXPECT_EQ(statusLineText().toStdString(), "The library\u2019s folder \u201c" + link.string() +
                                                  "\u201d is a symbolic link; Tolva does not follow "
                                                  "links to its library.");
    EXPECT_EQ(AppSettingsSnapshot::decode(*defaults.data(AppIdentity::settingsStorageKey))->anthropicAPIKey,
              "sk-ant-earlier");
}

// An export reports its failure and then its success in the status line, whatever the settings.
TEST_F(WindowJourneyTests, AnExportShowsItsFailureAndThenItsStatus) {
    writeTwoProjects();
    launch();
    clickText("Deploy the beta site");
    ASSERT_TRUE(waitUntil([&] { return named("exportConversationButton") != nullptr; }));

    savePanel->answer = home.path() / "no such folder" / "beta.txt";
    clickNamed("exportConversationButton");
    ASSERT_TRUE(model->status().writerError().has_value());
    EXPECT_EQ(statusLineText().toStdString(), *model->status().writerError());

    savePanel->answer = home.path() / "beta.txt";
    clickNamed("exportConversationButton");
    EXPECT_EQ(statusLineText(), "Transcript exported");
    EXPECT_TRUE(std::filesystem::exists(home.path() / "beta.txt"));
}

// A start-up failure's alert opens above the first launch's welcome: its button takes the click.
TEST_F(WindowJourneyTests, AStartupErrorShowsAboveTheWelcome) {
    keepWelcomePending();
    makeLibraryUnopenable();
    launch();
    ASSERT_TRUE(model->startupError().has_value());
    ASSERT_TRUE(model->settings().showOnboarding());
    ASSERT_NE(showingText("Startup Error"), nullptr);
    clickText("OK");
    EXPECT_FALSE(model->startupError().has_value());
    EXPECT_EQ(showingText("Startup Error"), nullptr);
    EXPECT_TRUE(model->settings().showOnboarding());
}

// The sidebar opens at its top, with the action rows and the search in view, however long the
// list; a conversation selected from the dashboard (a flagged one, far down the list) is brought
// into view.
TEST_F(WindowJourneyTests, TheSidebarOpensAtItsTopAndShowsAConversationSelectedElsewhere) {
    // "Question number 32" is the last row its folder's group shows, at the foot of the fifth group.
    const std::string flagged = writeFortySessions()[32];
    const std::string verdicts = nlohmann::json::array({{{"conversationID", flagged},
                                                         {"frustrationScore", 8},
                                                         {"errorScore", 5},
                                                         {"issueCategory", "misunderstanding"},
                                                         {"summary", "The answer missed the question."},
                                                         {"keyQuote", nullptr},
                                                         {"suggestedAction", nullptr}}})
                                     .dump();
    for (const std::string& text : {verdicts, std::string("[]")}) {
        messagesAPIReplies.push_back(ScriptedReply::status(
            200, nlohmann::json{{"content", {{{"type", "text"}, {"text", text}}}}}.dump()));
    }
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) { settings.anthropicAPIKey = "sk-ant-journey"; });
    launch();

    QQuickItem* list = named("conversationList");
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    EXPECT_NE(showingText("Analyze usage"), nullptr);
    EXPECT_NE(named("searchButton"), nullptr);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(),
                     list->property("originY").toDouble() - list->property("topMargin").toDouble());
    const auto rowShown = [&](const std::string& id) {
        return !shownItems([&](QQuickItem* item) {
                    return item->objectName() == "conversationRow" &&
                           item->property("conversationID").toString().toStdString() == id;
                }).isEmpty();
    };
    EXPECT_FALSE(rowShown(flagged));

    clickText("Analyze usage");
    clickText("Quality");
    clickNamed("runDeepAnalysisButton");
    ASSERT_TRUE(waitUntil([&] { return showingText("Question number 32") != nullptr; }));
    clickText("Question number 32");
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
    EXPECT_EQ(model->library().selectedConversationID(), flagged);
    EXPECT_TRUE(waitUntil([&] { return rowShown(flagged); }));
}

// --- The window on a desktop of its own: the first run, the welcome, the keys, the launcher ---

// Is the whole item inside the window and inside every clipping ancestor (nothing of it cut off)?
bool whollyInView(QQuickItem* item) {
    if (!item || !item->isVisible() || !item->window()) return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && !at->mapRectToScene(QRectF(0, 0, at->width(), at->height())).contains(rect))
            return false;
    }
    return QRectF(0, 0, item->window()->width(), item->window()->height()).contains(rect);
}

// The items of that name drawn under `root`, in tree order.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == objectName) found << child;
        found << itemsNamed(child, objectName);
    }
    return found;
}

// The settings window, once the main window made it.
QQuickWindow* settingsWindowOf(QQuickWindow* main) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->objectName() == "settingsWindow" && window->transientParent() == main)
            return qobject_cast<QQuickWindow*>(window);
    }
    return main->findChild<QQuickWindow*>("settingsWindow");
}

// The settings' page of that name, when it is the one the settings window shows.
bool showsSettingsPage(QQuickWindow* settings, const char* page) {
    if (!settings || !settings->isVisible()) return false;
    auto* item = settings->findChild<QQuickItem*>(page);
    return item && item->isVisible();
}

// A first run in a home where no tool was ever used: the welcome says nothing was found and where
// each source was looked for, its button opens the settings at the Paths tab (Escape closes them),
// the window says the same in place of its empty detail, and "Refresh Sources" finds a session
// written since.
TEST_F(WindowJourneyTests, AFirstRunOnAnEmptyHomeSaysWhereItLookedAndLeadsToThePaths) {
    keepWelcomePending();
    launch();
    ASSERT_TRUE(model->settings().showOnboarding());
    deliverEventsOnly(400);  // the welcome grows to hold what the sync found
    drawFrame();
    QQuickItem* welcome = named("welcomeNoHistory");
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(isShown(itemsNamed(welcome, "noHistoryTitle").value(0)));
    QStringList places;
    for (QQuickItem* locations : itemsNamed(welcome, "searchedLocations"))
        places << locations->property("text").toString();
    EXPECT_TRUE(places.contains("~/.claude")) << places.join(" | ").toStdString();
    EXPECT_TRUE(places.contains("~/.codex")) << places.join(" | ").toStdString();

    // The welcome's own button (the window behind it shows the same panel).
    click(itemsNamed(welcome, "openPathsSettingsButton").value(0));
    QQuickWindow* settings = settingsWindowOf(window());
    ASSERT_TRUE(waitUntil([&] { return showsSettingsPage(settings, "pathsPage"); }));
    EXPECT_FALSE(showsSettingsPage(settings, "libraryPage"));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == settings; }));
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !settings->isVisible(); }));

    for (const char* title : {"Next", "Next", "Start Exploring"}) {
        QQuickItem* next = named("defaultButton");
        ASSERT_NE(next, nullptr) << title;
        ASSERT_EQ(next->property("text").toString(), title);
        click(next);
    }
    ASSERT_TRUE(waitUntil([&] { return !model->settings().showOnboarding(); }));
    EXPECT_NE(named("dashboardNoHistory"), nullptr);  // in place of the empty detail

    // A tool used since: "Refresh Sources" finds it, and the dashboard has something to show.
    writeClaudeSession("alpha", kAlphaSession, alphaSession());
    clickNamed("refreshSourcesButton");
    ASSERT_TRUE(waitUntil([&] { return model->library().conversations().size() == 1; }));
    EXPECT_EQ(named("dashboardNoHistory"), nullptr);
    clickText("Analyze usage");
    EXPECT_TRUE(waitUntil([&] { return tileValue("Conversations") == "1"; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The welcome in the smallest window (1024 × 640): on every step its buttons are wholly in view,
// the tall step scrolls inside the sheet, and its buttons lead to the end.
TEST_F(WindowJourneyTests, TheWelcomeInTheSmallestWindowReachesItsLastStepByClicks) {
    keepWelcomePending();
    writeTwoProjects();
    launch();
    ASSERT_EQ(window()->minimumSize(), QSize(1024, 640));
    window()->resize(window()->minimumSize());

    bool scrolled = false;
    for (const char* title : {"Next", "Next", "Start Exploring"}) {
        deliverEventsOnly(400);  // the sheet's height follows its step
        drawFrame();
        QQuickItem* next = named("defaultButton");
        ASSERT_NE(next, nullptr) << title;
        EXPECT_EQ(next->property("text").toString(), title);
        EXPECT_TRUE(whollyInView(next)) << title;
        if (QQuickItem* back = named("backButton")) {
            EXPECT_TRUE(whollyInView(back)) << title;
        }
        QQuickItem* scroller = named("onboardingStepScroller");
        ASSERT_NE(scroller, nullptr);
        scrolled = scrolled || scroller->property("contentHeight").toDouble() > scroller->height();
        click(next);
    }
    EXPECT_TRUE(scrolled);  // one step is taller than the window: it scrolls
    EXPECT_TRUE(waitUntil([&] { return !model->settings().showOnboarding(); }));
    EXPECT_NE(showingText("Analyze usage"), nullptr);
}

// The window's keys: ↓ and ↑ select the next and previous conversation as a click does, Page Down,
// End and Home scroll the transcript, Ctrl+F reaches the search, Ctrl+, and Ctrl+W open and close
// the settings.
TEST_F(WindowJourneyTests, TheKeysMoveTheSelectionScrollTheTranscriptAndReachTheSearch) {
    writeLongGammaSession();
    writeTwoProjects();
    launch();

    const auto rowIDs = [&] {
        QStringList ids;
        for (QQuickItem* row : shownNamed("conversationRow"))
            ids << row->property("conversationID").toString();
        return ids;
    };
    const auto selected = [&] {
        return QString::fromStdString(model->library().selectedConversationID().value_or(""));
    };
    const QStringList ids = rowIDs();
    ASSERT_EQ(ids.size(), 3);
    click(shownNamed("conversationRow").first());
    ASSERT_EQ(selected(), ids[0]);
    const QString firstTitle = navigationTitle();

    press(Qt::Key_Down);
    EXPECT_EQ(selected(), ids[1]);
    EXPECT_NE(navigationTitle(), firstTitle);  // its transcript shows, as after a click
    press(Qt::Key_Down);
    press(Qt::Key_Down);  // past the last row: stays
    EXPECT_EQ(selected(), ids[2]);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(selected(), ids[0]);
    EXPECT_EQ(navigationTitle(), firstTitle);

    // The long session's transcript.
    while (!navigationTitle().startsWith("Step 1 of the gamma")) {
        const QString before = selected();
        press(Qt::Key_Down);
        ASSERT_NE(selected(), before) << "no gamma row";
    }
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") != nullptr; }));
    QQuickItem* transcript = named("transcriptList");
    const auto atEnd = [&] { return transcript->property("atYEnd").toBool(); };
    const auto atStart = [&] { return transcript->property("atYBeginning").toBool(); };
    ASSERT_TRUE(atStart());
    press(Qt::Key_PageDown);
    const double onePage = transcript->property("contentY").toDouble();
    EXPECT_GT(onePage - transcript->property("originY").toDouble(), transcript->height() / 2);
    EXPECT_FALSE(atEnd());
    press(Qt::Key_End);
    EXPECT_TRUE(waitUntil(atEnd));
    press(Qt::Key_PageUp);
    EXPECT_FALSE(atEnd());
    press(Qt::Key_Home);
    EXPECT_TRUE(waitUntil(atStart));

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return named("searchField") && named("searchField")->hasActiveFocus(); }));
    type("beta");
    EXPECT_TRUE(waitUntil([&] { return model->library().conversations().size() == 1; }));

    press(Qt::Key_Comma, Qt::ControlModifier);
    QQuickWindow* settings = settingsWindowOf(window());
    ASSERT_TRUE(waitUntil([&] { return showsSettingsPage(settings, "libraryPage"); }));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == settings; }));
    QTest::keyClick(settings, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The open-in launcher finds the desktop's file manager (the folders' default application) and
// its terminal (x-terminal-emulator) among the desktop entries of the tests' data folder, under
// their own names, and opens the conversation's folder with each.
TEST_F(WindowJourneyTests, TheLauncherOffersTheDesktopsFileManagerAndTerminal) {
    writeTwoProjects();
    launch();
    clickText("Deploy the beta site");
    clickNamed("openInButton");
    QStringList offered;
    for (QQuickItem* row : shownNamed("launcherRow")) offered << row->property("text").toString();
    EXPECT_EQ(offered, (QStringList{"Files", "Terminal"}));

    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + "/opened.log");
    const auto logged = [&] {
        if (!log.open(QIODevice::ReadOnly)) return QString();
        const QString text = QString::fromUtf8(log.readAll());
        log.close();
        return text;
    };
    const QString before = logged();
    const QString project = QString::fromStdString((home.path() / "beta").string());
    clickText("Files");
    EXPECT_EQ(named("launcherPopover"), nullptr);
    // The file manager gets the folder, and starts in it.
    ASSERT_TRUE(waitUntil([&] { return logged().size() > before.size(); }));
    EXPECT_TRUE(logged().mid(before.size()).startsWith(project + " file://" + project))
        << logged().toStdString();

    const QString afterFiles = logged();
    clickNamed("openInButton");
    clickText("Terminal");
    ASSERT_TRUE(waitUntil([&] { return logged().size() > afterFiles.size(); }));
    EXPECT_TRUE(logged().mid(afterFiles.size()).startsWith(project)) << logged().toStdString();
}

// --- Browsing and driving the window while the library follows the sources ---

// Is `item` inside `ancestor` (or `ancestor` itself)?
bool isWithin(const QQuickItem* item, const QQuickItem* ancestor) {
    for (; item; item = item->parentItem()) {
        if (item == ancestor) return true;
    }
    return false;
}

// The control that holds `item`: the nearest of its ancestors (itself included) that has a focus
// mark of its own.
QQuickItem* focusRingOf(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == "focusRing") return child;
        }
    }
    return nullptr;
}

// The list stays where the user scrolled it while the backstop refreshes a writable source every
// few seconds: the refreshes neither scroll it back to the selected conversation nor move the rows
// under the pointer.
TEST_F(WindowJourneyTests, TheListStaysWhereItWasScrolledWhileTheBackstopRefreshes) {
    backstopInterval = std::chrono::seconds(5);
    writeFortySessions();
    launch();
    clickText("Question number 0");  // the newest, at the top of the list
    ASSERT_EQ(navigationTitle(), "Question number 0");
    QQuickItem* list = named("conversationList");
    ASSERT_NE(list, nullptr);
    const double top = list->property("contentY").toDouble();
    // Its scroll bar's track, below the handle: the list moves half way down.
    QQuickItem* bar = named("conversationListScrollBar");
    ASSERT_NE(bar, nullptr);
    const QPoint onTrack = bar->mapToScene(QPointF(2, bar->height() * 0.75)).toPoint();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, onTrack);
    settle();
    drawFrame();
    const double scrolled = list->property("contentY").toDouble();
    ASSERT_GT(scrolled, top + 200);  // the selected row is out of view

    for (int refresh = 1; refresh <= 3; ++refresh) {
        ASSERT_TRUE(letABackstopRefreshPass()) << refresh;
        deliverEventsOnly();  // what the views queued for later
        drawFrame();
        EXPECT_EQ(list->property("contentY").toDouble(), scrolled) << "after refresh " << refresh;
    }
    // A row in view still takes its own click.
    const auto rows = shownNamed("conversationRow");
    ASSERT_GE(rows.size(), 3);
    QQuickItem* row = rows[rows.size() / 2];
    const std::string id = row->property("conversationID").toString().toStdString();
    click(row);
    EXPECT_EQ(model->library().selectedConversationID(), id);
    EXPECT_NEAR(list->property("contentY").toDouble(), scrolled, 1);  // at most aligned to a pixel
}

// An idle window over a writable source: the backstop syncs every five seconds, and a sync that
// changed nothing makes the window read nothing from the library and publish nothing anew.
TEST_F(WindowJourneyTests, AnIdleWindowOverAWritableSourceReadsAndRepublishesNothing) {
    backstopInterval = std::chrono::seconds(5);
    writeTwoProjects();
    launch();
    clickText("Deploy the beta site");
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") != nullptr; }));
    const int readsBefore = libraryReads();
    QSignalSpy lists(&model->library(), &LibraryFeature::libraryChanged);
    QSignalSpy selection(&model->library(), &LibraryFeature::selectionChanged);
    QSignalSpy detail(&model->library(), &LibraryFeature::conversationDetailChanged);

    for (int refresh = 1; refresh <= 6; ++refresh) ASSERT_TRUE(letABackstopRefreshPass()) << refresh;
    EXPECT_EQ(libraryReads(), readsBefore);
    EXPECT_EQ(lists.count(), 0);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(detail.count(), 0);

    // A session that changed is read and shown at the next refresh.
    writeClaudeSession(
        "beta", kBetaSession,
        {SessionEntry::user("Deploy the beta site"), SessionEntry::assistant("Deployed to staging."),
         SessionEntry::user("And to production?")},
        kNow - 7200);
    ASSERT_TRUE(letABackstopRefreshPass());
    EXPECT_GT(libraryReads(), readsBefore);
    EXPECT_TRUE(waitUntil([&] { return showingText("And to production?") != nullptr; }));
}

// Tab moves a visible mark from control to control through the sidebar; the row actions that
// change the library (pin, archive) take the keyboard only on the selected row, and Space there
// acts on that row alone and says so in the status line.
TEST_F(WindowJourneyTests, TabShowsWhereTheKeysGoAndSpaceActsOnlyOnTheFocusedRowAction) {
    writeTwoProjects();
    const std::string alpha = std::string("claude:") + kAlphaSession;
    const std::string beta = std::string("claude:") + kBetaSession;
    // A pinned row shows its pin though it is neither selected nor hovered.
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([&](AppSettingsSnapshot& settings) { settings.pinnedConversationIDs = {beta}; });
    launch();
    clickText("Why does the alpha importer drop rows?");
    ASSERT_EQ(model->library().selectedConversationID(), alpha);
    QQuickItem* sidebar = named("conversationList");
    ASSERT_NE(sidebar, nullptr);

    // From the search field down the sidebar.
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return named("searchField") && named("searchField")->hasActiveFocus(); }));
    QQuickItem* previousRing = nullptr;
    QPointF previousPlace;
    QQuickItem* selectedRowPin = nullptr;
    QSet<QQuickItem*> visited;
    for (int presses = 0; presses < 40 && !selectedRowPin; ++presses) {
        press(Qt::Key_Tab);
        QQuickItem* focused = window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        QQuickItem* ring = focusRingOf(focused);
        ASSERT_NE(ring, nullptr) << "no focus mark on " << focused->objectName().toStdString();
        EXPECT_TRUE(isShown(ring)) << focused->objectName().toStdString();
        const QPointF place = ring->mapToScene(QPointF(0, 0));
        EXPECT_TRUE(ring != previousRing || place != previousPlace) << "the mark did not move";
        previousRing = ring;
        previousPlace = place;
        visited << focused;
        if (!isWithin(focused, sidebar)) continue;
        const QString name = focused->objectName();
        if (name == "pinButton" || name == "archiveButton") {
            QQuickItem* row = focused->parentItem();
            while (row && row->objectName() != "conversationRow") row = row->parentItem();
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(row->property("conversationID").toString().toStdString(), alpha)
                << name.toStdString() << " of a row that is not selected took the keyboard";
            if (name == "pinButton") selectedRowPin = focused;
        }
    }
    ASSERT_NE(selectedRowPin, nullptr) << "Tab never reached the selected row's pin";
    EXPECT_GE(visited.size(), 4);  // the search, the headers and rows on the way

    press(Qt::Key_Space);
    EXPECT_EQ(model->settingsStore().snapshot().pinnedConversationIDs, (std::set<std::string>{alpha, beta}));
    EXPECT_EQ(statusLineText(), "Pinned “Why does the alpha importer drop rows?”");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The row of `list` (its index in the list's model) that holds `item`; -1 outside the list.
int listRowHolding(QQuickItem* item, QQuickItem* list) {
    const auto* rows = list->property("contentItem").value<QQuickItem*>();
    for (; item; item = item->parentItem()) {
        if (item->parentItem() == rows) return item->property("index").toInt();
    }
    return -1;
}

// The conversation whose sidebar row holds `item`, or "" when none does.
QString conversationHolding(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->objectName() == "conversationRow") return item->property("conversationID").toString();
    }
    return {};
}

// From the search, Tab goes down the whole conversation list in its order, past the rows the list
// has not built yet, and the list moves to show each control that takes the keys; Shift+Tab goes
// back up to its first row the same way.
TEST_F(WindowJourneyTests, TabGoesDownTheWholeListAndEachControlItReachesIsInView) {
    writeFortySessions();
    launch();
    QQuickItem* list = named("conversationList");
    ASSERT_NE(list, nullptr);
    const int rows = list->property("count").toInt();
    QSet<QString> shownAtFirst;
    for (QQuickItem* row : shownNamed("conversationRow")) shownAtFirst << conversationHolding(row);
    QSet<QString> reachedBelowTheFold;
    // Presses Tab (or Shift+Tab) until the keys reach row `end`: each press moves them along the
    // rows' order, to a control in view.
    const auto tabTo = [&](int end, Qt::KeyboardModifiers modifiers) {
        const int step = end > 0 ? 1 : -1;
        int lastRow = listRowHolding(window()->activeFocusItem(), list);
        for (int presses = 0; presses < 200 && lastRow != end; ++presses) {
            press(Qt::Key_Tab, modifiers);
            QQuickItem* focused = window()->activeFocusItem();
            ASSERT_NE(focused, nullptr);
            const int row = listRowHolding(focused, list);
            ASSERT_GE((row - lastRow) * step, 0) << "from row " << lastRow << " the keys went to " << row;
            ASSERT_GE(row, 0) << "the keys left the list at row " << lastRow;
            lastRow = row;
            QQuickItem* ring = focusRingOf(focused);
            ASSERT_NE(ring, nullptr) << focused->objectName().toStdString();
            EXPECT_TRUE(whollyInView(ring))
                << focused->objectName().toStdString() << " of row " << row << " took the keys out of view";
            const QString conversation = conversationHolding(focused);
            if (!conversation.isEmpty() && !shownAtFirst.contains(conversation))
                reachedBelowTheFold << conversation;
        }
        EXPECT_EQ(lastRow, end);
    };

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return named("searchField") && named("searchField")->hasActiveFocus(); }));
    tabTo(rows - 1, Qt::NoModifier);
    EXPECT_GE(reachedBelowTheFold.size(), 10);
    tabTo(0, Qt::ShiftModifier);
    EXPECT_EQ(window()->activeFocusItem()->property("text").toString(), "Analyze usage");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A pin moves the selected row to the top of its group; Tab from "Skills" then still goes down
// the rows in their order on screen, and reaches the selected row, its pin and its archive button
// right after its group's header.
TEST_F(WindowJourneyTests, AfterAPinMovesARowUpTabFollowsTheRowsNewOrder) {
    const std::vector<std::string> ids = writeFortySessions();
    launch();
    QQuickItem* list = named("conversationList");
    ASSERT_NE(list, nullptr);
    clickText("Question number 28");  // the last row its group shows
    ASSERT_EQ(model->library().selectedConversationID(), ids[28]);
    const auto pins = shownItems([&](QQuickItem* item) {
        return item->objectName() == "pinButton" && conversationHolding(item).toStdString() == ids[28];
    });
    ASSERT_EQ(pins.size(), 1);
    click(pins.first());
    ASSERT_TRUE(model->settingsStore().snapshot().pinnedConversationIDs.contains(ids[28]));
    deliverEventsOnly(400);  // the rows slide to their new places

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return named("searchField") && named("searchField")->hasActiveFocus(); }));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(window()->activeFocusItem()->property("text").toString(), "Skills");
    int lastRow = listRowHolding(window()->activeFocusItem(), list);
    QStringList selectedRowControls;
    int groupHeaderRow = -1;
    for (int presses = 0; presses < 40 && selectedRowControls.size() < 3; ++presses) {
        press(Qt::Key_Tab);
        QQuickItem* focused = window()->activeFocusItem();
        const int row = listRowHolding(focused, list);
        ASSERT_GE(row, lastRow) << "Tab jumped from row " << lastRow << " to " << row;
        lastRow = row;
        if (focused->objectName() == "groupToggle") groupHeaderRow = row;
        if (conversationHolding(focused).toStdString() == ids[28]) {
            EXPECT_EQ(row, groupHeaderRow + 1) << "the pinned row is not first in its group";
            selectedRowControls << focused->objectName();
        }
    }
    EXPECT_EQ(selectedRowControls, (QStringList{"selectButton", "pinButton", "archiveButton"}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Tab goes from the toolbar down the sidebar into the transcript, whose controls far below its
// visible part it reaches in their order, passing over the messages between; the transcript moves
// to show each of them. Shift+Tab goes back.
TEST_F(WindowJourneyTests, TabReachesTheTranscriptsControlsBelowItsVisiblePartAndShowsThem) {
    std::vector<SessionEntry> entries;
    const auto ask = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            entries.push_back(
                SessionEntry::user("Question " + std::to_string(i) + " about the delta build?"));
            entries.push_back(
                SessionEntry::assistant(std::string(600, 'y') + " answered " + std::to_string(i)));
        }
    };
    ask(1, 10);
    entries.push_back(SessionEntry::call("toolu_first", "make delta"));
    entries.push_back(SessionEntry::result("toolu_first", "built"));
    ask(11, 20);
    entries.push_back(SessionEntry::call("toolu_second", "make check"));
    entries.push_back(SessionEntry::result("toolu_second", "passed"));
    entries.push_back(SessionEntry::assistant("All done."));
    writeClaudeSession("delta", "d4d4d4d4-0000-4000-8000-000000000004", entries);
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) { settings.enableConversationReplies = true; });
    launch();
    clickText("Question 1 about the delta build?");
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") != nullptr; }));
    QQuickItem* transcript = named("transcriptList");
    const auto focusedActivityGroup = [&]() -> QQuickItem* {
        QQuickItem* focused = window()->activeFocusItem();
        return focused && focused->objectName() == "groupHeader" && isWithin(focused, transcript) ? focused
                                                                                                  : nullptr;
    };
    // Through the toolbar and the sidebar into the transcript, as they stand on screen.
    QQuickItem* toolbar = named("conversationToolbar");
    QQuickItem* sidebar = named("conversationList");
    QStringList parts;
    // Rows the transcript releases are deleted: the activity groups are held weakly.
    QPointer<QQuickItem> first;
    for (int presses = 0; presses < 20 && !first; ++presses) {
        press(Qt::Key_Tab);
        first = focusedActivityGroup();
        QQuickItem* focused = window()->activeFocusItem();
        const QString part = isWithin(focused, toolbar)      ? "toolbar"
                             : isWithin(focused, sidebar)    ? "sidebar"
                             : isWithin(focused, transcript) ? "transcript"
                                                             : "elsewhere";
        if (parts.isEmpty() || parts.last() != part) parts << part;
    }
    ASSERT_NE(first, nullptr) << "Tab never reached the first activity group";
    EXPECT_EQ(parts, (QStringList{"toolbar", "sidebar", "transcript"}));
    EXPECT_GT(transcript->property("contentY").toDouble(), transcript->height());
    EXPECT_TRUE(whollyInView(focusRingOf(first)));
    const int firstRow = listRowHolding(first, transcript);

    press(Qt::Key_Tab);
    QPointer<QQuickItem> second = focusedActivityGroup();
    ASSERT_NE(second, nullptr) << "Tab did not go on to the second activity group";
    EXPECT_GT(listRowHolding(second, transcript), firstRow + 10);
    EXPECT_TRUE(whollyInView(focusRingOf(second)));
    EXPECT_TRUE(!first || !isShown(first));

    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_NE(focusedActivityGroup(), nullptr);
    EXPECT_EQ(listRowHolding(focusedActivityGroup(), transcript), firstRow);
    EXPECT_TRUE(whollyInView(focusRingOf(focusedActivityGroup())));

    // Past the transcript's last control, the composer below it: its tool, then its field.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_TRUE(isWithin(window()->activeFocusItem(), named("composerBar"))) << "its tool picker";
    press(Qt::Key_Tab);
    EXPECT_EQ(window()->activeFocusItem(), named("composerField"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The window's keys work wherever the focus is: after a click into a message of the transcript,
// End and Home still scroll the transcript, and Ctrl+F still reaches the search.
TEST_F(WindowJourneyTests, TheWindowsKeysWorkAfterAClickIntoATranscriptMessage) {
    writeLongGammaSession();
    writeTwoProjects();
    launch();
    clickText("Step 1 of the gamma migration?");
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") != nullptr; }));
    QQuickItem* transcript = named("transcriptList");
    // The selectable text of the first message.
    const auto messages = shownItems([&](QQuickItem* item) {
        return isWithin(item, transcript) && item->inherits("QQuickTextEdit") &&
               item->property("text").toString() == "Step 1 of the gamma migration?";
    });
    ASSERT_FALSE(messages.isEmpty());
    click(messages.first());
    ASSERT_TRUE(isWithin(window()->activeFocusItem(), transcript));  // the text took the focus
    // A key no shortcut takes still reaches the text: what was chosen there is copied.
    QQuickItem* message = messages.first();
    const QPoint from = message->mapToScene(QPointF(1, message->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window(), from + QPoint(120, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, from + QPoint(120, 0));
    const QString chosen = message->property("selectedText").toString();
    ASSERT_FALSE(chosen.isEmpty());
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), chosen);

    press(Qt::Key_End);
    EXPECT_TRUE(waitUntil([&] { return transcript->property("atYEnd").toBool(); }));
    press(Qt::Key_Home);
    EXPECT_TRUE(waitUntil([&] { return transcript->property("atYBeginning").toBool(); }));
    press(Qt::Key_PageDown);
    EXPECT_FALSE(transcript->property("atYBeginning").toBool());
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return named("searchField") && named("searchField")->hasActiveFocus(); }));
}

// A project folder that went away after its conversation was shown: the launcher's click starts
// nothing and says why in the status line.
TEST_F(WindowJourneyTests, ALauncherClickForAFolderThatWentAwayShowsItsErrorInTheStatusLine) {
    writeTwoProjects();
    launch();
    clickText("Deploy the beta site");
    const std::filesystem::path project = home.path() / "beta";
    std::filesystem::remove_all(project);
    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + "/opened.log");
    const qint64 loggedBefore = log.size();

    clickNamed("openInButton");
    clickText("Files");
    EXPECT_EQ(named("launcherPopover"), nullptr);
    EXPECT_EQ(statusLineText().toStdString(),
              "Couldn't open \u201c" + project.string() + "\u201d in Files: the folder doesn't exist.");
    EXPECT_EQ(log.size(), loggedBefore);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// --- Settings › Paths, the dashboard's filter, the key after a failed run, the smallest window ---

// The first words of "Using Tolva", under its title.
const QString kGuideIntroduction =
    "Tolva works three ways: as a read-only CLI, as a bundled skill inside supported hosts, and as a "
    "linked-thread handoff when you want the app to launch a new coding conversation with transcript "
    "context.";

// One notch of the mouse wheel at a point of the window. Each notch comes 100 ms after the one
// before, as from a hand: notches stamped with one time are taken for one.
void turnWheel(QQuickWindow* window, QPointF at, bool down) {
    static ulong timestamp = 0;
    timestamp += 100;
    QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.setTimestamp(timestamp);
    QCoreApplication::sendEvent(window, &wheel);
}

// Turns the wheel over the middle of `list` until `item` is wholly in view; false when the list
// ends first.
bool scrollIntoView(QQuickItem* list, QQuickItem* item) {
    QQuickWindow* window = list->window();
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    for (int turn = 0; turn < 60 && !whollyInView(item); ++turn) {
        turnWheel(window, at, item->mapToScene(QPointF(0, 0)).y() > at.y());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window->grabWindow();
    }
    return whollyInView(item);
}

// The text field of the settings row titled `title` whose placeholder is `prompt`.
QQuickItem* settingsFieldOf(QQuickWindow* settings, const QString& title, const QString& prompt) {
    for (QQuickItem* field : itemsNamed(settings->contentItem(), "settingsField")) {
        if (!field->isVisible() || field->property("placeholderText").toString() != prompt) continue;
        for (QQuickItem* sibling : field->parentItem()->childItems()) {
            if (sibling->property("text").toString() == title) return field;
        }
    }
    return nullptr;
}

// The shown item of that name in the same settings row as `field`.
QQuickItem* besideField(QQuickItem* field, const QString& objectName) {
    for (QQuickItem* sibling : field->parentItem()->childItems()) {
        if (sibling->objectName() == objectName && sibling->isVisible()) return sibling;
    }
    return nullptr;
}

class SettingsJourneyTests : public WindowJourneyTests {
protected:
    // Ctrl+, then a click on the tab: the settings window at that page.
    QQuickWindow* openSettingsAt(const QString& tab) {
        press(Qt::Key_Comma, Qt::ControlModifier);
        QQuickWindow* settings = settingsWindowOf(window());
        EXPECT_TRUE(waitUntil([&] { return settings && settings->isVisible(); }));
        if (!settings) return nullptr;
        for (QQuickItem* button : itemsNamed(settings->contentItem(), "settingsTab")) {
            if (button->property("text").toString() == tab) clickIn(settings, button);
        }
        return settings;
    }
    void clickIn(QQuickWindow* in, QQuickItem* item) {
        ASSERT_TRUE(whollyInView(item)) << item->objectName().toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(in, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
        in->grabWindow();
    }
    // Types key by key, as a user slower than a sync: the work each key starts runs before the next.
    void typeSlowly(QQuickWindow* in, const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(in, c.toLatin1());
            settle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            settle();
        }
    }
    std::vector<SourceInstallation> claudeInstallations() const {
        std::vector<SourceInstallation> found;
        for (const SourceInstallation& installation : model->library().installations()) {
            if (installation.kind == SourceKind::claude) found.push_back(installation);
        }
        return found;
    }
};

// A Claude Code folder typed into its root field key by key is applied once, when Return ends the
// editing: one Claude Code installation, at the typed folder, replaces the one of the usual folder,
// whose conversation leaves the list. A folder that does not exist is refused beside the field.
TEST_F(SettingsJourneyTests, ARootTypedKeyByKeyIsAppliedOnceWhenItsEditingEnds) {
    writeTwoProjects();
    // The beta session lives in a Claude Code folder of its own.
    const std::filesystem::path elsewhere = home.path() / "elsewhere" / ".claude";
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / ".claude" / "projects")) {
        if (entry.path().filename().string().ends_with("-beta")) {
            std::filesystem::create_directories(elsewhere / "projects");
            std::filesystem::rename(entry.path(), elsewhere / "projects" / entry.path().filename());
        }
    }
    launch();
    ASSERT_EQ(claudeInstallations().size(), 1u);
    ASSERT_NE(showingText("Why does the alpha importer drop rows?"), nullptr);

    QQuickWindow* settings = openSettingsAt("Paths");
    ASSERT_TRUE(waitUntil([&] { return showsSettingsPage(settings, "pathsPage"); }));
    QQuickItem* field = settingsFieldOf(settings, "Claude Code", "Optional override path");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(scrollIntoView(settings->findChild<QQuickItem*>("pathsPage"), field));
    clickIn(settings, field);
    typeSlowly(settings, QString::fromStdString(elsewhere.string()));
    EXPECT_FALSE(model->settingsStore().snapshot().rootOverride(SourceKind::claude));  // nothing applied yet
    EXPECT_EQ(claudeInstallations().size(), 1u);

    QTest::keyClick(settings, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return !model->library().isRefreshing() && tasks->pendingCount() == 0 &&
               claudeInstallations().size() == 1 && claudeInstallations()[0].rootPath == elsewhere.string();
    })) << claudeInstallations().size();
    EXPECT_EQ(model->settingsStore().snapshot().rootOverride(SourceKind::claude), elsewhere.string());
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem* note = besideField(field, "settingsFieldNote");
        return note &&
               note->property("text").toString() == "In use: " + QString::fromStdString(elsewhere.string());
    }));
    EXPECT_TRUE(waitUntil([&] { return showingText("Deploy the beta site") != nullptr; }));
    EXPECT_EQ(showingText("Why does the alpha importer drop rows?"), nullptr);
    EXPECT_EQ(model->library().conversations().size(), 1u);

    // A folder that is not there: said beside the field, and the folder in use stays.
    clickIn(settings, field);
    QTest::keyClick(settings, Qt::Key_A, Qt::ControlModifier);
    typeSlowly(settings, "/nowhere/.claude");
    QTest::keyClick(settings, Qt::Key_Tab);  // leaving the field ends its editing
    settle();
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem* problem = besideField(field, "settingsFieldProblem");
        return problem &&
               problem->property("text").toString() == "No folder at this path: this override is not used.";
    }));
    EXPECT_EQ(field->property("text").toString(), "/nowhere/.claude");
    EXPECT_EQ(model->settingsStore().snapshot().rootOverride(SourceKind::claude), elsewhere.string());
    EXPECT_EQ(claudeInstallations().size(), 1u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The dashboard counts what the sidebar's search admits, says so, and follows every change of it:
// cleared, the figures of every conversation; typed while it is open, the figures of the search.
TEST_F(WindowJourneyTests, TheDashboardStatesAndFollowsTheSearchBothWays) {
    writeTwoProjects();
    launch();
    const auto filterNote = [&] {
        QQuickItem* note = named("dashboardFilterNote");
        return note ? note->property("text").toString() : QString();
    };
    clickNamed("searchButton");
    type("alpha");
    ASSERT_TRUE(waitUntil([&] { return model->library().conversations().size() == 1; }));
    clickText("Analyze usage");
    ASSERT_TRUE(waitUntil([&] { return tileValue("Conversations") == "1"; }));
    EXPECT_EQ(filterNote(), "Only conversations matching the search “alpha” are counted.");

    clickNamed("clearSearchButton");
    EXPECT_TRUE(waitUntil([&] { return tileValue("Conversations") == "2"; }))
        << tileValue("Conversations").toStdString();
    EXPECT_EQ(filterNote(), "");
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);

    clickNamed("searchField");
    type("beta");
    EXPECT_TRUE(waitUntil([&] { return tileValue("Conversations") == "1"; }))
        << tileValue("Conversations").toStdString();
    EXPECT_EQ(filterNote(), "Only conversations matching the search “beta” are counted.");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A stored key the service rejects is no dead end: the key row stays to replace it, the new key is
// stored once, in the owner-only settings file, and the settings say where it is and remove it.
TEST_F(SettingsJourneyTests, AKeyTheServiceRejectedIsReplacedOnTheDashboardAndRemovedInTheSettings) {
    messagesAPIReplies = {
        ScriptedReply::status(
            401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
        messagesReply("[]")};
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) { settings.anthropicAPIKey = "sk-ant-rejected"; });
    writeTwoProjects();
    launch();

    runDeepAnalysisOfTwoProjects();
    ASSERT_TRUE(waitUntil([&] { return named("apiKeyField") != nullptr; }))
        << model->analysis().deepAnalysisError().value_or("no error");
    EXPECT_EQ(named("apiKeyField")->property("placeholderText").toString(), "Replace the Anthropic API Key");
    clickNamed("apiKeyField");
    type("sk-ant-replacement");
    clickNamed("saveAndRunButton");
    ASSERT_TRUE(waitUntil([&] { return showingText("Deep analysis complete") != nullptr; }))
        << model->analysis().deepAnalysisError().value_or("no error");
    ASSERT_GE(messagesAPI->requests().size(), 2u);
    EXPECT_EQ(messagesAPI->requests()[0].header("x-api-key"), "sk-ant-rejected");
    EXPECT_EQ(messagesAPI->requests()[1].header("x-api-key"), "sk-ant-replacement");

    // Stored once: in the settings file, not in the user defaults beside it.
    const auto contents = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(contents(environment.settingsFileURL).find("sk-ant-replacement"), std::string::npos);
    EXPECT_EQ(contents(defaults.file()).find("sk-ant"), std::string::npos);

    QQuickWindow* settings = openSettingsAt("Adapters");
    ASSERT_TRUE(waitUntil([&] { return showsSettingsPage(settings, "adaptersPage"); }));
    QQuickItem* remove = nullptr;
    for (QQuickItem* button : itemsNamed(settings->contentItem(), "actionButton")) {
        if (button->isVisible() && button->property("text").toString() == "Remove Key") remove = button;
    }
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(scrollIntoView(settings->findChild<QQuickItem*>("adaptersPage"), remove));
    clickIn(settings, remove);
    EXPECT_EQ(model->settingsStore().snapshot().anthropicAPIKey, "");
    EXPECT_EQ(contents(environment.settingsFileURL).find("sk-ant"), std::string::npos);
    EXPECT_TRUE(waitUntil([&] {
        for (QQuickItem* item : itemsNamed(settings->contentItem(), "")) {
            if (item->isVisible() && item->property("text").toString() == "No Anthropic API key is stored")
                return true;
        }
        return false;
    }));
}

// --- The composer ---

// The composer keeps the tool the conversation brought: toggling a setting and unarchiving a
// conversation (each a change of the settings) leave it and the draft as they were, though the last
// used connector is another.
TEST_F(SettingsJourneyTests, TheComposersToolStaysThroughASettingAndAnUnarchivedConversation) {
    writeTwoProjects();
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) {
            settings.enableConversationReplies = true;
            settings.archivedConversationIDs = {std::string("claude:") + kBetaSession};
        });
    launch();
    ASSERT_EQ(model->settingsStore().snapshot().lastUsedConnector, ConnectorKind::codex);
    const auto header = [&] {
        QQuickItem* label = named("composerHeader");
        return label ? label->property("text").toString() : QString();
    };
    clickNamedReading("title", "Why does the alpha importer drop rows?");
    ASSERT_EQ(header(), "Continue in Claude Code");
    clickNamed("composerField");
    type("keep this draft");

    QQuickWindow* settings = openSettingsAt("Library");
    ASSERT_TRUE(waitUntil([&] { return showsSettingsPage(settings, "libraryPage"); }));
    QQuickItem* grouping = nullptr;
    for (QQuickItem* toggle : itemsNamed(settings->contentItem(), "settingsToggle")) {
        auto* title = toggle->property("contentItem").value<QQuickItem*>();
        if (title && title->property("title").toString() == "Group conversations by project folder")
            grouping = toggle;
    }
    ASSERT_NE(grouping, nullptr);
    ASSERT_TRUE(scrollIntoView(settings->findChild<QQuickItem*>("libraryPage"), grouping));
    clickIn(settings, grouping);
    ASSERT_TRUE(waitUntil([&] { return !model->settingsStore().snapshot().groupConversationsByProject; }));
    settle();
    EXPECT_EQ(header(), "Continue in Claude Code") << "after a setting was toggled";

    QQuickItem* unarchive = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem* button : itemsNamed(settings->contentItem(), "")) {
            if (button->isVisible() && button->property("text").toString() == "Unarchive") unarchive = button;
        }
        return unarchive != nullptr;
    }));
    ASSERT_TRUE(scrollIntoView(settings->findChild<QQuickItem*>("libraryPage"), unarchive));
    clickIn(settings, unarchive);
    ASSERT_TRUE(waitUntil([&] { return showingText("Deploy the beta site") != nullptr; }));
    EXPECT_EQ(header(), "Continue in Claude Code") << "after a conversation was unarchived";
    EXPECT_EQ(named("composerField")->property("text").toString(), "keep this draft");
    EXPECT_EQ(model->library().selectedConversationID(), std::string("claude:") + kAlphaSession);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Tab and Shift+Tab leave the composer's field as they leave every other control, the draft
// unchanged; Ctrl+Tab types a tab into it. While the field has the keys its ring is drawn whole.
TEST_F(WindowJourneyTests, TabLeavesTheComposerWhoseRingIsDrawnWhole) {
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) { settings.enableConversationReplies = true; });
    writeTwoProjects();
    launch();
    clickText("Deploy the beta site");
    ASSERT_TRUE(waitUntil([&] { return named("composerField") != nullptr; }));
    QQuickItem* field = named("composerField");
    click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    QQuickItem* ring = focusRingOf(field);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(whollyInView(ring)) << "the ring is clipped";
    type("ship it");

    press(Qt::Key_Tab);
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_EQ(window()->activeFocusItem(), named("sendButton"));
    EXPECT_FALSE(ring->isVisible());
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasActiveFocus());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(field->hasActiveFocus());
    EXPECT_FALSE(isWithin(window()->activeFocusItem(), field));
    EXPECT_EQ(field->property("text").toString(), "ship it");

    click(field);  // right of the draft: the cursor at its end
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(field->property("text").toString(), "ship it\t");
    EXPECT_EQ(model->handOff().composerText(), "ship it\t");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The smallest window (1024 × 640, for a 1366 × 768 screen with a desktop panel) shows every view
// whole: the sidebar with its status line, the transcript with its composer, the dashboard's menu
// and tabs, the skills manager and the guide's buttons; Escape closes the guide.
TEST_F(WindowJourneyTests, TheSmallestWindowFitsALaptopScreenAndShowsEveryViewWhole) {
    AppSettingsStore(environment.standardUserDefaults(), environment.settingsFileURL)
        .update([](AppSettingsSnapshot& settings) { settings.enableConversationReplies = true; });
    writeTwoProjects();
    breakGooseImport();  // a failure in the status line
    launch();
    ASSERT_EQ(window()->minimumSize(), QSize(1024, 640));
    window()->resize(window()->minimumSize());
    deliverEventsOnly();
    drawFrame();
    const auto expectWhole = [&](QQuickItem* item, const char* what) {
        EXPECT_TRUE(whollyInView(item)) << what;
    };
    expectWhole(named("statusLine"), "status line");
    expectWhole(named("searchButton"), "search");
    expectWhole(showingText("Analyze usage"), "Analyze usage");

    clickText("Deploy the beta site");
    ASSERT_TRUE(waitUntil([&] { return named("transcriptList") && named("sendButton"); }));
    expectWhole(named("sendButton"), "Send");
    expectWhole(named("composerHeader"), "composer header");
    EXPECT_GT(named("transcriptList")->height(), 100);

    clickText("Analyze usage");
    ASSERT_TRUE(waitUntil([&] { return tileValue("Conversations") == "2"; }));
    expectWhole(named("timeRangeMenu"), "time range");
    for (const char* tab : {"Overview", "Projects", "Speed", "Billing", "Quality"})
        expectWhole(showingText(tab), tab);
    clickText("Quality");
    ASSERT_TRUE(waitUntil([&] { return named("runDeepAnalysisButton") != nullptr; }));
    expectWhole(named("runDeepAnalysisButton"), "Run Deep Analysis");

    clickText("Skills");
    ASSERT_TRUE(
        waitUntil([&] { return named("skillsNavigationBar") && !model->skills().isScanningSkills(); }));
    expectWhole(named("skillsRefreshButton"), "skills refresh");
    const auto rows = shownNamed("skillRow");
    ASSERT_FALSE(rows.isEmpty());
    click(rows.first());
    expectWhole(named("statusLine"), "status line beside the skills");

    clickNamed("skillsGuideButton");
    ASSERT_TRUE(waitUntil([&] { return showingText(kGuideIntroduction) != nullptr; }));
    deliverEventsOnly(300);
    drawFrame();
    const auto closeButtons =
        shownItems([](QQuickItem* item) { return item->property("text").toString() == "Close"; });
    ASSERT_GE(closeButtons.size(), 2);  // the header's and the bar's, each with its label
    for (QQuickItem* close : closeButtons) expectWhole(close, "Close");
    expectWhole(showingText("Open Skills"), "Open Skills");
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return showingText(kGuideIntroduction) == nullptr; }));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::skills);  // Escape closed the guide only
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// "Using Tolva" opened from the sidebar closes with Escape.
TEST_F(WindowJourneyTests, UsingTolvaClosesWithEscape) {
    writeTwoProjects();
    launch();
    clickText("Using Tolva");
    ASSERT_TRUE(waitUntil([&] { return showingText(kGuideIntroduction) != nullptr; }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return showingText(kGuideIntroduction) == nullptr; }));
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);
}

// Each step of the welcome opens at its top, however far the step before was scrolled: on a first
// run that found nothing, the first step (with where it looked) is taller than the smallest window.
TEST_F(WindowJourneyTests, EachWelcomeStepOpensAtItsTop) {
    keepWelcomePending();
    launch();
    window()->resize(window()->minimumSize());
    const auto scroller = [&] { return named("onboardingStepScroller"); };
    const auto atTop = [&] {
        return scroller() &&
               scroller()->property("contentY").toDouble() == scroller()->property("originY").toDouble();
    };
    const auto nextStep = [&](const char* button) {
        clickNamed(button);
        deliverEventsOnly(400);  // the sheet's height follows its step
        drawFrame();
    };
    const auto scrollDown = [&] {
        // Near the step's top, over its title: below lie cards that may take the wheel themselves.
        QQuickItem* list = scroller();
        const QPointF at = list->mapToScene(QPointF(list->width() / 4, 16));
        for (int turn = 0; turn < 20; ++turn) {
            turnWheel(window(), at, true);
            deliverEventsOnly(20);
        }
        drawFrame();
        return !atTop();
    };
    deliverEventsOnly(400);
    drawFrame();
    ASSERT_NE(named("welcomeNoHistory"), nullptr);
    ASSERT_TRUE(scrollDown()) << "the first step scrolls";
    nextStep("defaultButton");
    EXPECT_TRUE(atTop()) << "the second step";
    ASSERT_TRUE(scrollDown()) << "the second step scrolls";
    nextStep("defaultButton");
    EXPECT_TRUE(atTop()) << "the third step";
    nextStep("backButton");
    ASSERT_TRUE(scrollDown());
    nextStep("backButton");
    EXPECT_TRUE(atTop()) << "the first step again";
}

}  // namespace
}  // namespace tolva
