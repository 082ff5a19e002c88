// The main window's views over a small library: the sidebar's rows and what the pointer, clicks and
// typing do to them, the group header's popover, the toolbar and its launcher, the sidebar width,
// and imported texts shown as text only.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include "AppCore/AppIdentity.h"
#include "AppUI/Theme/TolvaVisualTheme.h"
#include "QmlViewFixture.h"

namespace tolva {
namespace {

class MainWindowViewsTests : public testing::QmlViewFixture {
protected:
    // Six codex conversations in /work/alpha, with the numbers 900 to 895, and one claude
    // conversation in /work/beta at 800. The sidebar tests rely on these counts: seven
    // conversations in two groups, with one row behind the overflow row.
    void SetUp() override {
        // The welcome was seen: its modal sheet would take the pointer from the window.
        defaults.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
        model = makeModel();
        // The list, search and launcher models are bound to the same app model before any view is
        // loaded.
        conversationList.setAppModel(model.get());
        search.setAppModel(model.get());
        launcher.setAppModel(model.get());
        auto& conversations = opener->database->conversations;
        for (int i = 0; i < 6; ++i) {
            conversations.push_back(conversation("codex:a" + std::to_string(i), 900 - i, "/work/alpha"));
        }
        conversations.push_back(conversation("claude:b0", 800, "/work/beta"));
        // The last one pushed is switched to claude, so the two groups differ in kind as well as
        // folder.
        conversations.back().sourceKind = SourceKind::claude;
        // Only codex:a0 has a message; the copy test looks for its text.
        opener->database->messagesByConversation["codex:a0"] = {message("codex:a0", 0, "the parser fails")};
        // Stored after editing so the fake library's next read sees the change; the same applies
        // at 616, 901 and 918.
        opener->database->store();
    }
    // The first conversation's project folder, made real in the temporary home: the launcher is
    // offered only for a folder that exists.
    std::filesystem::path giveTheFirstConversationAFolder() {
        const std::filesystem::path folder = home.path() / "alpha";
        std::filesystem::create_directories(folder);
        // The front conversation is codex:a0, the one the toolbar tests open.
        opener->database->conversations.front().projectPath = folder.string();
        opener->database->store();
        return folder;
    }
    QQuickItem* loadRoot() {
        // Settles after loading so the bindings and the first library reads finish before a test
        // looks for items.
        auto* root = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("RootView.qml")));
        settle();
        return root;
    }
    // Invokes the clicked signal by name instead of sending pointer events, so it needs no scene
    // position.
    static void press(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // The sidebar row item of the conversation, or null while it is not built.
    QQuickItem* rowOf(QQuickItem* root, const QString& id) {
        // Rows out of view may not be built, hence the null result.
        for (QQuickItem* row : findAll(root, "conversationRow")) {
            if (row->property("conversationID").toString() == id) return row;
        }
        return nullptr;
    }
    QQuickItem* child(QQuickItem* item, const char* name) {
        const auto found = findAll(item, name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QQuickItem* headerOf(QQuickItem* root, const QString& path) {
        for (QQuickItem* header : findAll(root, "groupHeader")) {
            if (header->property("projectPath").toString() == path) return header;
        }
        return nullptr;
    }
    // Moves the pointer to the item's centre (or off the window).
    void hover(QQuickItem* item) {
        const QPointF point = item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2))
                                   : QPointF(host.width() - 2, host.height() - 2);
        QMouseEvent move(QEvent::MouseMove, point, point, host.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &move);
        settle();
    }
    void mouse(QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        // Moves carry no button, while press and release carry the left one. `buttons` is the
        // state after the event, so a release passes NoButton.
        QMouseEvent event(type, point, point, host.mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        // On QTest's clock, after any click an earlier test made: a drag whose events seem older
        // than the pointer's last one is not taken for a drag.
        event.setTimestamp(++QTest::lastMouseTimestamp);
        QCoreApplication::sendEvent(&host, &event);
        settle();
    }
    // Presses at `from`, moves in small steps to `to` and releases there.
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The pointer moves in 24 equal steps, so 120 points of travel become 5-point moves: the
        // view sees a continuous drag, not a jump.
        const int steps = 24;
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    static QPointF centreOf(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void type(const QString& text) {
        for (QChar c : text) {
            // Key code 0 with only the text set, so the focused field receives just the character.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&host, &key);
        }
        settle();
    }
    QColor themeColor(ThemeToken token) { return TolvaVisualTheme(AppearanceSource::shared()).color(token); }
};

TEST_F(MainWindowViewsTests, TheSidebarListsTheGroupsAndAClickOpensAConversation) {
    QQuickItem* root = loadRoot();
    ASSERT_NE(root, nullptr);
    // Rows are built asynchronously, hence waitFor. Six rows are shown of seven conversations.
    ASSERT_TRUE(waitFor([&] { return findAll(root, "conversationRow").size() == 6; }));
    EXPECT_EQ(findAll(root, "groupHeader").size(), 2);
    ASSERT_EQ(findAll(root, "overflowRow").size(), 1);
    // The one conversation not shown is counted in the overflow row's text.
    EXPECT_EQ(findAll(root, "overflowRow")[0]->property("text").toString(), "Show 1 more\u2026");
    const auto actions = findAll(root, "actionRow");
    // Index 0 is "Analyze usage" and index 2 the guide; later tests press them by index.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[2]->property("text").toString(), "Using Tolva");

    QQuickItem* row = rowOf(root, "claude:b0");
    ASSERT_NE(row, nullptr);
    // The row's select button is pressed, not the row itself.
    press(child(row, "selectButton"));
    settle();
    EXPECT_EQ(model->library().selectedConversationID(), "claude:b0");
    EXPECT_TRUE(row->property("selected").toBool());
    EXPECT_EQ(evaluate(root, "detailToolbar.title"), "Conversation claude:b0");
    EXPECT_EQ(evaluate(root, "detailToolbar.subtitle"), "/work/beta");

    // Expanding shows all seven rows and turns the overflow row into "Show less".
    press(findAll(root, "overflowRow")[0]);
    EXPECT_TRUE(waitFor([&] { return findAll(root, "conversationRow").size() == 7; }));
    EXPECT_EQ(findAll(root, "overflowRow")[0]->property("text").toString(), "Show less");
}

TEST_F(MainWindowViewsTests, ThePinAndArchiveButtonsShowUnderThePointerAndOnTheSelectedRow) {
    // Pinned before loading, so the first build already shows the pin.
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.pinnedConversationIDs = {"codex:a3"}; });
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return rowOf(root, "codex:a2") != nullptr; }));
    // Selected after loading, with the rows already built.
    model->library().selectConversation(QStringLiteral("codex:a0"));
    settle();
    const auto shown = [&](const char* id, const char* button) {
        return child(rowOf(root, id), button)->property("shown").toBool();
    };
    // The selected row shows its buttons.
    EXPECT_TRUE(shown("codex:a0", "pinButton"));
    EXPECT_TRUE(shown("codex:a0", "archiveButton"));
    // A pinned row keeps its pin, filled; an unpinned one shows neither.
    EXPECT_TRUE(shown("codex:a3", "pinButton"));
    EXPECT_FALSE(shown("codex:a3", "archiveButton"));
    EXPECT_EQ(child(rowOf(root, "codex:a3"), "pinButton")->property("symbol").toString(), "pin.fill");
    EXPECT_FALSE(shown("codex:a2", "pinButton"));
    // Disabled as well as hidden, so it takes no clicks.
    EXPECT_FALSE(child(rowOf(root, "codex:a2"), "pinButton")->isEnabled());  // hidden takes no clicks

    hover(rowOf(root, "codex:a2"));
    EXPECT_TRUE(rowOf(root, "codex:a2")->property("hovered").toBool());
    EXPECT_TRUE(shown("codex:a2", "pinButton"));
    EXPECT_TRUE(shown("codex:a2", "archiveButton"));
    EXPECT_EQ(child(rowOf(root, "codex:a2"), "pinButton")->property("symbol").toString(), "pin");
    // The hovered row takes the hover fill while the selected row keeps its selection fill.
    EXPECT_EQ(rowOf(root, "codex:a2")->property("fillToken").toString(), "hoverFill");
    EXPECT_EQ(rowOf(root, "codex:a0")->property("fillToken").toString(), "selectionFill");

    press(child(rowOf(root, "codex:a2"), "archiveButton"));
    settle();
    EXPECT_TRUE(model->settingsStore().snapshot().archivedConversationIDs.contains("codex:a2"));
    // With the pointer off the window, nothing stays hovered. codex:a1 is checked because codex:a2
    // was just archived.
    hover(nullptr);
    EXPECT_FALSE(rowOf(root, "codex:a1")->property("hovered").toBool());
}

