// The first-launch welcome: its steps with Return and Back, its texts, and the sheet in the root
// view, which the model closes for good.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "AppCore/AppIdentity.h"
#include "AppUI/Settings/OnboardingFlow.h"
#include "AppUITests/QmlViewFixture.h"

namespace tolva {
namespace {

TEST(OnboardingFlowTests, ReturnWalksThroughTheStepsAndBackReturns) {
    OnboardingFlow flow;
    QSignalSpy finished(&flow, &OnboardingFlow::finished);
    // Step, whether it has "Back", and the default button's title.
    const auto state = [&] {
        return std::tuple(flow.step(), flow.showsBack(), flow.defaultButtonTitle().toStdString());
    };
    EXPECT_EQ(state(), std::tuple(0, false, "Next"));
    flow.back();  // the welcome has no "Back"
    EXPECT_EQ(flow.step(), 0);

    flow.activateDefault();
    EXPECT_EQ(state(), std::tuple(1, true, "Next"));
    flow.activateDefault();
    EXPECT_EQ(state(), std::tuple(2, true, "Start Exploring"));
    flow.back();
    EXPECT_EQ(flow.step(), 1);
    flow.back();
    EXPECT_EQ(flow.step(), 0);
    EXPECT_EQ(finished.count(), 0);

    for (int press = 0; press < 3; ++press) flow.activateDefault();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(flow.step(), 2);  // the step stays where it was when the sheet closed
}

TEST(OnboardingFlowTests, TextsFollowTheProductAndTheRunningImport) {
    EXPECT_EQ(onboardingWelcomeTitle(), "Welcome to Tolva");
    EXPECT_EQ(onboardingFeaturesTitle(), "What can Tolva help me with?");
    EXPECT_EQ(onboardingStatusLine(true), "Loading your local AI tool history in the background.");
    EXPECT_EQ(onboardingStatusLine(false),
              "Tolva is ready to help you compare and understand how your AI tooling actually works.");

    const auto& features = onboardingFeatures();
    ASSERT_EQ(features.size(), 4u);
    EXPECT_EQ(features[0].symbol, "bubble.left.and.bubble.right");
    EXPECT_EQ(features[0].description,
              "See every conversation across all your AI tools — organized by project.");
    EXPECT_EQ(features[1].title, "Analyze skill & tool usage");
    EXPECT_EQ(features[1].description,
              "Understand what skills, tools, system prompts, and models your AI tools are using — what’s "
              "working and what isn’t.");
    EXPECT_EQ(features[2].symbol, "arrow.triangle.branch");
    EXPECT_EQ(features[3].title, "Billing & usage across tools");
    EXPECT_EQ(features[3].description,
              "Track how much you’re spending and using across all your AI tools in one dashboard.");

    // Every source is listed, whatever was found.
    OnboardingFlow flow;
    const QVariantList sources = flow.supportedSources();
    ASSERT_EQ(sources.size(), 14);
    EXPECT_EQ(sources.first().toMap()["name"], "Codex");
    EXPECT_EQ(sources.last().toMap()["kind"], "claudeDesktop");
}

class OnboardingViewTests : public testing::QmlViewFixture {
protected:
    QList<QQuickItem*> inSheets(const QString& objectName) { return findAll(host.contentItem(), objectName); }
    QString step() { return evaluate(root, "onboardingFlow.step"); }
    void pressReturn() {
        QTest::keyClick(&host, Qt::Key_Return);
        settle();
    }

