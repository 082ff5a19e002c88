// Pins, archives, folder labels, group order and the folders conversations open in.
#include <gtest/gtest.h>

#include "AppUI/Sidebar/ProjectGroupOrder.h"
#include "AppUITests/AppModelFixture.h"
#include "Platform/PathText.h"

namespace tolva {
namespace {

using ProjectGroupOrder::mergedProjectGroupOrder;
using ProjectGroupOrder::reorderedValues;
using Keys = std::vector<std::string>;

TEST(ProjectGroupOrderTests, ListMovesAndMerges) {
    const Keys abcd = {"A", "B", "C", "D"};
    struct Case {
        std::set<std::size_t> offsets;
        std::int64_t destination;
        Keys expected;
    };
    const Case cases[] = {
        {{0}, 2, {"B", "A", "C", "D"}},
        {{3}, 1, {"A", "D", "B", "C"}},
        {{0}, 4, {"B", "C", "D", "A"}},
        {{1}, 1, abcd},
        {{1}, 2, abcd},
        {{}, 3, abcd},
        {{9}, 0, abcd},
        {{0, 2}, 99, {"B", "D", "A", "C"}},
        {{3}, -5, {"D", "A", "B", "C"}},
    };
    for (const auto& c : cases) EXPECT_EQ(reorderedValues(abcd, c.offsets, c.destination), c.expected);

    // The first list is the stored order, the second the keys shown before the move and the third
    // their new order. X and Y are not shown, so they keep their places, the slots A and B held
    // are filled by C and A, and B follows, giving X C Y A B.
    EXPECT_EQ(mergedProjectGroupOrder({"X", "A", "Y", "B"}, {"A", "B", "C"}, {"C", "A", "B"}),
              (Keys{"X", "C", "Y", "A", "B"}));
    // The stored order holds A twice, and the merge gives each key once, so only the new order B A
    // is left.
    EXPECT_EQ(mergedProjectGroupOrder({"A", "A", "B"}, {"A", "B"}, {"B", "A"}), (Keys{"B", "A"}));
    // Deduplication keeps each key where it first occurs and drops its later copies.
    EXPECT_EQ(ProjectGroupOrder::deduplicated({"b", "a", "b", "c", "a"}), (Keys{"b", "a", "c"}));
}

// Fixture over four conversations, a to d, each in its own folder under /work, with a the newest.
// SetUp stores them, reloads and settles, so the list reads a b c d and a is selected.
class LibraryFeatureOrganisationTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        opener->database->conversations = {
            conversation("a", 400, "/work/a"), conversation("b", 300, "/work/b"),
            conversation("c", 200, "/work/c"), conversation("d", 100, "/work/d")};
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
    }
    const AppSettingsSnapshot& settings() { return model->settingsStore().snapshot(); }
    // Keys of the project groups in the order they are shown now, which the move tests compare
    // against.
    Keys groupKeys() {
        Keys keys;
        for (const auto& group : model->library().conversationProjectGroups()) keys.push_back(group.key);
        return keys;
    }
    // The record from the fixture's database, in SetUp's order, so index 2 is c and index 0 is a.
    const ConversationRecord& listed(std::size_t index) { return opener->database->conversations[index]; }

    // Created when the fixture is constructed, before SetUp stores the conversations; SetUp then
    // reloads it from the database.
    std::unique_ptr<AppModel> model = makeModel();
};

// Each says in the status line what it did, to which conversation (by id, as the rows ask).
TEST_F(LibraryFeatureOrganisationTests, ArchivingUnpinsAndUnarchivingDoesNotPinAgain) {
    // Pinning c moves it above a, though a is newer; the others keep their date order.
    model->library().togglePinnedConversation(QStringLiteral("c"));
    settle();
    EXPECT_TRUE(model->library().isConversationPinned(listed(2)));
    EXPECT_EQ(ids(model->library().conversations()), (Keys{"c", "a", "b", "d"}));
    EXPECT_EQ(model->status().writerStatus(), "Pinned \u201cConversation c\u201d");
    // Toggling a twice leaves it unpinned, and the status line reports the last toggle.
    model->library().togglePinnedConversation(QStringLiteral("a"));
    model->library().togglePinnedConversation(QStringLiteral("a"));
    EXPECT_EQ(model->status().writerStatus(), "Unpinned \u201cConversation a\u201d");
    settle();

    // Archiving the pinned c also removes its pin, so c leaves both the pins and the main list.
    model->library().archiveConversation(QStringLiteral("c"));
    EXPECT_EQ(model->status().writerStatus(), "Archived \u201cConversation c\u201d");
    settle();
    EXPECT_FALSE(model->library().isConversationPinned(QStringLiteral("c")));
    EXPECT_EQ(settings().archivedConversationIDs, std::set<std::string>{"c"});
    EXPECT_EQ(ids(model->library().conversations()), (Keys{"a", "b", "d"}));
    EXPECT_EQ(ids(model->library().archivedConversations()), (Keys{"c"}));

    model->library().unarchiveConversation(QStringLiteral("c"));
    settle();
    EXPECT_TRUE(settings().archivedConversationIDs.empty());
    // After unarchiving, c comes back unpinned and so returns to its date place between b and d.
    EXPECT_FALSE(model->library().isConversationPinned(listed(2)));
    EXPECT_EQ(ids(model->library().conversations()), (Keys{"a", "b", "c", "d"}));
}

