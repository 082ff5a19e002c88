/*
 * Tests TranscriptModel as a Qt list model: each test feeds it conversation details, and a Changes
 * recorder checks which signals it emits (reset, rows inserted, rows removed, data changed). The
 * first fixture builds the model with an image measurer that counts its calls and a copy function
 * that records text and reports success, so tests can see when a picture is measured again and
 * what a copy hands over. role() reads a row's value by role name. The second fixture connects the
 * model to an app model, so it shows the conversation the app model selects and copies through the
 * app model's clipboard.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppUI/Transcript/InlineImageProvider.h"
#include "AppUI/Transcript/TranscriptModel.h"
#include "AppUITests/AppModelFixture.h"
#include "Platform/Json.h"
#include "TranscriptSample.h"

namespace tolva {
namespace {

using R = ConversationRole;

using testing::sampleMessage;

// The id decides how setDetail treats the detail: the same id updates the rows in place, and a new
// id resets the list, as the first test shows.
ConversationDetail detail(std::string id, std::vector<MessageRecord> messages) {
    ConversationDetail d;
    d.conversation.stableID = std::move(id);
    d.conversation.sourceKind = SourceKind::claude;
    d.messages = std::move(messages);
    return d;
}

// What the list view is told.
struct Changes {
    // Only signals emitted after this constructor runs are recorded, so a test builds Changes at
    // the point it wants to start watching.
    explicit Changes(TranscriptModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             inserted.push_back({first, last});
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             removed.push_back({first, last});
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             // A dataChanged run is recorded by the rows of its first and last
                             // index, so one row redrawn in place reads {2, 2}.
                             redrawn.push_back({first.row(), last.row()});
                         });
    }
    // Clears every record so the next step is checked on its own.
    void clear() {
        resets = 0;
        inserted.clear();
        removed.clear();
        redrawn.clear();
    }
    int resets = 0;
    std::vector<std::pair<int, int>> inserted, removed, redrawn;
};

class TranscriptModelTests : public ::testing::Test {
protected:
    TranscriptModelTests() {
        // Counting the calls lets the tests check that an unchanged message's picture is not
        // measured again.
        measurer = [this](std::string_view bytes) {
            ++measured;
            return testing::fakeMeasure(bytes);
        };
        model = std::make_unique<TranscriptModel>(measurer, [this](const std::string& text) {
            copied.push_back(text);
            return true;
        });
    }
    QString role(int row, const char* name) const {
        // Looks up the role number by its name in roleNames, then reads the value as a QString, so
        // a number reads as "16" and a bool as "true".
        return model->data(model->index(row), model->roleNames().key(name)).toString();
    }

    // The payload starts with "IMG", which the fake measurer takes for a picture; the tests below
    // expect it to measure 1×1.
    const std::string picture = "data:image/png;base64," + testing::base64("IMG" + std::string(60, 'x'));
    int measured = 0;
    ImageMeasurer measurer;
    std::vector<std::string> copied;
    std::unique_ptr<TranscriptModel> model;
};

TEST_F(TranscriptModelTests, ALiveUpdateRereadsOnlyNewMessagesAndChangesOnlyNewRows) {
    Changes changes(*model);
    std::vector<MessageRecord> messages = {sampleMessage("u", R::user, "Look at this: " + picture),
                                           sampleMessage("a", R::assistant, "The button overlaps.")};
    model->setDetail(detail("c1", messages));
    EXPECT_EQ(changes.resets, 1);
    // Message u splits into a text row and an image row, and message a is the third row.
    EXPECT_EQ(model->rowCount(), 3);  // the text and the picture; the answer
    EXPECT_EQ(measured, 1);
    EXPECT_TRUE(model->hasDetail());
    EXPECT_EQ(model->conversationID(), "c1");

    // The same detail again: nothing at all.
    changes.clear();
    model->setDetail(detail("c1", messages));
    // Only resets, inserts and removes are summed here; redraws are not counted.
    EXPECT_EQ(changes.resets + changes.inserted.size() + changes.removed.size(), 0u);

    // One more message: the picture is not decoded or measured again, and only the new row is
    // inserted.
    messages.push_back(sampleMessage("u2", R::user, "Thanks"));
    model->setDetail(detail("c1", messages));
    // The count stays at 1: message u is unchanged, so its picture is not decoded or measured
    // again.
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(changes.resets, 0);
    EXPECT_TRUE(changes.removed.empty());
    // The new message goes after the existing rows 0–2, so it is the single row 3.
    EXPECT_EQ(changes.inserted, (std::vector<std::pair<int, int>>{{3, 3}}));

    // A changed message is read again.
    messages[0].text = "Look again: " + picture;
    model->setDetail(detail("c1", messages));
    // The changed text makes message u read again, so the measurer runs a second time.
    EXPECT_EQ(measured, 2);
    // The text row holds only the text before the data URL; the picture has its own row.
    EXPECT_EQ(role(0, "text"), "Look again: ");

    // Another conversation resets the list.
    changes.clear();
    model->setDetail(detail("c2", {sampleMessage("x", R::assistant, "Other")}));
    EXPECT_EQ(changes.resets, 1);
    // nullopt clears the detail and empties the list.
    model->setDetail(std::nullopt);
    EXPECT_FALSE(model->hasDetail());
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(TranscriptModelTests, TogglesInsertAndRemoveRowsAndOutliveTheSelection) {
    // Adjacent tool_call and tool_result messages form one group, and the 950-character answer is
    // long enough to get a preview row and a toggle.
    const auto messages = std::vector<MessageRecord>{sampleMessage("t1", R::assistant, "ls", "tool_call"),
                                                     sampleMessage("t2", R::tool, "a.txt", "tool_result"),
                                                     sampleMessage("a", R::assistant, std::string(950, 'w'))};
    model->setDetail(detail("c1", messages));
    // The answer's preview and toggle come first; the closed group header follows them as row 2.
    ASSERT_EQ(model->rowCount(), 3);  // preview, toggle, closed group
    EXPECT_EQ(role(2, "kind"), "groupHeader");
    EXPECT_EQ(role(2, "indent"), "16");
    const QString group = role(2, "targetID");
    // The group's id joins "internal-activity" with the ids of its first and last message.
    EXPECT_EQ(group, "internal-activity:t1:t2");

    // Opening the group keeps its header row (redrawn in place) and inserts the entries under it;
    // closing removes them again. A header removed and inserted anew is drawn over its neighbours
    // by a list view that moves rows.
    using Runs = std::vector<std::pair<int, int>>;
    Changes changes(*model);
    model->toggleGroupExpansion(group);
    EXPECT_EQ(changes.resets, 0);
    // 7 = 3 rows + 2 entries × (label + text).
    EXPECT_EQ(model->rowCount(), 7);  // header, then two entries of a label and a text each
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_EQ(changes.inserted, (Runs{{3, 6}}));
    EXPECT_EQ(changes.redrawn, (Runs{{2, 2}}));
    EXPECT_EQ(role(2, "expanded"), "true");
    EXPECT_TRUE(model->isGroupExpanded(group));
    // Expanding message a makes row 0 show all 950 characters, and its toggle in row 1 reads as
    // expanded.
    model->toggleMessageExpansion("a");
    EXPECT_EQ(role(0, "text").size(), 950);
    EXPECT_EQ(role(1, "expanded"), "true");

    // Another conversation and back: still open and expanded.
    model->setDetail(detail("c2", {sampleMessage("x", R::user, "hi")}));
    // Open groups and expanded messages are remembered by id, so they return with conversation c1.
    model->setDetail(detail("c1", messages));
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(role(0, "text").size(), 950);

    changes.clear();
    model->toggleGroupExpansion(group);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(changes.resets, 0);
    EXPECT_TRUE(changes.inserted.empty());
    // Closing removes the same run {3, 6} that opening inserted, and the header is again redrawn
    // in place.
    EXPECT_EQ(changes.removed, (Runs{{3, 6}}));
    EXPECT_EQ(changes.redrawn, (Runs{{2, 2}}));
}

TEST_F(TranscriptModelTests, CopyTakesTheWholeTextAndPicturesComeThroughTheProvider) {
    // 2000 characters are shown as a preview, but copying must hand over all of them.
    const std::string long_(2000, 'L');
    model->setDetail(detail(
        "c1", {sampleMessage("u", R::user, picture), sampleMessage("a", R::assistant, long_),
               sampleMessage("t", R::assistant, "<null>", "tool_call"), sampleMessage("e", R::user, "")}));
    EXPECT_TRUE(model->copyMessage("a"));  // collapsed, still the whole text
    // For a tool-call entry, the copied text is the entry's "Tool call" text, as the expectation
    // below shows.
    EXPECT_TRUE(model->copyEntry("t"));
    // An empty message copies nothing: the call returns false and records nothing.
    EXPECT_FALSE(model->copyMessage("e"));
    EXPECT_FALSE(model->copyMessage("unknown"));
    // "a" is a message, not an entry inside a group, so copyEntry finds nothing.
    EXPECT_FALSE(model->copyEntry("a"));  // no entry
    EXPECT_EQ(copied, (std::vector<std::string>{long_, "Tool call"}));

    ASSERT_EQ(role(0, "kind"), "image");
    EXPECT_EQ(role(0, "imageFormat"), "PNG");
    EXPECT_EQ(role(0, "imageDimensions"), "1\u00D71");
    EXPECT_EQ(role(0, "copyLabel"), "Copy user message");
    const QString source = role(0, "imageSource");
    ASSERT_TRUE(source.startsWith("image://inline/"));
    EXPECT_EQ(*InlineImageRegistry::shared().find(source.mid(15)), "IMG" + std::string(60, 'x'));
    // An image row's raw payload is the whole data URL in one piece; a text row has none.
    EXPECT_EQ(model->rawPayloadSegments(0), QStringList{QString::fromStdString(picture)});
    EXPECT_TRUE(model->rawPayloadSegments(1).isEmpty());
    EXPECT_EQ(model->cardIDAt(0), "u");
    // A row past the end gives an empty card id.
    EXPECT_EQ(model->cardIDAt(99), "");
}

// A pasted picture as the library keeps it: "[Image]" in the text, the base64 in the raw JSON.
TEST_F(TranscriptModelTests, APictureKeptInTheRawJSONShowsAsItsCard) {
    MessageRecord pasted = sampleMessage("u", R::user, "[Image]");
    // The picture sits only in the raw JSON, as an input_image whose image_url is the data URL;
    // the text holds just "[Image]".
    pasted.rawJSON =
        Json{{"content", Json::array({{{"type", "input_image"}, {"image_url", picture}}})}}.dump();
    model->setDetail(detail("c1", {pasted, sampleMessage("a", R::assistant, "A button.")}));
    ASSERT_EQ(role(0, "kind"), "image");
    EXPECT_EQ(role(0, "imageDimensions"), "1\u00D71");
    const QString source = role(0, "imageSource");
    ASSERT_TRUE(source.startsWith("image://inline/"));
    EXPECT_EQ(*InlineImageRegistry::shared().find(source.mid(15)), "IMG" + std::string(60, 'x'));
    EXPECT_EQ(role(1, "text"), "A button.");
}

TEST_F(TranscriptModelTests, LiveOutputChangesOnlyTheRowsAfterTheTranscript) {
    model->setDetail(detail("c1", {sampleMessage("a", R::assistant, "hi")}));
    Changes changes(*model);
    // Live output is inserted as row 1, after the one transcript row, without a reset.
    model->setLiveOutput("Starting Codex…");
    EXPECT_EQ(changes.inserted, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(role(1, "header"), "Live Output");
    // An empty string removes the live row, and the list is not reset.
    model->setLiveOutput("");
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(changes.resets, 0);
}

class TranscriptModelFollowsTheAppModel : public testing::AppModelFixture {};

TEST_F(TranscriptModelFollowsTheAppModel, ShowsTheSelectedConversation) {
    // A conversation with no messages, so the transcript shows only a notice row.
    opener->database->conversations = {conversation("claude:1", 100)};
    opener->database->store();
    auto appModel = makeModel();
    TranscriptModel transcript;
    transcript.setAppModel(appModel.get());
    // Before the library loads, nothing is selected, so there is no detail.
    EXPECT_FALSE(transcript.hasDetail());
    appModel->library().reloadFromDatabase();
    // After the reload and settle, the app model's selected conversation reaches the transcript.
    settle();
    ASSERT_TRUE(transcript.hasDetail());
    EXPECT_EQ(transcript.conversationID(), "claude:1");
    // A conversation without messages: the notice.
    ASSERT_EQ(transcript.rowCount(), 1);
    EXPECT_EQ(transcript.data(transcript.index(0), TranscriptModel::KindRole).toString(), "notice");
    // Detaching from the app model clears the detail.
    transcript.setAppModel(nullptr);
    EXPECT_FALSE(transcript.hasDetail());
}

// A copy goes through the model's clipboard (which reports whether it took the text).
TEST_F(TranscriptModelFollowsTheAppModel, CopiesGoThroughTheModelsClipboard) {
    opener->database->conversations = {conversation("claude:1", 100)};
    opener->database->messagesByConversation["claude:1"] = {message("claude:1", 0, "copy me")};
    opener->database->store();
    auto appModel = makeModel();
    TranscriptModel transcript;
    transcript.setAppModel(appModel.get());
    appModel->library().reloadFromDatabase();
    settle();
    EXPECT_TRUE(transcript.copyMessage("claude:1:message:0"));
    EXPECT_EQ(clipboard->text, "copy me");
    // A clipboard that refuses the text makes copyMessage return false.
    clipboard->refuses = true;
    EXPECT_FALSE(transcript.copyMessage("claude:1:message:0"));
    transcript.setAppModel(nullptr);
    // Without an app model there is no detail and no clipboard, so the copy fails.
    EXPECT_FALSE(transcript.copyMessage("claude:1:message:0"));
}

}  // namespace
}  // namespace tolva
