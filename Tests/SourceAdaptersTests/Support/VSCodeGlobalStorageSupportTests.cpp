/*
 * Checks how the installation roots of an editor extension's global storage are found under a test
 * home. Each extension identifier is searched for in a fixed set of editor user-data folders:
 * macOS Application Support, the Linux or XDG configuration folder, and a remote server's data
 * folder. A non-blank override path replaces that search. The tests also cover the display name
 * taken from a root's editor folder, and the choice of a tasks subfolder as the task root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SourceAdapters/Internal/Support/VSCodeGlobalStorageSupport.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace VS = VSCodeGlobalStorageSupport;
namespace fs = std::filesystem;

// Two identifiers searched together; each matching folder becomes its own root.
const std::vector<std::string> kRooIDs = {"rooveterinaryinc.roo-cline", "rooveterinaryinc.roo-code"};

class VSCodeGlobalStorageSupportTest : public ::testing::Test {
protected:
    // The global-storage folder of an extension in one editor, created.
    std::string storage(std::string_view editor, std::string_view extension) const {
        const fs::path path = home.path("Library/Application Support/" + std::string(editor) +
                                        "/User/globalStorage/" + std::string(extension));
        fs::create_directories(path);
        return path.string();
    }
    std::vector<std::string> roots(const std::optional<std::string>& override,
                                   const std::vector<std::string>& extensionIDs) const {
        std::vector<std::string> found;
        for (const auto& root : VS::installationRoots(home.environment, override, extensionIDs))
            found.push_back(root.string());
        return found;
    }

    testing::AdapterHome home;
};

TEST_F(VSCodeGlobalStorageSupportTest, SearchesEveryEditorSortedByPath) {
    EXPECT_TRUE(roots(std::nullopt, {"saoudrizwan.claude-dev"}).empty());
    const std::string cursor = storage("Cursor", "saoudrizwan.claude-dev");
    const std::string code = storage("Code", "saoudrizwan.claude-dev");
    const std::string insiders = storage("Code - Insiders", "saoudrizwan.claude-dev");
    // A folder for another extension in the same editor is not returned.
    storage("Code", "other.extension");
    EXPECT_EQ(roots(std::nullopt, {"saoudrizwan.claude-dev", "saoudrizwan.claude-dev"}),
              (std::vector<std::string>{insiders, code, cursor}))
        << "a space sorts before \"/\"; an identifier given twice counts once";

    const std::string rooCode = storage("VSCodium", "rooveterinaryinc.roo-code");
    const std::string rooCline = storage("VSCodium", "rooveterinaryinc.roo-cline");
    // Roots from different identifiers are merged into one list sorted by path.
    EXPECT_EQ(roots(std::nullopt, kRooIDs), (std::vector<std::string>{rooCline, rooCode}));

    // The display name takes the folder above User when the path ends in
    // User/globalStorage/<extension>. With no folder there, no globalStorage, or a custom path, it
    // is the plain name.
    EXPECT_EQ(VS::displayName("Cline", code), "Cline (Code)");
    EXPECT_EQ(VS::displayName("Roo Code", insiders), "Roo Code (Code - Insiders)");
    EXPECT_EQ(VS::displayName("Cline", "/x/User/globalStorage/ext"), "Cline (x)");
    EXPECT_EQ(VS::displayName("Cline", "/User/globalStorage/ext"), "Cline");
    EXPECT_EQ(VS::displayName("Cline", "/x/Application Support/Cursor/User"), "Cline");
    EXPECT_EQ(VS::displayName("Cline", home.path("custom")), "Cline");
}

TEST_F(VSCodeGlobalStorageSupportTest, SearchesTheLinuxEditorsAndTheRemoteServer) {
    const std::string id = "saoudrizwan.claude-dev";
    std::vector<std::string> expected;
    // Four Linux configuration folders and the remote server's data folder, each holding the
    // extension.
    for (const char* userData : {".config/Code", ".config/Code - OSS", ".config/VSCodium", ".config/Windsurf",
                                 ".vscode-server/data"}) {
        const fs::path path = home.path(std::string(userData) + "/User/globalStorage/" + id);
        fs::create_directories(path);
        expected.push_back(path.string());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(roots(std::nullopt, {id}), expected);
    // After sorting, ".config/Code - OSS" comes first because its space sorts before the "/" that
    // follows ".config/Code".
    EXPECT_EQ(VS::displayName("Cline", expected[0]), "Cline (Code - OSS)");
    EXPECT_EQ(VS::displayName("Roo Code", home.path(".config/VSCodium/User/globalStorage/" + id)),
              "Roo Code (VSCodium)");
    // The remote server is named by the folder above data rather than by data itself.
    EXPECT_EQ(VS::displayName("Cline", home.path(".vscode-server/data/User/globalStorage/" + id)),
              "Cline (.vscode-server)");

    // The configuration folder is the XDG one.
    const AppRuntimeEnvironment xdg(home.home.path(), std::nullopt, {home.path("cfg"), std::nullopt});
    fs::create_directories(home.path("cfg/Code - Insiders/User/globalStorage/" + id));
    // With the configuration folder set to cfg, the .config folders made above are no longer
    // searched, while the remote server's folder still is.
    EXPECT_EQ(VS::installationRoots(xdg, std::nullopt, {id}),
              (std::vector<fs::path>{home.path(".vscode-server/data/User/globalStorage/" + id),
                                     home.path("cfg/Code - Insiders/User/globalStorage/" + id)}));
}

TEST_F(VSCodeGlobalStorageSupportTest, AnOverrideReplacesTheSearch) {
    const std::string code = storage("Code", "saoudrizwan.claude-dev");
    const std::vector<std::string> cline = {"saoudrizwan.claude-dev"};
    EXPECT_EQ(roots(" \n\t", cline), std::vector<std::string>{code}) << "a blank override counts as none";
    EXPECT_TRUE(roots("~/missing", cline).empty()) << "the editors are not searched in its place";

    fs::create_directories(home.path("custom"));
    // The tilde is expanded to the home path.
    EXPECT_EQ(roots("~/custom", cline), std::vector<std::string>{home.path("custom").string()});
    // A trailing slash is dropped from the returned root.
    EXPECT_EQ(roots(home.path("custom").string() + "/", cline),
              std::vector<std::string>{home.path("custom").string()});
    const fs::path file = home.write("file-root", "");
    EXPECT_EQ(roots(file.string(), cline), std::vector<std::string>{file.string()})
        << "only existence is tested";
    EXPECT_TRUE(roots(" ~/custom", cline).empty()) << "used as stored, not trimmed";
}

TEST_F(VSCodeGlobalStorageSupportTest, TaskRootIsTheTasksEntryWhenThereIsOne) {
    const fs::path root = storage("Code", "saoudrizwan.claude-dev");
    // Without a tasks entry, the root itself is the task root.
    EXPECT_EQ(VS::taskRoot(root), root);
    fs::create_directories(root / "tasks");
    EXPECT_EQ(VS::taskRoot(root), root / "tasks");
}

}  // namespace
}  // namespace tolva
