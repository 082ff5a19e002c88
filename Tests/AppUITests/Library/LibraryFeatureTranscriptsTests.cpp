// Copy, export and the Markdown import.
#include <gtest/gtest.h>

#include "AppUI/Transcript/TranscriptFilename.h"
#include "AppUITests/AppModelFixture.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// The stem keeps letters and digits of any script, turns each run of other characters into one
// hyphen, drops such a run at the end, falls back to "conversation" when nothing is left, and is
// cut to 80 characters.
TEST(TranscriptFilenameTests, StemsKeepLettersAndDigitsOfEveryScript) {
    using TranscriptFilename::sanitizedFilenameStem;
    EXPECT_EQ(sanitizedFilenameStem("Fix: login flow (part 2)"), "Fix-login-flow-part-2");
    EXPECT_EQ(sanitizedFilenameStem("***"), "conversation");
    EXPECT_EQ(sanitizedFilenameStem(""), "conversation");
    EXPECT_EQ(sanitizedFilenameStem("Größe ändern"), "Größe-ändern");
    // The combining acute after e stays with its letter instead of becoming a separator.
    EXPECT_EQ(sanitizedFilenameStem("e\u0301t\u00e9 日本語"), "e\u0301t\u00e9-日本語");  // marks stay
    // The cut comes after hyphenation: 79 a's, a hyphen for the space, then b as the 81st
    // character is cut off, leaving the hyphen at the end.
    EXPECT_EQ(sanitizedFilenameStem(std::string(79, 'a') + " b"), std::string(79, 'a') + "-");
    EXPECT_EQ(sanitizedFilenameStem(std::string(100, 'x')), std::string(80, 'x'));

    // A title of only spaces and punctuation gives the fallback stem, with .txt added.
    ConversationRecord untitled;
    untitled.title = "  ?! ";
    EXPECT_EQ(TranscriptFilename::suggestedTranscriptFilename(untitled), "conversation.txt");
}

