// The transcript's views with the sample conversation: what the user presses changes what the rows
// show, and what the composer shows follows its model.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>

#include "AppUI/Theme/ThemeAppearance.h"
#include "AppUI/Theme/TolvaVisualTheme.h"
#include "AppUITests/QmlViewFixture.h"

namespace tolva {
namespace {

class TranscriptViewsTests : public testing::QmlViewFixture {
protected:
    QQuickItem* loadItem(const char* file) {
        return qobject_cast<QQuickItem*>(load(TolvaApplication::viewURL(file)));
    }
    static void press(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // The control named `objectName` on the row of the given card.
    QQuickItem* onCard(QQuickItem* view, const QString& objectName, const QString& cardID) {
        for (QQuickItem* item : findAll(view, objectName)) {
            if (QQuickItem* row = ancestorWith(item, "cardID"); row && row->property("cardID") == cardID)
                return item;
        }
        return nullptr;
    }
    static QString accessibleName(QQuickItem* item) {
        return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item)).read().toString();
    }
};

TEST_F(TranscriptViewsTests, TheGroupHeaderOpensTheGroupAndEntriesCopyTheirText) {
    QQuickItem* view = loadItem("TranscriptView.qml");
    ASSERT_NE(view, nullptr);
    const QList<QQuickItem*> headers = findAll(view, "groupHeader");
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(accessibleName(headers[0]), "Show internal activity");
    EXPECT_TRUE(findAll(view, "entryCopyButton").isEmpty());

    press(headers[0]);
    EXPECT_TRUE(transcript.isGroupExpanded("internal-activity:t1:r1"));
    EXPECT_TRUE(waitFor([&] { return findAll(view, "entryCopyButton").size() == 2; }));
    EXPECT_EQ(accessibleName(findAll(view, "groupHeader")[0]), "Hide internal activity");
    const QList<QQuickItem*> copies = findAll(view, "entryCopyButton");
    ASSERT_EQ(copies.size(), 2);
    press(copies[0]);
    EXPECT_EQ(copied, (std::vector<std::string>{"cargo test -p parser"}));

    press(findAll(view, "groupHeader")[0]);
    EXPECT_TRUE(waitFor([&] { return findAll(view, "entryCopyButton").isEmpty(); }));
}

TEST_F(TranscriptViewsTests, ShowMoreExpandsALongMessageAndCopyTakesItsWholeText) {
    QQuickItem* view = loadItem("TranscriptView.qml");
    ASSERT_NE(view, nullptr);
    QQuickItem* toggle = onCard(view, "expandToggle", "a2");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->property("text").toString(), "Show more...");
    EXPECT_EQ(accessibleName(toggle), "Show more");
    press(toggle);
    EXPECT_TRUE(transcript.isMessageExpanded("a2"));
    // The whole log is taller than the window: the button is now at the end of the list.
    QMetaObject::invokeMethod(view->property("list").value<QObject*>(), "positionViewAtEnd");
    EXPECT_TRUE(waitFor([&] {
        QQuickItem* shown = onCard(view, "expandToggle", "a2");
        return shown && shown->property("text").toString() == "Show less";
    }));

    // Copying confirms with a check mark, which keeps the button shown.
    QQuickItem* copy = onCard(view, "copyButton", "a2");
    ASSERT_NE(copy, nullptr);
    QQuickItem* row = ancestorWith(copy, "cardID");
    QMetaObject::invokeMethod(row, "copyCard");
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0], testing::sampleTranscript().messages[6].text);
    EXPECT_TRUE(copy->property("didCopy").toBool());
    EXPECT_TRUE(copy->property("shown").toBool());
    EXPECT_EQ(accessibleName(copy), "Copy assistant message");
}

TEST_F(TranscriptViewsTests, BubblesTakeTheirRolesColours) {
    QQuickItem* view = loadItem("TranscriptView.qml");
    ASSERT_NE(view, nullptr);
    TolvaVisualTheme theme(AppearanceSource::shared());
    const auto fill = [&](const QString& cardID) {
        QQuickItem* slice = onCard(view, "cardSlice", cardID);
        return slice ? slice->property("fill").value<QColor>() : QColor();
    };
    EXPECT_EQ(fill("s"), theme.systemBubble());
    EXPECT_EQ(fill("u1"), theme.userBubble());
    EXPECT_EQ(fill("a1"), theme.assistantBubble());
    EXPECT_EQ(fill("internal-activity:t1:r1"), theme.toolBubble());
}