TEST_F(MainWindowViewsTests, TheHeaderPopoverOpensWithTheLabelAndRunsItsActions) {
    model->settingsStore().update([](AppSettingsSnapshot& s) {
        // The label is stored before loading, so the header's first title is the label rather than
        // the folder name.
        s.projectFolderLabels = {{"/work/alpha", "Alpha app"}};
    });
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return headerOf(root, "/work/alpha") != nullptr; }));
    QQuickItem* header = headerOf(root, "/work/alpha");
    EXPECT_EQ(header->property("title").toString(), "Alpha app");
    QQuickItem* actions = child(header, "groupActionsButton");
    EXPECT_FALSE(actions->property("shown").toBool());  // only under the pointer
    hover(header);
    EXPECT_TRUE(actions->property("shown").toBool());
    EXPECT_EQ(child(header, "groupSymbol")->property("name").toString(), "chevron.down");

    // The popover belongs to the header and exists before it is opened.
    auto* popover = header->property("actionsPopover").value<QObject*>();
    ASSERT_NE(popover, nullptr);
    // Reads the content item from `popover` each time it is called, because the loop below points
    // `popover` at a new header's popover.
    auto contentOf = [&] { return popover->property("contentItem").value<QQuickItem*>(); };
    press(actions);
    settle();
    ASSERT_TRUE(popover->property("visible").toBool());
    QQuickItem* field = child(contentOf(), "folderLabelField");
    EXPECT_EQ(field->property("text").toString(), "Alpha app");
    EXPECT_EQ(field->property("placeholderText").toString(), "alpha");
    // The surrounding spaces are trimmed on save: "  Renamed  " is stored as "Renamed".
    field->setProperty("text", "  Renamed  ");
    press(child(contentOf(), "saveLabelButton"));
    settle();
    EXPECT_FALSE(popover->property("visible").toBool());
    EXPECT_EQ(model->library().customProjectFolderLabel(std::string("/work/alpha")), "Renamed");

    // Copy all, open in the file manager and archive each close the popover first; the archived
    // folder's group then leaves the list, its popover with it.
    for (const char* button : {"copyAllButton", "openInFinderButton", "archiveFolderButton"}) {
        header = headerOf(root, "/work/alpha");
        ASSERT_NE(header, nullptr) << button;
        QPointer<QObject> shown = header->property("actionsPopover").value<QObject*>();
        popover = shown;
        // The popover is opened directly, so no hover is needed.
        QMetaObject::invokeMethod(popover, "open");
        settle();
        press(child(contentOf(), button));
        settle();
        EXPECT_TRUE(!shown || !shown->property("visible").toBool()) << button;
    }
    // Copying uses the new label.
    EXPECT_NE(clipboard->text.find("Project: Renamed"), std::string::npos);
    EXPECT_EQ(workspace->revealed, (std::vector<std::filesystem::path>{"/work/alpha"}));
    EXPECT_TRUE(model->settingsStore().snapshot().archivedProjectPaths.contains("/work/alpha"));
    // The group leaves the list asynchronously.
    EXPECT_TRUE(waitFor([&] { return headerOf(root, "/work/alpha") == nullptr; }));
}