// Fixture of three conversations: a and b in /work/api (b's path has a trailing slash and b is
// hidden), c in /work/web. Only a has a message, and after SetUp a is selected.
class LibraryFeatureTranscriptsTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        auto& db = *opener->database;
        db.conversations = {conversation("a", 300, "/work/api"), conversation("b", 200, "/work/api/"),
                            conversation("c", 100, "/work/web")};
        db.conversations[1].isHidden = true;
        db.messagesByConversation["a"] = {message("a", 0, "hello there")};
        db.store();
        model->library().reloadFromDatabase();
        settle();
    }
    // Runs an asynchronous action to its end and gives its Bool.
    template <class Action>
    std::optional<bool> result(Action action) {
        // The answer stays empty if the action never calls back, so a missing callback shows as
        // nullopt rather than false.
        std::optional<bool> answer;
        action([&](bool value) { answer = value; });
        settle();
        return answer;
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(LibraryFeatureTranscriptsTests, CopiesTheSelectedTranscriptAndLeavesTheClipboardAloneWithoutOne) {
    // The transcript puts the user's message under a [User] line, and a plain copy leaves the
    // status text empty.
    EXPECT_EQ(result([&](auto done) { model->library().copySelectedConversation(done); }), true);
    EXPECT_NE(clipboard->text.find("[User]\nhello there"), std::string::npos);
    EXPECT_EQ(model->status().writerStatus(), "");

    // An empty string is not copied.
    EXPECT_FALSE(model->library().copyText(std::string()));
    model->library().selectConversation(std::nullopt);
    settle();
    clipboard->text = "kept";
    // With no selection the copy reports false and leaves the clipboard alone: sets is still 1,
    // from the first copy.
    EXPECT_EQ(result([&](auto done) { model->library().copySelectedConversation(done); }), false);
    EXPECT_EQ(clipboard->text, "kept");
    EXPECT_EQ(clipboard->sets, 1);
}

TEST_F(LibraryFeatureTranscriptsTests, CopiesAProjectsConversationsWithItsLabel) {
    // /work/api holds a and b, but b is hidden, so only a is copied; the project is named by its
    // last path segment.
    EXPECT_EQ(
        result([&](auto done) { model->library().copyProjectConversations(std::string("/work/api"), done); }),
        true);
    EXPECT_EQ(model->status().writerStatus(),
              "Copied 1 conversation from api");  // the hidden one is left out

    // Showing hidden conversations brings b in, and the label replaces the folder name.
    model->settingsStore().update([](AppSettingsSnapshot& s) {
        s.showHiddenConversations = true;
        s.projectFolderLabels["/work/api"] = "Backend";
    });
    settle();
    // The path with a trailing slash names the same project, and the copied text opens with the
    // label, the normalised path and the count.
    EXPECT_EQ(result([&](auto done) {
                  model->library().copyProjectConversations(std::string("/work/api/"), done);
              }),
              true);
    EXPECT_EQ(model->status().writerStatus(), "Copied 2 conversations from Backend");
    EXPECT_EQ(clipboard->text.rfind("Project: Backend\n\nPath: /work/api\n\nConversation Count: 2", 0), 0u)
        << clipboard->text;
    EXPECT_FALSE(model->status().writerError());
}

TEST_F(LibraryFeatureTranscriptsTests, AProjectCopyReportsWhatStoppedIt) {
    // A folder with no conversations fails with an error naming it.
    EXPECT_EQ(result([&](auto done) {
                  model->library().copyProjectConversations(std::string("/work/none"), done);
              }),
              false);
    EXPECT_EQ(model->status().writerError(), "No conversations found for none.");
    EXPECT_EQ(result([&](auto done) { model->library().copyProjectConversations(std::string("  "), done); }),
              false);

    // The fake clipboard now rejects writes, so the copy fails with its own message.
    clipboard->refuses = true;
    EXPECT_EQ(
        result([&](auto done) { model->library().copyProjectConversations(std::string("/work/web"), done); }),
        false);
    EXPECT_EQ(model->status().writerError(), "Couldn't copy conversations for web.");

    clipboard->refuses = false;
    // A failed database read is reported with the database's message.
    opener->database->failRead();
    EXPECT_EQ(
        result([&](auto done) { model->library().copyProjectConversations(std::string("/work/web"), done); }),
        false);
    EXPECT_EQ(model->status().writerError(), "read failed");
}

TEST_F(LibraryFeatureTranscriptsTests, ExportWritesTheTranscriptWhereTheUserChose) {
    // A cancelled panel gives false and leaves the status empty.
    savePanel->answer = std::nullopt;  // cancelled
    EXPECT_EQ(result([&](auto done) { model->library().exportSelectedConversation(done); }), false);
    ASSERT_EQ(savePanel->requests.size(), 1u);
    EXPECT_EQ(savePanel->requests[0].title, "Export Conversation");
    EXPECT_EQ(savePanel->requests[0].message, "Save the selected conversation transcript as a text file.");
    // The proposed name comes from the title "Conversation a" through the stem rules.
    EXPECT_EQ(savePanel->requests[0].proposedFileName, "Conversation-a.txt");
    EXPECT_EQ(model->status().writerStatus(), "");

    const fs::path file = home.path() / "exported.txt";
    // A file already at the chosen path is overwritten by the export.
    home.write("exported.txt", "old content");
    savePanel->answer = file;
    EXPECT_EQ(result([&](auto done) { model->library().exportSelectedConversation(done); }), true);
    EXPECT_NE(files::readRegularFile(file)->find("hello there"), std::string::npos);
    EXPECT_EQ(model->status().writerStatus(), "Transcript exported");

    // Writing into a folder that does not exist fails; the error is set while the earlier status
    // stays.
    savePanel->answer = home.path() / "no-such-folder" / "x.txt";
    EXPECT_EQ(result([&](auto done) { model->library().exportSelectedConversation(done); }), false);
    EXPECT_TRUE(model->status().writerError());
    EXPECT_EQ(model->status().writerStatus(), "Transcript exported");  // not touched by the failure

    // The panel opens in the documents folder first (the panel's own default), then in the folder
    // of the file last chosen.
    std::vector<std::optional<fs::path>> folders;
    for (const SavePanelRequest& request : savePanel->requests) folders.push_back(request.directory);
    // The first two requests came before any file was chosen; the third opens where exported.txt
    // was saved.
    EXPECT_EQ(folders, (std::vector<std::optional<fs::path>>{std::nullopt, std::nullopt, home.path()}));
    savePanel->answer = std::nullopt;
    result([&](auto done) { model->library().exportSelectedConversation(done); });
    // The folder of the last chosen file is remembered even though writing there failed.
    EXPECT_EQ(savePanel->requests.back().directory, home.path() / "no-such-folder");
}

TEST_F(LibraryFeatureTranscriptsTests, ImportReplacesFilesOfTheSameNameThenRefreshesOnce) {
    // An earlier import with the same name sits in the import folder and is replaced.
    home.write(".local/share/tolva/Imports/Cursor/chat.md", "earlier import");
    home.write("picked/chat.md", "# new chat");
    home.write("picked/other.md", "# other");
    bool done = false;
    // The callback runs once the import ends, and both files lead to a single sync.
    model->library().importCursorMarkdownFiles(
        {home.path() / "picked/chat.md", home.path() / "picked/other.md"}, [&] { done = true; });
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(files::readRegularFile(environment.cursorImportDirectory / "chat.md"), "# new chat");
    EXPECT_EQ(files::readRegularFile(environment.cursorImportDirectory / "other.md"), "# other");
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);
}