TEST_F(LibraryFeatureOrganisationTests, ArchivingTheSelectedConversationClearsTheSelectionAtOnce) {
    ASSERT_EQ(model->library().selectedConversationID(), "a");
    // Archiving b, which is not selected, leaves the selection as it was.
    model->library().archiveConversation(listed(1));
    EXPECT_EQ(model->library().selectedConversationID(), "a");
    model->library().archiveConversation(listed(0));
    EXPECT_FALSE(model->library().selectedConversationID());  // before the list is reloaded
    EXPECT_FALSE(model->library().conversationDetail());
}

TEST_F(LibraryFeatureOrganisationTests, FoldersAreNormalisedAndBlankOnesDoNothing) {
    const std::string home = paths::processHomeDirectory();
    // The tilde is expanded to the home folder and the trailing slash dropped before the path is
    // stored.
    model->library().archiveProjectFolder(std::string("~/projects/app/"));
    EXPECT_EQ(settings().archivedProjectPaths, std::set<std::string>{home + "/projects/app"});
    // Surrounding spaces and the "." segment are removed, so this names the same folder as the
    // archive above.
    model->library().unarchiveProjectFolder(QStringLiteral(" ~/projects/./app "));
    EXPECT_TRUE(settings().archivedProjectPaths.empty());

    // Archiving the selected conversation's folder clears the selection and its detail without
    // waiting for settle.
    model->library().archiveProjectFolder(std::string(" /work/a/ "));  // the loaded conversation's folder
    EXPECT_FALSE(model->library().selectedConversationID());
    EXPECT_FALSE(model->library().conversationDetail());

    settle();
    // Every blank folder tried below must leave this settings revision unchanged.
    const int revision = model->settings().settingsRevision();
    // Absent, empty and whitespace-only folders are each treated as no folder: nothing is
    // archived, labelled or revealed, and no label is found.
    for (const std::optional<std::string>& blank :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \n")}) {
        model->library().archiveProjectFolder(blank);
        model->library().unarchiveProjectFolder(blank);
        model->library().setProjectFolderLabel("Label", blank);
        model->library().openProjectFolderInFinder(blank);
        EXPECT_FALSE(model->library().customProjectFolderLabel(blank));
    }
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), revision);
    EXPECT_TRUE(workspace->revealed.empty());
    EXPECT_EQ(model->library().projectFolderDisplayName(std::nullopt), "No Project Folder");

    // ".." is resolved and the trailing slash dropped, so the file manager is asked for /work/a.
    model->library().openProjectFolderInFinder(std::string("/work/b/../a/"));
    EXPECT_EQ(workspace->revealed, std::vector<std::filesystem::path>{"/work/a"});
    EXPECT_FALSE(model->status().writerError());

    // No file manager could show it: the status line says so, with the reason.
    workspace->revealFailure = "it does not exist.";
    model->library().openProjectFolderInFinder(std::string("/work/gone"));
    EXPECT_EQ(model->status().writerError(),
              "Couldn’t show “/work/gone” in the file manager: it does not exist.");
}

TEST_F(LibraryFeatureOrganisationTests, LabelsAreTrimmedAndABlankLabelRemovesOne) {
    // The label is trimmed to "Alpha app" before it is stored.
    model->library().setProjectFolderLabel("  Alpha app ", std::string("/work/a"));
    settle();
    EXPECT_EQ(settings().projectFolderLabels.at("/work/a"), "Alpha app");
    // Lookups normalise the path as well, so the trailing slash still finds the label.
    EXPECT_EQ(model->library().customProjectFolderLabel(std::string("/work/a/")), "Alpha app");
    EXPECT_EQ(model->library().projectFolderDisplayName(std::string("/work/a")), "Alpha app");
    // The relabelled folder's group shows the new name at once.
    EXPECT_EQ(model->library().conversationProjectGroups()[0].displayName, "Alpha app");  // regrouped
    EXPECT_FALSE(model->library().customProjectFolderLabel(std::string("/work/b")));

    // A label of spaces only trims to empty and removes the entry rather than storing it.
    model->library().setProjectFolderLabel("   ", std::string("/work/a"));
    EXPECT_TRUE(settings().projectFolderLabels.empty());
}