TEST_F(MainWindowViewsTests, TheSearchOpensFromItsButtonAndFollowsTyping) {
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return child(root, "searchButton") != nullptr; }));
    EXPECT_FALSE(child(root, "searchControl")->isVisible());
    press(child(root, "searchButton"));
    // Focus reaches the field only after the control opens, hence the wait.
    EXPECT_TRUE(waitFor([&] { return child(root, "searchField")->hasActiveFocus(); }));
    EXPECT_TRUE(child(root, "searchControl")->isVisible());
    EXPECT_FALSE(child(root, "searchButton")->isVisible());
    // 58 % of the 360-point sidebar, with its padding.
    EXPECT_NEAR(child(root, "searchControl")->width(), 228.8, 0.01);

    // The keys go to the window and reach the focused search field.
    type("a5");
    EXPECT_EQ(model->library().searchText(), "a5");
    // Only codex:a5 matches "a5".
    EXPECT_TRUE(waitFor([&] { return findAll(root, "conversationRow").size() == 1; }));
    QQuickItem* clear = child(root, "clearSearchButton");
    EXPECT_EQ(clear->property("label").toString(), "Clear search");
    // The first press clears the text. With the field empty, the same button then collapses the
    // search.
    press(clear);
    EXPECT_EQ(model->library().searchText(), "");
    EXPECT_TRUE(child(root, "searchControl")->isVisible());  // opened by hand: stays, empty
    press(child(root, "clearSearchButton"));                 // "Collapse search"
    EXPECT_FALSE(child(root, "searchControl")->isVisible());

    // Nothing found: the empty state over the list, "Analyze usage" disabled.
    model->library().setSearchText(std::string("zzz"));
    settle();
    EXPECT_TRUE(child(root, "emptyState")->isVisible());
    EXPECT_EQ(child(root, "emptyStateTitle")->property("text").toString(), "No conversations");
    // Index 0 is "Analyze usage", which is disabled when nothing is found.
    EXPECT_FALSE(findAll(root, "actionRow")[0]->isEnabled());
}