TEST_F(TranscriptViewsTests, ThePictureShowsAndItsRawPayloadOpensOnRequest) {
    QQuickItem* view = loadItem("TranscriptView.qml");
    ASSERT_NE(view, nullptr);
    QQuickItem* picture = findAll(view, "picture").value(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(waitFor([&] { return picture->property("status").toInt() == 1; }));  // Image.Ready
    EXPECT_TRUE(findAll(view, "pictureArea")[0]->isVisible());
    EXPECT_EQ(picture->width(), 440);  // 64 × 40 fitted into 440 × 320
    QQuickItem* raw = findAll(view, "rawPayload")[0];
    EXPECT_FALSE(raw->property("active").toBool());
    press(findAll(view, "rawPayloadToggle")[0]);
    EXPECT_TRUE(raw->property("active").toBool());
    EXPECT_TRUE(transcript.isRawPayloadOpen(ancestorWith(raw, "cardID")->property("rowKey").toString()));
    EXPECT_EQ(findAll(view, "rawPayloadToggle")[0]->property("text").toString(), "Hide raw payload");

    // Folded on screen every 120 columns, copied as it is stored: a data address that still works.
    const std::string payload = testing::dataURL(testing::imageBytes(64, 40));
    ASSERT_GT(payload.size(), 240u);
    ASSERT_TRUE(waitFor([&] { return !findAll(view, "rawPayloadText").isEmpty(); }));
    QQuickItem* text = findAll(view, "rawPayloadText")[0];
    EXPECT_GE(text->property("lineCount").toInt(), 3);
    QMetaObject::invokeMethod(text, "selectAll");
    QMetaObject::invokeMethod(text, "copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), payload);
}

TEST_F(TranscriptViewsTests, APictureThatCannotBeDecodedOnlyHidesItsPicture) {
    const std::string bomb = testing::declaredPNG(50'000, 50'000);
    auto detail = testing::sampleTranscript();
    detail.messages = {testing::sampleMessage("u", ConversationRole::user, testing::dataURL(bomb))};
    transcript.setDetail(detail);
    expectedWarnings << "The picture cannot be read.";
    QQuickItem* view = loadItem("TranscriptView.qml");
    ASSERT_NE(view, nullptr);
    QQuickItem* picture = findAll(view, "picture").value(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(waitFor([&] { return picture->property("status").toInt() == 3; }));  // Image.Error
    EXPECT_FALSE(findAll(view, "pictureArea")[0]->isVisible());
    EXPECT_TRUE(findAll(view, "rawPayloadToggle")[0]->isVisible());
}

TEST_F(TranscriptViewsTests, TheComposerSaysWhereThePromptGoesAndWhenItCanBeSent) {
    QQuickItem* bar = loadItem("ComposerBar.qml");
    ASSERT_NE(bar, nullptr);
    bar->setProperty("conversationWritable", true);
    bar->setProperty("conversationSourceKind", "claude");
    ComposerModel::State state;
    state.selectedConnector = ConnectorKind::claude;
    state.composerText = " \n ";
    state.writerStatus = "Sent to Claude Code.";
    composer.setState(state);
    QQuickItem* header = findAll(bar, "composerHeader")[0];
    QQuickItem* send = findAll(bar, "sendButton")[0];
    QQuickItem* status = findAll(bar, "composerStatus")[0];
    QQuickItem* progress = findAll(bar, "progress")[0];
    EXPECT_EQ(header->property("text").toString(), "Continue in Claude Code");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(progress->isVisible());

    state.selectedConnector = ConnectorKind::codex;
    state.composerText = "Rerun the tests";
    state.isRefreshing = true;
    composer.setState(state);
    EXPECT_EQ(header->property("text").toString(), "Spawn linked Codex thread");
    EXPECT_TRUE(send->isEnabled());  // a refresh does not stop a send
    EXPECT_TRUE(progress->isVisible());

    state.isRefreshing = false;
    state.isSending = true;
    state.writerError = "Connector exited with code 1. boom";
    composer.setState(state);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(status->property("text").toString(), "Connector exited with code 1. boom");
    EXPECT_EQ(status->property("color").value<QColor>(), QColor("#c62828"));
    state.writerError.reset();
    composer.setState(state);
    EXPECT_EQ(status->property("text").toString(), "Sent to Claude Code.");
}

TEST_F(TranscriptViewsTests, TheDetailPaneShowsThePlaceholderTheTranscriptAndTheComposerWhenAsked) {
    QQuickItem* pane = loadItem("DetailPane.qml");
    ASSERT_NE(pane, nullptr);
    QQuickItem* placeholder = findAll(pane, "placeholder")[0];
    QQuickItem* composerBar = findAll(pane, "composerBar")[0];
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_FALSE(composerBar->isVisible());  // replies are off by default
    ComposerModel::State state;
    state.repliesEnabled = true;
    composer.setState(state);
    EXPECT_TRUE(composerBar->isVisible());
    transcript.setDetail(std::nullopt);
    EXPECT_TRUE(placeholder->isVisible());
}

}  // namespace
}  // namespace tolva
