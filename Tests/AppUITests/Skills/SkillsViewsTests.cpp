// The skills manager's views over a model that scanned real skill folders: the sidebar's search
// and selection, the detail pane's overview with its confirmation, and a skill's detail.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "AppUITests/QmlViewFixture.h"
#include "SkillFolders.h"

namespace tolva {
namespace {

using testing::skillFile;
using testing::skillText;
using testing::writeSkill;

// The fixture holds "deploy" in Claude Code and Codex and "notes" only in Cursor, which makes 3
// installs over 2 unique skills and 3 hosts, already scanned before each test loads a view.
class SkillsViewsTests : public testing::QmlViewFixture {
protected:
    SkillsViewsTests() {
        writeSkill(home, SkillHostKind::claudeCode, "deploy", skillText("Deploy", "Ships the app."));
        writeSkill(home, SkillHostKind::codex, "deploy", skillText("Deploy", "Ships the app."));
        writeSkill(home, SkillHostKind::cursor, "notes", skillText("Notes", "Keeps notes.", "", kBody));
        model->scanSkills();
        settle();
    }
    QQuickItem* loadItem(const char* file) {
        return qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL(file)));
    }
    // Calls the item's clicked signal directly instead of sending mouse events.
    static void press(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // Types into the field as the keyboard does (a key event per character).
    static void type(QQuickItem* field, const QString& text) {
        for (const QChar c : text) {
            // A key code of 0 with the character as event text is enough for the text field to
            // insert that character.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &press);
            QCoreApplication::sendEvent(field, &release);
        }
    }
    // The skills the sidebar's rows stand for, once its list has laid them out.
    static QStringList rowIDs(QQuickItem* view) {
        QStringList ids;
        for (QQuickItem* row : findAll(view, "skillRow"))
            if (row->isVisible()) ids << row->property("statusID").toString();
        return ids;
    }
    // Filters by visibility, so tests can check whether an element is shown, not only whether it
    // exists.
    static QList<QQuickItem*> shown(QQuickItem* view, const QString& objectName) {
        QList<QQuickItem*> visible;
        for (QQuickItem* item : findAll(view, objectName))
            if (item->isVisible()) visible << item;
        return visible;
    }

    // Markup in another tool's file is shown as it stands, never rendered or fetched.
    static constexpr const char* kBody = "<b>Keep</b> <img src=\"https://example.com/x.png\">\n# Notes";
};

TEST_F(SkillsViewsTests, TheSidebarSearchesAndSelects) {
    QQuickItem* view = loadItem("SkillsSidebarList.qml");
    ASSERT_NE(view, nullptr);
    const QStringList both{"deploy", "notes"};
    // The list lays out its delegates after loading, so the rows are waited for instead of read at
    // once.
    EXPECT_TRUE(waitFor([&] { return rowIDs(view) == both; })) << rowIDs(view).join(' ').toStdString();
    EXPECT_TRUE(shown(view, "clearSkillSearchButton").isEmpty());

    QQuickItem* field = findAll(view, "skillSearchField").value(0);
    ASSERT_NE(field, nullptr);
    // The model receives the text exactly as typed. Upper-case "NOT" still leaves "notes" listed,
    // so the match does not depend on case.
    type(field, "NOT");
    EXPECT_EQ(model->skillSearchText(), "NOT");
    ASSERT_TRUE(waitFor([&] { return rowIDs(view) == QStringList{"notes"}; }));
    ASSERT_EQ(shown(view, "clearSkillSearchButton").size(), 1);

    press(findAll(view, "skillRow").constLast());
    EXPECT_EQ(model->selectedSkillID(), "notes");

    // This is added to "NOT", so the search becomes "NOTzzz", which no skill matches.
    type(field, "zzz");
    EXPECT_TRUE(waitFor([&] { return shown(view, "skillsNoResults").size() == 1; }));
    press(shown(view, "clearSkillSearchButton")[0]);
    EXPECT_EQ(model->skillSearchText(), "");
    // The clear button empties both the model's search text and the field's own text.
    EXPECT_EQ(evaluate(view, "searchField.text"), "");
    EXPECT_TRUE(waitFor([&] { return rowIDs(view) == both; }));
    EXPECT_TRUE(shown(view, "skillsNoResults").isEmpty());

    model->scanSkills();  // a scan covers the rows until it ends
    // The overlay appears as soon as the scan starts, before settle() lets it finish.
    EXPECT_EQ(shown(view, "skillsScanningOverlay").size(), 1);
    settle();
    EXPECT_TRUE(shown(view, "skillsScanningOverlay").isEmpty());
}

// The detail pane opens on the overview because no skill is selected.
TEST_F(SkillsViewsTests, UninstallAllAsksFirstAndCancelRemovesNothing) {
    QQuickItem* view = loadItem("SkillsManagerDetailPane.qml");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(shown(view, "skillsOverview").size(), 1);
    EXPECT_EQ(shown(view, "skillMetric").size(), 5);  // unique, total, Claude Code, Codex, Cursor
    QObject* dialog = view->findChild<QObject*>("uninstallAllConfirmation");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->property("visible").toBool());