// Picking a file that already is the import (in the import folder itself) keeps it; it is not
// deleted before being copied onto itself.
TEST_F(LibraryFeatureTranscriptsTests, ImportingAFileFromTheImportFolderKeepsIt) {
    const fs::path imported = environment.cursorImportDirectory / "chat.md";
    home.write(".local/share/tolva/Imports/Cursor/chat.md", "# the only copy");
    // The picked file is already its own import target.
    model->library().importCursorMarkdownFiles({imported});
    settle();
    EXPECT_EQ(files::readRegularFile(imported), "# the only copy");
    EXPECT_FALSE(model->status().writerError());
    EXPECT_EQ(opener->sync->syncedSettings.size(), 1u);
}

// A copy that fails leaves the earlier import whole, keeps the copies made before it, shows the
// error and does not refresh.
TEST_F(LibraryFeatureTranscriptsTests, AFailedCopyKeepsTheEarlierImportAndDoesNotRefresh) {
    home.write(".local/share/tolva/Imports/Cursor/second.md", "earlier import");
    home.write("picked/first.md", "# first");
    // A folder with a file's name cannot be read, so the second copy fails.
    fs::create_directories(home.path() / "picked/second.md");  // not a file: it cannot be read
    model->library().importCursorMarkdownFiles(
        {home.path() / "picked/first.md", home.path() / "picked/second.md"});
    settle();
    // first.md, copied before the failure, stays, while second.md keeps the earlier import.
    EXPECT_EQ(files::readRegularFile(environment.cursorImportDirectory / "first.md"), "# first");
    EXPECT_EQ(files::readRegularFile(environment.cursorImportDirectory / "second.md"), "earlier import");
    EXPECT_EQ(model->status().writerError(), "The file “second.md” couldn't be read.");
    EXPECT_TRUE(opener->sync->syncedSettings.empty());
}

TEST_F(LibraryFeatureTranscriptsTests, AnImportFolderThatCannotBeMadeStopsTheImport) {
    // The import folder is removed and a file written at its path, so the folder cannot be
    // created.
    fs::remove_all(environment.cursorImportDirectory);
    home.write(".local/share/tolva/Imports/Cursor", "a file in the folder's place");
    home.write("picked/chat.md", "# chat");
    model->library().importCursorMarkdownFiles({home.path() / "picked/chat.md"});
    settle();
    EXPECT_EQ(model->status().writerError(),
              "\u201c" + environment.cursorImportDirectory.string() + "\u201d is not a folder.");
    EXPECT_TRUE(opener->sync->syncedSettings.empty());
}

}  // namespace
}  // namespace tolva
