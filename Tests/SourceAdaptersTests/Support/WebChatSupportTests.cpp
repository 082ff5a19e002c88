/*
 * Checks the helpers that locate a web chat's IndexedDB origin folders and the files worth
 * importing from them. `candidateRoots` picks the folders to search: existing browser defaults, or
 * an override that replaces them. `discoverOriginDirectories` walks those roots for folders named
 * like the origin. `artifacts` lists a found folder's data files, and `fingerprint` turns a file
 * list into JSON text. The fixture builds every folder under a temporary home and compares results
 * as home-relative names, so the expectations stay short.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace WC = WebChatSupport;
namespace fs = std::filesystem;

// The one origin folder name every search here looks for. The same name in other letter case must
// not match.
constexpr std::string_view kWebChatOrigin = "https_chat.example.com_0.indexeddb.leveldb";

class WebChatSupportTest : public ::testing::Test {
protected:
    // Searches the browser defaults plus an optional override, with the override root itself
    // allowed in the result. The names come back relative to home.
    std::vector<std::string> origins(const std::optional<std::string>& override) const {
        return relative(WC::discoverOriginDirectories(home.environment, override,
                                                      WC::browserSearchRoots(home.environment),
                                                      {std::string(kWebChatOrigin)},
                                                      /*includeOverrideRoot=*/true));
    }
    // Paths below the home folder, for readable expectations.
    std::vector<std::string> relative(const std::vector<fs::path>& found) const {
        std::vector<std::string> names;
        // Cuts the home prefix off each path, separator included, since the expected names have no
        // leading slash. For example, home `/t/h/` and path `/t/h/a-file` give `a-file`.
        for (const auto& path : found) names.push_back(path.string().substr(home.path("").string().size()));
        return names;
    }
    // Creates the folder and any missing parents, then returns its full path so a test can use it
    // as a root.
    fs::path folder(std::string_view relativePath) const {
        fs::create_directories(home.path(relativePath));
        return home.path(relativePath);
    }

    testing::AdapterHome home;
};

// Only existing default roots are kept, sorted. An existing Arc install contributes both its own
// folder and its `User Data` folder.
TEST_F(WebChatSupportTest, CandidateRootsAreTheExistingDefaultsOrTheOverride) {
    folder("Library/Application Support/Vivaldi");
    folder("Library/Application Support/Arc/User Data");
    EXPECT_EQ(relative(WC::candidateRoots(home.environment, std::nullopt,
                                          WC::browserSearchRoots(home.environment))),
              (std::vector<std::string>{"Library/Application Support/Arc",
                                        "Library/Application Support/Arc/User Data",
                                        "Library/Application Support/Vivaldi"}));
    // An override that does not exist yields nothing, even when a listed default exists. The
    // override replaces the defaults rather than adding to them.
    EXPECT_TRUE(
        WC::candidateRoots(home.environment, "~/missing", {"~/Library/Application Support/Vivaldi"}).empty());
    // A plain file is accepted as an override root.
    home.write("a-file", "");
    EXPECT_EQ(relative(WC::candidateRoots(home.environment, "~/a-file", {})),
              std::vector<std::string>{"a-file"});
    // The absolute spelling of the override gives the same result as the `~/` spelling.
    EXPECT_EQ(relative(WC::candidateRoots(home.environment, home.path("a-file").string(), {})),
              std::vector<std::string>{"a-file"});
}