TEST_F(MainWindowViewsTests, AnalyzeUsageOpensTheDashboardOnItsOverview) {
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return findAll(root, "actionRow").size() == 3; }));
    // The same action row toggles: a second press at 829 goes back to the conversations.
    press(findAll(root, "actionRow")[0]);
    settle();
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::analysis);
    EXPECT_TRUE(waitFor([&] { return !findAll(root, "analysisView").isEmpty(); }));
    EXPECT_EQ(evaluate(root, "detailToolbar.title"), "Analyze usage");
    EXPECT_EQ(evaluate(root, "detailToolbar.subtitle"), "");
    // evaluate returns values as strings, hence "false" and "true".
    EXPECT_EQ(evaluate(root, "detailToolbar.conversationToolbar.visible"), "false");
    EXPECT_TRUE(findAll(root, "actionRow")[0]->property("active").toBool());
    press(findAll(root, "actionRow")[0]);
    EXPECT_EQ(model->viewMode(), AppModel::ViewMode::conversations);

    press(findAll(root, "actionRow")[2]);
    EXPECT_EQ(evaluate(root, "showTolvaWorkflowGuide"), "true");
}

TEST_F(MainWindowViewsTests, TheToolbarConfirmsACopyAndAnExport) {
    // Without an existing folder the launcher button at 862 would stay hidden.
    giveTheFirstConversationAFolder();
    QQuickItem* root = loadRoot();
    // Waits for the detail of the first conversation, codex:a0, whose message the copy should
    // contain.
    ASSERT_TRUE(waitFor([&] { return model->library().conversationDetail().has_value(); }));
    settle();
    // The toolbar is reached through two nested properties; the null check covers both.
    QQuickItem* toolbar = root->property("detailToolbar")
                              .value<QQuickItem*>()
                              ->property("conversationToolbar")
                              .value<QQuickItem*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    press(child(toolbar, "copyConversationButton"));
    // After the copy, the button shows a checkmark in the success colour.
    EXPECT_TRUE(waitFor([&] { return toolbar->property("didCopyConversation").toBool(); }));
    EXPECT_NE(clipboard->text.find("the parser fails"), std::string::npos);
    EXPECT_EQ(child(toolbar, "copyConversationButton")->property("symbol").toString(), "checkmark");
    EXPECT_EQ(child(toolbar, "copyConversationButton")->property("foregroundToken").toString(),
              "successText");
    EXPECT_FALSE(toolbar->property("didExportConversation").toBool());

    // With no answer set, the fake save panel cancels, so no export is confirmed.
    press(child(toolbar, "exportConversationButton"));  // the save panel is cancelled
    settle();
    EXPECT_FALSE(toolbar->property("didExportConversation").toBool());
    // The export path lies under the temporary home.
    savePanel->answer = home.path() / "out.txt";
    press(child(toolbar, "exportConversationButton"));
    EXPECT_TRUE(waitFor([&] { return toolbar->property("didExportConversation").toBool(); }));
    // The test desktop's file manager and terminal: the launcher shows.
    EXPECT_TRUE(child(toolbar, "openInButton")->isVisible());
}