    // The button only sets the model's confirmation flag, and the dialog's visibility follows that
    // flag.
    press(shown(view, "uninstallAllButton")[0]);
    EXPECT_TRUE(model->showUninstallAllConfirmation());
    EXPECT_TRUE(dialog->property("visible").toBool());
    // The 3 installs counted in the message are deploy in two hosts plus notes in one.
    EXPECT_EQ(evaluate(view, "presenter.uninstallAllMessage"),
              "This will remove all 3 skill installations across all tools. This cannot be undone.");
    press(dialog->findChild<QQuickItem*>("cancelUninstallAll"));
    // Cancelling clears the flag without touching any file.
    EXPECT_TRUE(waitFor([&] { return !model->showUninstallAllConfirmation(); }));
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::cursor, "notes")));

    // Setting the flag from the model opens the dialog again without pressing the button.
    model->setShowUninstallAllConfirmation(true);
    EXPECT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
    press(dialog->findChild<QQuickItem*>("confirmUninstallAll"));
    // Confirming deletes every install before the flag clears, and the files are checked straight
    // after the press.
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::cursor, "notes")));
    EXPECT_FALSE(std::filesystem::exists(skillFile(home, SkillHostKind::codex, "deploy")));
    EXPECT_TRUE(waitFor([&] { return !model->showUninstallAllConfirmation(); }));
    // Once everything is removed, the overview shows the empty state and hides the uninstall-all
    // button.
    EXPECT_TRUE(waitFor([&] { return shown(view, "noSkillsFound").size() == 1; }));
    EXPECT_TRUE(shown(view, "uninstallAllButton").isEmpty());
}

TEST_F(SkillsViewsTests, ASkillsDetailShowsEveryHostAndItsBodyAsPlainText) {
    // The selection is made before loading, so the pane opens straight on the skill's detail.
    model->setSelectedSkillID(std::string("notes"));
    QQuickItem* view = loadItem("SkillsManagerDetailPane.qml");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(shown(view, "skillDetail").size(), 1);
    EXPECT_TRUE(shown(view, "skillsOverview").isEmpty());
    EXPECT_EQ(findAll(view, "hostCard").size(), 8);
    ASSERT_EQ(findAll(view, "skillBody").size(), 1);
    QQuickItem* body = findAll(view, "skillBody")[0];
    // The body is the raw markup from kBody, with the bold tag and remote image left as text.
    EXPECT_EQ(body->property("text").toString(), kBody);
    EXPECT_EQ(body->property("textFormat").toInt(), 0);  // TextEdit.PlainText
    EXPECT_EQ(shown(view, "coverageChip")[0]->property("text").toString(), "1/8 tools");

    // Installing from a card copies the skill; the rescan's result shows two installed hosts.
    QList<QQuickItem*> actions = findAll(view, "hostCardAction");
    ASSERT_EQ(actions.size(), 8);
    // Card 0 is Claude Code, which lacks "notes" (only Cursor has it), so its action is Install.
    press(actions[0]);  // Claude Code: "Install"
    EXPECT_TRUE(std::filesystem::exists(skillFile(home, SkillHostKind::claudeCode, "notes")));
    // The coverage chip's text updates only after the rescan that follows the install, so it is
    // waited for.
    EXPECT_TRUE(waitFor([&] { return evaluate(view, "presenter.coverageText") == "2/8 tools"; }));

    press(shown(view, "skillPath")[0]);
    EXPECT_EQ(workspace->revealed.size(), 1u);
    press(shown(view, "directoryLink")[0]);
    EXPECT_EQ(workspace->opened, std::vector<std::string>{"https://skills.sh/skills/notes"});
    // No GitHub link is shown because "notes" has no repository in its front matter.
    EXPECT_TRUE(shown(view, "gitHubLink").isEmpty());
}

TEST_F(SkillsViewsTests, TheRootViewShowsTheSkillsManagerAndTheAnalysisInTheirViewModes) {
    QQuickItem* root = loadItem("RootView.qml");
    ASSERT_NE(root, nullptr);
    // RootView shows no skill list until the model switches to the skills manager.
    EXPECT_TRUE(findAll(root, "skillList").isEmpty());
    model->showSkillsManager();
    EXPECT_TRUE(waitFor([&] { return findAll(root, "skillList").size() == 1; }));
    EXPECT_EQ(shown(root, "skillsOverview").size(), 1);
    // Preparing the analysis leaves the skills manager, so its list and overview go away.
    model->prepareRetro();  // the analysis takes the detail column; the sidebar is the window's again
    EXPECT_TRUE(waitFor([&] { return findAll(root, "skillList").isEmpty(); }));
    EXPECT_TRUE(shown(root, "skillsOverview").isEmpty());
    EXPECT_TRUE(shown(root, "placeholder").isEmpty());  // the analysis, not "Select a conversation"
}

}  // namespace
}  // namespace tolva