    QObject* root = load(TolvaApplication::viewURL("RootView.qml"));
};

TEST_F(OnboardingViewTests, ReturnThreeTimesEndsTheWelcomeForGood) {
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(model->settings().showOnboarding());
    EXPECT_EQ(evaluate(root, "onboardingSheet.visible"), "true");
    ASSERT_EQ(inSheets("backButton").size(), 1);
    EXPECT_FALSE(inSheets("backButton")[0]->isVisible());

    pressReturn();
    EXPECT_EQ(step(), "1");
    EXPECT_TRUE(inSheets("backButton")[0]->isVisible());
    // The step is narrower than the guide's sheet: where one host's name and badge do not share a
    // line, every badge goes below its name, so cards side by side read alike.
    QList<qreal> badgeTops;
    for (QQuickItem* badge : inSheets("launchableBadge"))
        if (badge->isVisible()) badgeTops.append(badge->y());
    ASSERT_EQ(badgeTops.size(), 4);
    EXPECT_GT(badgeTops.first(), 0);
    EXPECT_EQ(badgeTops.count(badgeTops.first()), 4);
    pressReturn();
    EXPECT_EQ(step(), "2");
    EXPECT_EQ(inSheets("sourceChip").size(), 14);
    pressReturn();

    EXPECT_FALSE(model->settings().showOnboarding());
    EXPECT_EQ(evaluate(root, "onboardingSheet.visible"), "false");
    EXPECT_TRUE(defaults.boolValue(AppIdentity::firstLaunchExperienceDefaultsKey));
    // The next launch starts without it.
    EXPECT_FALSE(makeModel()->settings().showOnboarding());
}

TEST_F(OnboardingViewTests, BackReturnsAStep) {
    ASSERT_NE(root, nullptr);
    pressReturn();
    pressReturn();
    ASSERT_EQ(inSheets("backButton").size(), 1);
    QMetaObject::invokeMethod(inSheets("backButton")[0], "clicked");
    EXPECT_EQ(step(), "1");
    QMetaObject::invokeMethod(inSheets("backButton")[0], "clicked");
    EXPECT_EQ(step(), "0");
    EXPECT_EQ(inSheets("fallbackAppIcon").size(), 1);  // the application has no icon of its own
}

// The welcome's line shows the first import under way; later, the live sync's refreshes that find
// every source as it was leave it as it is, and one that changed the library shows, then ends.
class WelcomeStatusLineTests : public testing::QmlViewFixture {
protected:
    WelcomeStatusLineTests() {
        opener->sync->duringSync = [this] {
            shownDuringSyncs << shownLine();
            if (newConversation) {
                opener->database->conversations.push_back(conversation(*newConversation, 500));
                opener->database->store();
            } else {
                opener->database->stampLastSync(wallClock->now());
            }
        };
        root = load(TolvaApplication::viewURL("RootView.qml"));
    }
    QString shownLine() {
        const auto lines = findAll(host.contentItem(), "welcomeStatusText");
        return lines.size() == 1 ? lines[0]->property("text").toString() : QString();
    }

    QObject* root = nullptr;
    QStringList shownDuringSyncs;
    std::optional<std::string> newConversation;  // what the next syncs bring, if anything
    QStringList shown;                           // every text the line took, once followed
};

TEST_F(WelcomeStatusLineTests, OnlyTheFirstImportAndImportsThatChangedTheLibraryShow) {
    const QString loading = "Loading your local AI tool history in the background.";
    const QString ready =
        "Tolva is ready to help you compare and understand how your AI tooling actually works.";
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(shownDuringSyncs, QStringList{loading});
    EXPECT_EQ(shownLine(), ready);
    auto* flow = qobject_cast<OnboardingFlow*>(qmlContext(root)->objectForName("onboardingFlow"));
    ASSERT_NE(flow, nullptr);
    QObject::connect(flow, &OnboardingFlow::statusChanged, &host, [&] { shown << flow->statusLine(); });
    QQuickItem* line = findAll(host.contentItem(), "welcomeStatusText").value(0);
    ASSERT_NE(line, nullptr);
    QSignalSpy redrawn(line, SIGNAL(textChanged(QString)));

    for (int sync = 0; sync < 3; ++sync) {
        model->library().refreshAll();
        settle();
    }
    EXPECT_EQ(shownDuringSyncs, (QStringList{loading, ready, ready, ready}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_EQ(redrawn.count(), 0);

    newConversation = "claude:new";
    model->library().refreshAll();
    settle();
    EXPECT_EQ(shown, (QStringList{loading, ready}));
    EXPECT_EQ(redrawn.count(), 2);
    EXPECT_EQ(shownLine(), ready);
}

}  // namespace
}  // namespace tolva