// Folders are sorted by their label or, without one, by their last path segment, ignoring case:
// alpha, Beta, Gamma.
TEST_F(LibraryFeatureOrganisationTests, ArchivedFoldersAreListedByNameIgnoringCase) {
    model->library().setProjectFolderLabel("Beta", std::string("/z/first"));
    model->library().setProjectFolderLabel("alpha", std::string("/y/second"));
    model->library().archiveProjectFolder(std::string("/z/first"));
    model->library().archiveProjectFolder(std::string("/y/second"));
    model->library().archiveProjectFolder(std::string("/x/Gamma"));
    EXPECT_EQ(model->library().archivedProjectPaths(), (Keys{"/y/second", "/z/first", "/x/Gamma"}));
}

TEST_F(LibraryFeatureOrganisationTests, MovingGroupsStoresTheOrderOnlyWhenItChanges) {
    ASSERT_EQ(groupKeys(),
              (Keys{"project:/work/a", "project:/work/b", "project:/work/c", "project:/work/d"}));
    const int revision = model->settings().settingsRevision();
    // Moving group 1 before itself or before group 2 keeps the order, so nothing is written and
    // the revision stays.
    model->library().moveProjectGroups(std::set<std::size_t>{1}, 1);
    model->library().moveProjectGroups(std::set<std::size_t>{1}, 2);
    settle();
    EXPECT_EQ(model->settings().settingsRevision(), revision);

    // Offset 0 to destination 2 puts A before C, giving B A C D; the QList<int> overload moves as
    // the set one does.
    model->library().moveProjectGroups(QList<int>{0}, 2);  // A dragged onto B
    settle();
    EXPECT_EQ(groupKeys(),
              (Keys{"project:/work/b", "project:/work/a", "project:/work/c", "project:/work/d"}));
    // D goes before the group now at index 1, which is A, giving B D A C.
    model->library().moveProjectGroups(std::set<std::size_t>{3}, 1);  // D dragged onto A, which is above it
    settle();
    EXPECT_EQ(settings().projectGroupOrder,
              (Keys{"project:/work/b", "project:/work/d", "project:/work/a", "project:/work/c"}));
}

// Groups hidden by the search keep their stored places when the shown ones are reordered.
TEST_F(LibraryFeatureOrganisationTests, HiddenGroupsKeepTheirPlacesInTheStoredOrder) {
    // Stored order c a d b; the search below shows only a and b, in their stored relative order.
    model->settingsStore().update([](AppSettingsSnapshot& s) {
        s.projectGroupOrder = {"project:/work/c", "project:/work/a", "project:/work/d", "project:/work/b"};
    });
    opener->database->conversations[0].title = "match a";
    opener->database->conversations[1].title = "match b";
    opener->database->store();
    model->library().setSearchText(std::string("match"));
    settle();
    ASSERT_EQ(groupKeys(), (Keys{"project:/work/a", "project:/work/b"}));
    // Moving b above a shows b a; the merge puts b into the slot a held and a into b's, while c
    // and d stay put.
    model->library().moveProjectGroups(std::set<std::size_t>{1}, 0);
    settle();
    EXPECT_EQ(settings().projectGroupOrder,
              (Keys{"project:/work/c", "project:/work/b", "project:/work/d", "project:/work/a"}));
}

TEST_F(LibraryFeatureOrganisationTests, AConversationOpensInItsProjectElseItsFilesFolder) {
    // Writing the session file under the test home also creates the logs folder that withFolder
    // names below.
    home.write("logs/session.jsonl", "{}");
    // The project path has spaces, a tilde and a trailing slash, all normalised away in the
    // expected path.
    ConversationRecord withProject = conversation("p", 1, " ~/code/app/ ");
    ConversationRecord withFile = conversation("f", 1, "");
    // Without a project path, the conversation's source path decides where it opens.
    withFile.projectPath.reset();
    withFile.sourceFilePath = (home.path() / "logs/session.jsonl").string();
    ConversationRecord withFolder = withFile;
    withFolder.sourceFilePath = (home.path() / "logs").string();
    ConversationRecord withNothing = withFile;
    withNothing.sourceFilePath.reset();

    EXPECT_EQ(model->library().preferredOpenURL(withProject),
              std::filesystem::path(paths::processHomeDirectory() + "/code/app"));
    // For a source file the folder holding it is opened; for a source that is a folder, that
    // folder itself.
    EXPECT_EQ(model->library().preferredOpenURL(withFile), home.path() / "logs");
    EXPECT_EQ(model->library().preferredOpenURL(withFolder), home.path() / "logs");
    // With neither a project nor a source path there is nowhere to open.
    EXPECT_FALSE(model->library().canOpenConversationLocation(withNothing));

    testing::FakeDestination editor;
    // Only withFile's folder reaches the editor; the call for withNothing opens nothing.
    model->library().openConversationLocation(withFile, editor);
    model->library().openConversationLocation(withNothing, editor);
    EXPECT_EQ(editor.opened, std::vector<std::filesystem::path>{home.path() / "logs"});
}

}  // namespace
}  // namespace tolva
