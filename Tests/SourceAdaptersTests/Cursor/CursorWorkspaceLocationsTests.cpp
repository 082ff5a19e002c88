/*
 * Checks how Cursor workspace locations become absolute local paths. Plain strings and editor URI
 * objects are reduced to a local path or rejected. A project's workspace value is resolved either
 * directly or through a map keyed by storage-folder name. That map is built by scanning a
 * directory of workspace.json files. Inputs are built in a temporary directory, including a FIFO,
 * and whole maps are compared, so skipped folders show up as missing keys.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace CursorWorkspaceLocations;

TEST(CursorWorkspaceLocationsTest, LocationValuesGiveLocalPaths) {
    EXPECT_EQ(decodedLocalPath("  /Users/me/app \n"), "/Users/me/app");
    // Surrounding whitespace is trimmed first, so an all-blank value gives nothing; a relative
    // path is rejected as well.
    EXPECT_EQ(decodedLocalPath("   "), std::nullopt);
    EXPECT_EQ(decodedLocalPath("relative/app"), std::nullopt);

    // An editor URI object: a non-blank fsPath wins whatever the scheme; otherwise only a file
    // scheme (or none) lets its path through.
    const Json remoteWithoutFsPath{{"scheme", "vscode-remote"}, {"path", "/home/me"}};
    EXPECT_EQ(localPath(&remoteWithoutFsPath), std::nullopt);
    const Json remote{{"scheme", "vscode-remote"}, {"path", "/home/me"}, {"fsPath", " /mnt/me "}};
    EXPECT_EQ(localPath(&remote), "/mnt/me");
    const Json local{{"scheme", "file"}, {"path", "/Users/me/app"}};
    EXPECT_EQ(localPath(&local), "/Users/me/app");
    const Json number = 12;
    // Anything other than an object, and a null pointer, give no path.
    EXPECT_EQ(localPath(&number), std::nullopt);
    EXPECT_EQ(localPath(nullptr), std::nullopt);
}

TEST(CursorWorkspaceLocationsTest, ProjectPathsFollowTheWorkspaceValue) {
    const WorkspaceMap map{{"abc123", "/Users/me/mapped"}};
    auto project = [](Json workspace) { return Json{{"id", "p"}, {"workspace", std::move(workspace)}}; };
    // A bare string that matches a map key resolves through the map, and a file URI is
    // percent-decoded, so %20 becomes a space.
    EXPECT_EQ(projectPath(project("abc123"), map), "/Users/me/mapped");
    EXPECT_EQ(projectPath(project("file:///Users/me/My%20App"), map), "/Users/me/My App");
    // A uri with a non-file scheme is passed over, and the sibling path field is used instead.
    EXPECT_EQ(projectPath(project(Json{{"uri", "https://x/y"}, {"path", "/Users/me/fallback"}}), map),
              "/Users/me/fallback");
    EXPECT_EQ(projectPath(project(Json{{"id", "abc123"}}), map), "/Users/me/mapped");
    // An ssh URI object with no fsPath gives nothing, as does an array and a project with no
    // workspace key.
    EXPECT_EQ(projectPath(project(Json{{"uri", Json{{"scheme", "ssh"}, {"path", "/x"}}}}), map),
              std::nullopt);
    EXPECT_EQ(projectPath(project(Json::array()), map), std::nullopt);
    EXPECT_EQ(projectPath(Json{{"id", "p"}}, map), std::nullopt);
}

TEST(CursorWorkspaceLocationsTest, WorkspaceMapReadsFoldersAndWorkspaceFiles) {
    testing::TemporaryDirectory root;
    root.write("a1/workspace.json", R"({"folder":"file:///Users/me/app"})");
    const fs::path workspaceFile =
        root.write("files/team.code-workspace", R"({"folders":[{"path":"."},{"uri":"file:///Users/me/a"}]})");
    root.write("b2/workspace.json", R"({"workspace":")" + workspaceFile.string() + R"("})");
    fs::create_directories(root.path() / "real");
    root.write("c3/workspace.json",
               R"({"workspace":{"scheme":"file","path":")" + (root.path() / "real").string() + R"("}})");
    // The remote folder and the unparsable file leave no entry for d4 or e5.
    root.write("d4/workspace.json", R"({"folder":"vscode-remote://box/x"})");
    root.write("e5/workspace.json", "not json");
    // Two storage folders of one name: the later in path order wins.
    root.write("z/dup/workspace.json", R"({"folder":"/second"})");
    root.write("m/dup/workspace.json", R"({"folder":"/first"})");
    // A workspace file that is a FIFO is never waited on.
    const fs::path fifo = root.path() / "files/pipe.code-workspace";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // f6 must be absent from the map, and reaching the checks at all shows the FIFO was not opened
    // for a blocking read.
    root.write("f6/workspace.json", R"({"workspace":")" + fifo.string() + R"("})");

    std::vector<fs::path> read;
    // The second argument collects the files opened while loading, so the workspace file read for
    // b2 can be checked.
    const WorkspaceMap map = loadWorkspaceMap(root.path(), &read);
    EXPECT_EQ(map, (WorkspaceMap{{"a1", "/Users/me/app"},
                                 {"b2", "/Users/me/a"},
                                 {"c3", (root.path() / "real").string()},
                                 {"dup", "/second"}}));
    EXPECT_NE(std::find(read.begin(), read.end(), workspaceFile), read.end());
    // A root that does not exist gives an empty map rather than a failure.
    EXPECT_EQ(loadWorkspaceMap(root.path() / "missing"), WorkspaceMap{});
}

}  // namespace
}  // namespace tolva