TEST_F(WebChatSupportTest, FindsOriginFoldersInBrowserProfiles) {
    // With no browser folders yet, nothing is found.
    EXPECT_TRUE(origins(std::nullopt).empty());
    folder("Library/Application Support/Google/Chrome/Default/IndexedDB/" + std::string(kWebChatOrigin));
    folder("Library/Application Support/Arc/User Data/Profile 1/IndexedDB/" + std::string(kWebChatOrigin));
    // Differs from the origin only in letter case, so it is not reported.
    folder(
        "Library/Application Support/Vivaldi/Default/IndexedDB/https_chat.example.com_0.INDEXEDDB.leveldb");
    // Lives under a hidden folder, so the walk skips it.
    folder("Library/Application Support/Vivaldi/.hidden/IndexedDB/" + std::string(kWebChatOrigin));
    // The origin sits eight levels below the Chromium root, counting itself. Eight is the deepest
    // match the walk still finds.
    folder("Library/Application Support/Chromium/1/2/3/4/5/6/7/" + std::string(kWebChatOrigin));    // depth 8
    folder("Library/Application Support/Chromium/1/2/3/4/5/6/7/8/" + std::string(kWebChatOrigin));  // depth 9
    // The results are sorted. The Arc folder is reachable from both Arc roots but appears once.
    EXPECT_EQ(
        origins(std::nullopt),
        (std::vector<std::string>{
            "Library/Application Support/Arc/User Data/Profile 1/IndexedDB/" + std::string(kWebChatOrigin),
            "Library/Application Support/Chromium/1/2/3/4/5/6/7/" + std::string(kWebChatOrigin),
            "Library/Application Support/Google/Chrome/Default/IndexedDB/" + std::string(kWebChatOrigin),
        }))
        << "found from both Arc roots, returned once; letter case, hidden folders and depth 9 do not match";
}

// Linux browser profiles are searched too, including their snap and flatpak (`.var/app`)
// locations.
TEST_F(WebChatSupportTest, FindsOriginFoldersInLinuxBrowserProfiles) {
    const std::string origin(kWebChatOrigin);
    for (const char* profile :
         {".config/google-chrome/Default", ".config/BraveSoftware/Brave-Browser/Profile 2",
          ".config/microsoft-edge/Default", "snap/chromium/common/chromium/Default",
          ".var/app/com.google.Chrome/config/google-chrome/Default"})
        folder(std::string(profile) + "/IndexedDB/" + origin);
    EXPECT_EQ(origins(std::nullopt),
              (std::vector<std::string>{
                  ".config/BraveSoftware/Brave-Browser/Profile 2/IndexedDB/" + origin,
                  ".config/google-chrome/Default/IndexedDB/" + origin,
                  ".config/microsoft-edge/Default/IndexedDB/" + origin,
                  ".var/app/com.google.Chrome/config/google-chrome/Default/IndexedDB/" + origin,
                  "snap/chromium/common/chromium/Default/IndexedDB/" + origin,
              }));

    // The configuration folder is the XDG one.
    AppRuntimeEnvironment elsewhere(home.home.path(), std::nullopt, {home.path("cfg"), std::nullopt});
    // With the XDG configuration folder set to `cfg`, the `.config` profiles drop out and
    // `cfg/chromium` takes their place. The snap and flatpak locations stay.
    folder("cfg/chromium/Default/IndexedDB/" + origin);
    const auto found = WC::discoverOriginDirectories(elsewhere, std::nullopt,
                                                     WC::browserSearchRoots(elsewhere), {origin}, true);
    EXPECT_EQ(relative(found),
              (std::vector<std::string>{
                  ".var/app/com.google.Chrome/config/google-chrome/Default/IndexedDB/" + origin,
                  "cfg/chromium/Default/IndexedDB/" + origin,
                  "snap/chromium/common/chromium/Default/IndexedDB/" + origin,
              }));
}