TEST_F(MainWindowViewsTests, TheLauncherListsItsApplicationsAndOpensTheFolderWithOne) {
    const std::filesystem::path folder = giveTheFirstConversationAFolder();
    // Reloaded so the library sees the new folder before the toolbar is loaded on its own, without
    // the root view.
    model->library().reloadFromDatabase();
    settle();
    auto* toolbar = qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL("ConversationToolbar.qml")));
    ASSERT_NE(toolbar, nullptr);
    QQuickItem* button = child(toolbar, "openInButton");
    ASSERT_TRUE(button->isVisible());
    press(button);
    settle();
    auto* popover = button->property("popover").value<QObject*>();
    ASSERT_TRUE(popover->property("visible").toBool());
    const auto rows = findAll(popover->property("contentItem").value<QQuickItem*>(), "launcherRow");
    // The rows follow the order of the fixture's launcher destinations.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(QQmlProperty(rows[0], "Accessible.name", qmlContext(rows[0])).read().toString(), "Zed");
    EXPECT_EQ(QQmlProperty(rows[1], "Accessible.name", qmlContext(rows[1])).read().toString(), "Terminal");
    press(rows[1]);
    settle();
    EXPECT_FALSE(popover->property("visible").toBool());
    ASSERT_EQ(launched.size(), 1u);
    // The command line ends with the folder, and the folder is also the working directory.
    EXPECT_EQ(launched[0].first, (std::vector<std::string>{"terminal", folder.string()}));
    EXPECT_EQ(launched[0].second, folder);

    // No application to open folders with: no launcher at all.
    OpenInLauncherModel none{std::vector<OpenInLauncherDestination>{}};
    none.setAppModel(model.get());
    toolbar->setProperty("launcher", QVariant::fromValue(&none));
    settle();
    EXPECT_FALSE(button->isVisible());
    // The fixture's launcher is restored so the toolbar holds no pointer to `none`, which is
    // destroyed when the test ends.
    toolbar->setProperty("launcher", QVariant::fromValue(&launcher));
}

// Two folders of one name in different places: their headers show enough of the folders to tell
// them apart, while a folder whose name is its own shows its name alone.
TEST_F(MainWindowViewsTests, HeadersOfSameNamedFoldersShowTheirParents) {
    // A third folder whose last component is also "alpha".
    opener->database->conversations.push_back(conversation("codex:c0", 700, "/clients/acme/alpha"));
    opener->database->store();
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return findAll(root, "groupHeader").size() == 3; }));
    const auto titleOf = [&](const QString& path) {
        QQuickItem* header = headerOf(root, path);
        return header ? header->property("title").toString() : QString();
    };
    // Both "alpha" folders gain their parent component, while "beta" is unique and stays bare.
    EXPECT_EQ(titleOf("/work/alpha"), "work/alpha");
    EXPECT_EQ(titleOf("/clients/acme/alpha"), "acme/alpha");
    EXPECT_EQ(titleOf("/work/beta"), "beta");
    EXPECT_EQ(headerOf(root, "/work/alpha")->property("defaultName").toString(), "alpha")
        << "the label field's placeholder keeps the folder's own name";
}

// Dragging a header over another takes its group there; the drag is forgotten wherever it ends.
TEST_F(MainWindowViewsTests, DraggingAHeaderReordersTheGroups) {
    // The new group is third, after alpha and beta.
    opener->database->conversations.push_back(conversation("codex:c0", 700, "/work/gamma"));
    opener->database->store();
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return findAll(root, "groupHeader").size() == 3; }));
    QQuickItem* gamma = headerOf(root, "/work/gamma");
    QQuickItem* beta = headerOf(root, "/work/beta");
    ASSERT_NE(gamma, nullptr);
    // Gamma (the third) dragged up over beta and released over the transcript.
    drag(centreOf(gamma), QPointF(centreOf(beta).x(), centreOf(beta).y()));
    settle();
    EXPECT_EQ(model->settingsStore().snapshot().projectGroupOrder,
              (std::vector<std::string>{"project:/work/alpha", "project:/work/gamma", "project:/work/beta"}));
    // After release, the dragged group key is empty again.
    EXPECT_EQ(evaluate(root, "conversationList.draggedProjectGroupKey"), "");
}

