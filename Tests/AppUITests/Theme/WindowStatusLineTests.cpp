// The window's status line over the model: which failure or status it shows, through refreshes
// that clear the model's error, dismissals and later actions.
#include <gtest/gtest.h>

#include "AppUI/Theme/WindowStatusLine.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

class WindowStatusLineTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        opener->database->conversations = {conversation("a", 300)};
        opener->database->messagesByConversation["a"] = {message("a", 0, "hello there")};
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
        line.setAppModel(model.get());
    }
    void refresh() {
        clock->now_ += std::chrono::seconds(10);
        model->library().refreshAll();
        settle();
    }
    void exportTo(std::filesystem::path file) {
        savePanel->answer = std::move(file);
        model->library().exportSelectedConversation([](bool) {});
        settle();
    }
    std::string shown() const { return line.shown() ? line.text().toStdString() : "(hidden)"; }

    std::unique_ptr<AppModel> model = makeModel();
    WindowStatusLine line;
};

// An import failure shows while the refreshes report it (without going away while one runs) and
// goes when a refresh ends without it; a dismissed one stays dismissed while it only repeats.
TEST_F(WindowStatusLineTests, ARefreshsFailureLastsAsLongAsRefreshesReportIt) {
    EXPECT_FALSE(line.shown());
    opener->sync->result.refreshFailures = {"Goose: locked"};
    int changes = 0;
    QObject::connect(&line, &WindowStatusLine::lineChanged, [&] { ++changes; });
    refresh();
    EXPECT_EQ(shown(), "Goose: locked");
    EXPECT_TRUE(line.isError());

    // The next refresh clears the model's error while it runs and reports the same failure again:
    // the line neither blinks nor changes.
    opener->sync->duringSync = [&] { EXPECT_EQ(shown(), "Goose: locked"); };
    refresh();
    EXPECT_EQ(changes, 1);
    opener->sync->duringSync = nullptr;

    line.dismiss();
    refresh();
    EXPECT_EQ(shown(), "(hidden)");  // the same failure again stays dismissed

    opener->sync->result.refreshFailures = {"Goose: still locked"};
    refresh();
    EXPECT_EQ(shown(), "Goose: still locked");  // another failure shows
    opener->sync->result.refreshFailures.clear();
    refresh();
    EXPECT_EQ(shown(), "(hidden)");  // over once a refresh ends without it
}

// An action's failure stays through refreshes until the next action's status replaces it, also a
// status worded as the one before the failure.
TEST_F(WindowStatusLineTests, AnActionsFailureStaysUntilAnotherActionSucceeds) {
    exportTo(home.path() / "a.txt");
    EXPECT_EQ(shown(), "Transcript exported");
    EXPECT_FALSE(line.isError());

    exportTo(home.path() / "missing folder" / "a.txt");
    ASSERT_TRUE(model->status().writerError());
    const std::string failure = *model->status().writerError();
    EXPECT_EQ(shown(), failure);
    EXPECT_TRUE(line.isError());
    refresh();
    EXPECT_EQ(shown(), failure);
    EXPECT_TRUE(line.isError());
    EXPECT_FALSE(model->status().writerError());  // the refresh cleared the model's own error

    exportTo(home.path() / "b.txt");
    EXPECT_EQ(shown(), "Transcript exported");
    EXPECT_FALSE(line.isError());

    line.dismiss();
    EXPECT_EQ(shown(), "(hidden)");
}

// A report that fails, a project copy that finds nothing: each failure in the model's words.
TEST_F(WindowStatusLineTests, ShowsTheModelsOwnWords) {
    opener->query->error = "The report couldn't be read.";
    model->analysis().prepareRetro();
    settle();
    EXPECT_EQ(shown(), "The report couldn't be read.");

    model->library().copyProjectConversations(std::string("/work/none"), [](bool) {});
    settle();
    EXPECT_EQ(shown(), "No conversations found for none.");
}

}  // namespace
}  // namespace tolva