// An override replaces the browser roots: the Chrome origin folder created first never appears in
// these results.
TEST_F(WebChatSupportTest, AnOverrideReplacesTheBrowsers) {
    folder("Library/Application Support/Google/Chrome/Default/IndexedDB/" + std::string(kWebChatOrigin));
    // An origin folder nested inside another origin folder is found as well, because matches are
    // searched further.
    folder("export/a/b/" + std::string(kWebChatOrigin) + "/inner/" + std::string(kWebChatOrigin));
    EXPECT_EQ(origins("~/export"), (std::vector<std::string>{"export/a/b/" + std::string(kWebChatOrigin),
                                                             "export/a/b/" + std::string(kWebChatOrigin) +
                                                                 "/inner/" + std::string(kWebChatOrigin)}))
        << "matches are searched further";
    EXPECT_EQ(origins("~/export/a/b/" + std::string(kWebChatOrigin)),
              std::vector<std::string>{"export/a/b/" + std::string(kWebChatOrigin)})
        << "an override naming an origin folder is taken alone";
    folder("empty-export");
    // An existing override with no matches inside yields the override root itself.
    EXPECT_EQ(origins("~/empty-export"), std::vector<std::string>{"empty-export"});
    // A missing override yields nothing at all.
    EXPECT_TRUE(origins("~/missing").empty());
    home.write("flat/" + std::string(kWebChatOrigin), "a file named like an origin folder");
    EXPECT_EQ(origins("~/flat"), std::vector<std::string>{"flat/" + std::string(kWebChatOrigin)})
        << "immediate entries are taken by name alone";
    // Without `includeOverrideRoot`, an override with no matches gives an empty result instead of
    // its own root.
    EXPECT_TRUE(WC::discoverOriginDirectories(home.environment, "~/empty-export", {},
                                              {std::string(kWebChatOrigin)},
                                              /*includeOverrideRoot=*/false)
                    .empty());
}

// Inside a LevelDB origin folder, only `.log`, `.ldb` (any letter case, even a folder) and `.json`
// entries count. `CURRENT`, `LOCK`, `LOG` and `MANIFEST` are left out, and so is anything in
// subfolders.
TEST_F(WebChatSupportTest, ArtifactsOfALevelDBFolderAndItsBlobs) {
    const std::string base = "IndexedDB/" + std::string(kWebChatOrigin) + "/";
    for (const char* name :
         {"000003.log", "000005.ldb", "CURRENT", "LOCK", "LOG", "MANIFEST-000001", ".x.json"})
        home.write(base + name, "");
    folder(base + "000010.LDB");
    home.write(base + "sub/000011.ldb", "");
    // The sibling `.indexeddb.blob` folder is walked in depth for its files. Its hidden files are
    // left out.
    home.write("IndexedDB/https_chat.example.com_0.indexeddb.blob/1/00/a", "blob");
    home.write("IndexedDB/https_chat.example.com_0.indexeddb.blob/.hidden", "");
    // The result is sorted. The blob path sorts first because `blob` < `leveldb`, and `.x.json`
    // precedes the digits because '.' sorts below '0'.
    EXPECT_EQ(relative(WC::artifacts(home.path("IndexedDB/" + std::string(kWebChatOrigin)))),
              (std::vector<std::string>{"IndexedDB/https_chat.example.com_0.indexeddb.blob/1/00/a",
                                        base + ".x.json", base + "000003.log", base + "000005.ldb",
                                        base + "000010.LDB"}));

    // A folder not named like an origin is walked in depth. Only `.json` and `.jsonl` files are
    // kept, in any letter case. Hidden folders and other extensions are left out.
    home.write("export/a/b/data.json", "{}");
    home.write("export/notes.txt", "");
    home.write("export/.hidden/x.log", "");
    home.write("export/c/d.JSONL", "");
    EXPECT_EQ(relative(WC::artifacts(home.path("export"))),
              (std::vector<std::string>{"export/a/b/data.json", "export/c/d.JSONL"}));
}

TEST_F(WebChatSupportTest, FingerprintOfNoFilesIsAnEmptyObject) {
    // An empty file list gives the empty JSON object.
    EXPECT_EQ(WC::fingerprint({}), "{}");
    // Writes three bytes with a modification time of 1700000000.5 seconds.
    const fs::path file = home.write("x.log", "abc", 1700000000.5);
    // A file named twice appears once, keyed by its path. Its value is `time:size`, here
    // `1700000000.5:3`.
    EXPECT_EQ(Json::parse(WC::fingerprint({file, file})), (Json{{file.string(), "1700000000.5:3"}}));
}

}  // namespace
}  // namespace tolva