TEST_F(MainWindowViewsTests, TheSidebarWidthFollowsTheColumnAndTheSetting) {
    // Stored before the model is rebuilt, so the new model reads 200.
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.sidebarWidth = 200; });
    model = makeModel();
    QQuickItem* root = loadRoot();
    // 200 is shown as 280, and 600 as 520 at 941: the width is kept between 280 and 520.
    EXPECT_EQ(evaluate(root, "sidebarWidth"), "280");
    evaluate(root, "observeSidebarWidth(279.5)");
    EXPECT_EQ(evaluate(root, "sidebarWidth"), "280");
    // 279.5 also comes out as 280, the width already shown, so no save is scheduled.
    EXPECT_TRUE(timer->scheduled.empty());
    evaluate(root, "observeSidebarWidth(600)");
    EXPECT_EQ(evaluate(root, "sidebarWidth"), "520");
    // The save waits on the timer; firing it stores 520.
    timer->fireAll();
    settle();
    EXPECT_EQ(model->settings().sidebarWidth(), 520);
    model->settingsStore().update([](AppSettingsSnapshot& s) { s.sidebarWidth = 400; });
    settle();
    // A width changed in the settings is followed by the view without being saved back.
    EXPECT_EQ(evaluate(root, "sidebarWidth"), "400");
    EXPECT_TRUE(timer->scheduled.empty());  // followed, not stored again
}

// The resize pointer shows over a strip that straddles the divider, and only there.
TEST_F(MainWindowViewsTests, TheResizePointerShowsEitherSideOfTheDivider) {
    QQuickItem* root = loadRoot();
    // The divider sits at the sidebar width.
    const double divider = root->property("sidebarWidth").toDouble();
    const auto pointerAt = [&](double x) {
        const QPointF point(x, host.height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, point, point, host.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &move);
        settle();
        return host.cursor().shape();
    };
    // 5 points either side of the divider show the resize pointer; 40 points away does not.
    EXPECT_EQ(pointerAt(divider - 5), Qt::SplitHCursor);
    EXPECT_EQ(pointerAt(divider + 5), Qt::SplitHCursor);
    EXPECT_NE(pointerAt(divider + 40), Qt::SplitHCursor);
    EXPECT_NE(pointerAt(divider - 40), Qt::SplitHCursor);
}

TEST_F(MainWindowViewsTests, ComingBackToTheFrontRereadsTheOpenConversation) {
    QQuickItem* root = loadRoot();
    ASSERT_TRUE(waitFor([&] { return model->library().conversationDetail().has_value(); }));
    // Counts reads of the library's version. Going inactive adds none; coming back to the front
    // adds exactly one.
    const int versions = opener->database->versionReads();
    evaluate(root, "applicationStateChanged(Qt.ApplicationInactive)");
    settle();
    EXPECT_EQ(opener->database->versionReads(), versions);
    evaluate(root, "applicationStateChanged(Qt.ApplicationActive)");
    settle();
    EXPECT_EQ(opener->database->versionReads(), versions + 1);
}

// Titles, folder names and texts from other tools' files are never read as rich text.
TEST_F(MainWindowViewsTests, ImportedTitlesAreShownAsPlainText) {
    const std::string html = "<b>bold</b><img src=\"http://example.invalid/x.png\">";
    opener->database->conversations[0].title = html;
    // Index 6 is claude:b0, the only conversation in the beta group.
    opener->database->conversations[6].projectPath = "/work/<i>beta";
    opener->database->conversations[6].title = "<i>italic</i>";
    opener->database->store();
    ASSERT_NE(loadRoot(), nullptr);
    ASSERT_TRUE(waitFor([&] { return model->library().conversationDetail().has_value(); }));
    settle();
    // The two counts are added, so at least four places between them must show the raw tags as
    // text.
    const int shown = expectPlainTextWhereShown("<b>") + expectPlainTextWhereShown("<i>");
    EXPECT_GE(shown, 4);  // two rows, the toolbar's title, a group header
}

}  // namespace
}  // namespace tolva
