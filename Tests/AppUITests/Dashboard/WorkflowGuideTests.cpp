// The workflow guide's tables, and its sheet: every button closes it, "Open Skills" after asking
// the model for the skills manager; Return presses the bar's "Close".
#include <gtest/gtest.h>

#include <QObject>

// The model's skills manager, as the guide reaches it: by name. (Declared before the fixture's
// headers, whose nested namespaces moc does not follow.)
class SkillsManagerModel : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void showSkillsManager() { ++shown; }
    int shown = 0;
};

#include <QSignalSpy>
#include <QTest>

#include "AppUI/Dashboard/WorkflowGuide.h"
#include "AppUITests/QmlViewFixture.h"

namespace tolva {
namespace {

TEST(WorkflowGuideTests, CommandExamplesAreShownCharacterForCharacter) {
    const auto& examples = tolvaCommandExamples();
    ASSERT_EQ(examples.size(), 3u);
    EXPECT_EQ(examples[0].title, "Find a prior thread");
    EXPECT_EQ(examples[0].command, "tolva search conversations --text \"prompt caching\" --sync");
    EXPECT_EQ(examples[1].command, "tolva get conversation <id>");
    EXPECT_EQ(examples[1].note,
              "Pull the exact transcript metadata and thread details once you know the ID.");
    EXPECT_EQ(examples[2].title, "Compare usage across tools");
    EXPECT_EQ(examples[2].command, "tolva analyze usage --sync");
}

TEST(WorkflowGuideTests, HostCardsComeInTheGuidesOrderWithTheirInvocation) {
    struct Expected {
        const char* name;
        const char* invocation;
        bool launchable;
    };
    const Expected expected[] = {{"Codex", "$tolva", true},      {"Claude Code", "/tolva", true},
                                 {"Cursor", "/tolva", false},    {"OpenCode", "/tolva", true},
                                 {"Gemini CLI", "/tolva", true}, {"Goose", "/tolva", false},
                                 {"Claude", "/tolva", false},    {"ChatGPT", "/tolva", false}};
    const auto& hosts = tolvaGuideHosts();
    ASSERT_EQ(hosts.size(), std::size(expected));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const WorkflowHostCard card = tolvaHostInvocationCard(hosts[i]);
        EXPECT_EQ(card.name, expected[i].name);
        EXPECT_EQ(card.invocation, expected[i].invocation) << card.name;
        EXPECT_EQ(card.launchable, expected[i].launchable) << card.name;
        EXPECT_EQ(card.note, expected[i].launchable ? "You can also start linked threads from inside Tolva."
                                                    : "Skill access inside the host.");
    }
}

TEST(WorkflowGuideTests, StepsAndPromptsAreInOrder) {
    const auto& steps = tolvaWorkflowSteps();
    EXPECT_EQ(steps[0].number, "1");
    EXPECT_EQ(steps[0].title, "Find the right thread");
    EXPECT_EQ(steps[1].body,
              "Use `tolva get conversation <id>` or `tolva analyze usage --sync` when you need specifics "
              "instead of "
              "a vague summary.");
    EXPECT_EQ(steps[2].title, "Spawn a linked thread from Tolva");
    const auto& prompts = tolvaExamplePrompts();
    EXPECT_EQ(prompts[0], "Find my recent conversations about prompt caching and summarize what worked.");
    EXPECT_EQ(
        prompts[2],
        "Get the conversation where we fixed CI flakiness and use it as reference context for this thread.");
}

class WorkflowGuideSheetTests : public testing::QmlViewFixture {
protected:
    WorkflowGuideSheetTests() {
        guide.setModel(&skillsModel);
        QMetaObject::invokeMethod(sheet, "open");
        settle();
    }
    QQuickItem* button(const char* id) { return qvariant_cast<QQuickItem*>(evaluateObject(id)); }
    QVariant evaluateObject(const char* id) {
        QQmlExpression expression(qmlContext(sheet), sheet, QString::fromLatin1(id));
        return expression.evaluate();
    }

    SkillsManagerModel skillsModel;
    QObject* sheet = load(TolvaApplication::viewURL("WorkflowGuideSheet.qml"));
};

TEST_F(WorkflowGuideSheetTests, ReturnPressesTheBarsCloseAndOpenSkillsAsksTheModelFirst) {
    ASSERT_NE(sheet, nullptr);
    QSignalSpy closing(sheet, SIGNAL(closeRequested()));
    EXPECT_EQ(sheet->property("width").toInt(), 900);
    EXPECT_EQ(sheet->property("height").toInt(), 720);
    EXPECT_EQ(findAll(host.contentItem(), "hostCard").size(), 8);
    EXPECT_EQ(findAll(host.contentItem(), "launchableBadge").size(), 8);  // shown on four of them

    QTest::keyClick(&host, Qt::Key_Return);
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(skillsModel.shown, 0);

    QMetaObject::invokeMethod(button("openSkillsButton"), "clicked");
    EXPECT_EQ(skillsModel.shown, 1);
    EXPECT_EQ(closing.count(), 2);
    QMetaObject::invokeMethod(button("headerCloseButton"), "clicked");
    EXPECT_EQ(closing.count(), 3);
    EXPECT_EQ(skillsModel.shown, 1);
}

}  // namespace
}  // namespace tolva

#include "WorkflowGuideTests.moc"
