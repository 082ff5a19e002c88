#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "AppCore/AppIdentity.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "Platform/Json.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

unsigned permissions(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

std::string encodedWithWidth(double width) {
    AppSettingsSnapshot s;
    s.sidebarWidth = width;
    return s.encode();
}

class AppSettingsStoreTests : public ::testing::Test {
protected:
    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    UserDefaults defaults = environment.standardUserDefaults();
    fs::path settingsFile = environment.settingsFileURL;

    std::optional<std::string> mirror() const { return defaults.data(AppIdentity::settingsStorageKey); }
    void setMirrorWidth(double width) {
        defaults.setData(AppIdentity::settingsStorageKey, encodedWithWidth(width));
    }
};

TEST_F(AppSettingsStoreTests, FirstStartLoadsDefaultsAndWritesNothing) {
    AppSettingsStore store(defaults, settingsFile);
    EXPECT_EQ(store.snapshot(), AppSettingsSnapshot());
    EXPECT_FALSE(fs::exists(environment.applicationSupportDirectory));
}

// A file that holds settings is used, key by key; one that holds none gives way to the mirror. What
// kept the file from being read whole is told, after the file's name.
TEST_F(AppSettingsStoreTests, LoadingPrefersAReadableFileThenTheMirrorThenDefaults) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        std::optional<double> mirrorWidth;
        double expectedWidth;
        std::optional<std::string> problem;  // what follows the file's name
    };
    const Case cases[] = {
        {"empty object file wins over the mirror", "{}", 200, 360, std::nullopt},
        {"decodable file wins over the mirror", encodedWithWidth(250), 200, 250, std::nullopt},
        {"syntax error falls back to the mirror", "{\"sidebarWidth\":", 200, 200,
         " couldn't be read: it holds no JSON object. The settings saved last are in use."},
        {"syntax error without a mirror gives defaults", "[]", std::nullopt, 360,
         " couldn't be read: it holds no JSON object. The default settings are in use."},
        {"unknown connector keeps its default", R"({"lastUsedConnector":"cursor","sidebarWidth":240})", 200,
         240,
         " has a value of the wrong type, so the setting \u201clastUsedConnector\u201d keeps its default."},
        {"values of the wrong type keep their defaults",
         R"({"enableCursorBeta":"yes","sidebarWidth":"wide","customRoots":{"codex":"~/c"}})", std::nullopt,
         360,
         " has values of the wrong type, so the settings \u201csidebarWidth\u201d, "
         "\u201cenableCursorBeta\u201d "
         "keep their defaults."},
        {"missing file reads the mirror", std::nullopt, 210, 210, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory caseHome;
        AppRuntimeEnvironment caseEnvironment(caseHome.path());
        UserDefaults caseDefaults = caseEnvironment.standardUserDefaults();
        if (c.file)
            caseHome.write(fs::relative(caseEnvironment.settingsFileURL, caseHome.path()).string(), *c.file);
        if (c.mirrorWidth)
            caseDefaults.setData(AppIdentity::settingsStorageKey, encodedWithWidth(*c.mirrorWidth));

        AppSettingsStore store(caseDefaults, caseEnvironment.settingsFileURL);
        EXPECT_EQ(store.snapshot().sidebarWidth, c.expectedWidth);
        const std::string named =
            "The settings file \u201c" + caseEnvironment.settingsFileURL.string() + "\u201d";
        EXPECT_EQ(store.loadProblem(), c.problem ? std::optional(named + *c.problem) : std::nullopt);
        const AppSettingsStore::Loaded loaded =
            AppSettingsStore::load(caseDefaults, caseEnvironment.settingsFileURL);
        EXPECT_EQ(loaded.snapshot, store.snapshot());
        EXPECT_EQ(loaded.problem, store.loadProblem());
        // Loading repairs nothing.
        if (c.file) {
            EXPECT_EQ(readFile(caseEnvironment.settingsFileURL), *c.file);
        }
    }
}

// One value a hand edit got wrong costs no other setting: the folder overrides stay in use.
TEST_F(AppSettingsStoreTests, AWrongValueLeavesTheFolderOverridesInUse) {
    home.write(fs::relative(settingsFile, home.path()).string(),
               R"({"customRoots":{"codex":"~/work/codex"},"seedContextCharacterBudget":"lots"})");
    setMirrorWidth(200);
    AppSettingsStore store(defaults, settingsFile);
    EXPECT_EQ(store.snapshot().rootOverride(SourceKind::codex), "~/work/codex");
    EXPECT_EQ(store.snapshot().seedContextCharacterBudget, 12000);
    EXPECT_EQ(store.snapshot().sidebarWidth, 360) << "the file is used, not the mirror";
    ASSERT_TRUE(store.loadProblem());
    EXPECT_NE(store.loadProblem()->find("seedContextCharacterBudget"), std::string::npos);
}

TEST_F(AppSettingsStoreTests, AFileThatCannotBeReadIsTold) {
    fs::create_directories(settingsFile);  // a folder where the file should be
    setMirrorWidth(200);
    AppSettingsStore store(defaults, settingsFile);
    EXPECT_EQ(store.snapshot().sidebarWidth, 200);
    EXPECT_EQ(store.loadProblem(),
              "The settings file \u201c" + settingsFile.string() +
                  "\u201d couldn't be read: it is a folder. The settings saved last are in use.");
}

TEST_F(AppSettingsStoreTests, UpdateWritesFileAndMirrorOwnerOnlyWithTheKeyInTheFileAlone) {
    AppSettingsStore store(defaults, settingsFile);
    store.update([](AppSettingsSnapshot& s) {
        s.sidebarWidth = 300;
        s.anthropicAPIKey = "sk-ant-secret";
    });
    ASSERT_TRUE(fs::exists(settingsFile));
    std::string written = readFile(settingsFile);
    AppSettingsSnapshot withoutKey = store.snapshot();
    withoutKey.anthropicAPIKey.clear();
    EXPECT_EQ(mirror(), withoutKey.encode());
    EXPECT_EQ(readFile(defaults.file()).find("sk-ant-secret"), std::string::npos);
    auto parsed = parseJsonDocument(written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 20u);
    EXPECT_EQ((*parsed)["sidebarWidth"], 300);
    EXPECT_EQ(store.snapshot().sidebarWidth, 300);

    // The settings hold the API key: the file is the owner's alone, and so are the folders made for it.
    EXPECT_EQ(permissions(settingsFile), 0600u);
    EXPECT_EQ(permissions(defaults.file()), 0600u);
    EXPECT_EQ(permissions(environment.applicationSupportDirectory), 0700u);
    EXPECT_EQ(permissions(settingsFile.parent_path()), 0700u);
    EXPECT_EQ(permissions(home.path() / ".config"), 0700u);

    AppSettingsStore reloaded(defaults, settingsFile);
    EXPECT_EQ(reloaded.snapshot(), store.snapshot());
}

// A key an earlier version mirrored leaves the mirror for the file; a key only the mirror holds is
// kept, in the file.
TEST_F(AppSettingsStoreTests, AKeyInTheMirrorMovesToTheFile) {
    struct Case {
        const char* name;
        std::optional<std::string> fileKey;  // none: no file
        std::string mirrorKey;
        std::string expectedKey;
    };
    const Case cases[] = {
        {"both hold it", "sk-ant-both", "sk-ant-both", "sk-ant-both"},
        {"only the mirror holds it", "", "sk-ant-mirror", "sk-ant-mirror"},
        {"no file yet", std::nullopt, "sk-ant-mirror", "sk-ant-mirror"},
        {"the file's wins", "sk-ant-file", "sk-ant-old", "sk-ant-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory caseHome;
        AppRuntimeEnvironment caseEnvironment(caseHome.path());
        UserDefaults caseDefaults = caseEnvironment.standardUserDefaults();
        AppSettingsSnapshot stored;
        stored.sidebarWidth = 310;
        stored.anthropicAPIKey = c.mirrorKey;
        caseDefaults.setData(AppIdentity::settingsStorageKey, stored.encode());
        if (c.fileKey) {
            stored.anthropicAPIKey = *c.fileKey;
            caseHome.write(fs::relative(caseEnvironment.settingsFileURL, caseHome.path()).string(),
                           stored.encode());
        }
        EXPECT_EQ(
            AppSettingsStore::loadSnapshot(caseDefaults, caseEnvironment.settingsFileURL).anthropicAPIKey,
            c.expectedKey);

        AppSettingsStore store(caseDefaults, caseEnvironment.settingsFileURL);
        EXPECT_EQ(store.snapshot().anthropicAPIKey, c.expectedKey);
        EXPECT_EQ(store.snapshot().sidebarWidth, 310);
        EXPECT_EQ(AppSettingsSnapshot::decode(readFile(caseEnvironment.settingsFileURL))->anthropicAPIKey,
                  c.expectedKey);
        EXPECT_EQ(permissions(caseEnvironment.settingsFileURL), 0600u);
        EXPECT_EQ(AppSettingsSnapshot::decode(caseDefaults.data(AppIdentity::settingsStorageKey).value())
                      ->anthropicAPIKey,
                  "");
    }
}

// Each file below the folder with its content.
std::map<fs::path, std::string> contentsBelow(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        contents[entry.path().lexically_relative(folder)] =
            entry.is_regular_file() ? readFile(entry.path()) : "";
    return contents;
}

// The file holds the key: a link at its folder or at the file itself (into a dotfiles repository,
// say) is refused as the data folder's are, so the key a start moves from the mirror, or a later
// save, writes nothing where the link leads, and the key stays in the mirror. Without the link the
// next save writes the file.
TEST_F(AppSettingsStoreTests, NothingIsWrittenThroughALinkedSettingsFolderOrFile) {
    for (const bool linkedFolder : {true, false}) {
        SCOPED_TRACE(linkedFolder ? "linked folder" : "linked file");
        testing::TemporaryDirectory caseHome, elsewhere;
        const AppRuntimeEnvironment caseEnvironment(caseHome.path());
        UserDefaults caseDefaults = caseEnvironment.standardUserDefaults();
        AppSettingsSnapshot mirrored;
        mirrored.anthropicAPIKey = "sk-ant-mirror";
        caseDefaults.setData(AppIdentity::settingsStorageKey, mirrored.encode());
        const fs::path file = caseEnvironment.settingsFileURL;
        const fs::path link = linkedFolder ? file.parent_path() : file;
        fs::create_directories(link.parent_path());
        if (linkedFolder) {
            fs::create_directory_symlink(elsewhere.path(), link);
        } else {
            fs::create_symlink(elsewhere.write("settings.json", encodedWithWidth(250)), link);
        }
        const auto before = contentsBelow(elsewhere.path());

        AppSettingsStore store(caseDefaults, file);
        store.update([](AppSettingsSnapshot& s) { s.sidebarWidth = 300; });
        EXPECT_EQ(contentsBelow(elsewhere.path()), before);
        EXPECT_EQ(store.saveProblem(), "The library\u2019s " + std::string(linkedFolder ? "folder" : "file") +
                                           " \u201c" + link.string() +
                                           "\u201d is a symbolic link; Tolva does not follow links to its "
                                           "library.");
        const auto inMirror =
            AppSettingsSnapshot::decode(*caseDefaults.data(AppIdentity::settingsStorageKey));
        EXPECT_EQ(inMirror->anthropicAPIKey, "sk-ant-mirror");
        EXPECT_EQ(inMirror->sidebarWidth, 300);

        fs::remove(link);
        store.update([](AppSettingsSnapshot&) {});
        EXPECT_FALSE(store.saveProblem());
        EXPECT_EQ(AppSettingsSnapshot::decode(readFile(file))->anthropicAPIKey, "sk-ant-mirror");
    }
}

TEST_F(AppSettingsStoreTests, SavingReplacesAnOpenFileWithAnOwnerOnlyOne) {
    fs::path file = home.write(fs::relative(settingsFile, home.path()).string(), encodedWithWidth(250));
    fs::permissions(file, fs::perms(0644));
    AppSettingsStore store(defaults, settingsFile);
    store.update([](AppSettingsSnapshot& s) { s.anthropicAPIKey = "sk-ant-secret"; });
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(AppSettingsStore::loadSnapshot(defaults, settingsFile).anthropicAPIKey, "sk-ant-secret");
}

TEST_F(AppSettingsStoreTests, EveryUpdateIsPublishedAndSavedEvenWithoutChange) {
    AppSettingsStore store(defaults, settingsFile);
    std::vector<double> published;
    std::size_t token =
        store.subscribe([&](const AppSettingsSnapshot& s) { published.push_back(s.sidebarWidth); });
    EXPECT_EQ(published, std::vector<double>{360});  // the current value at once

    store.update([](AppSettingsSnapshot&) {});
    EXPECT_EQ(published, (std::vector<double>{360, 360}));
    EXPECT_TRUE(fs::exists(settingsFile));
    EXPECT_TRUE(mirror());

    store.update([](AppSettingsSnapshot& s) { s.sidebarWidth = 410; });
    store.unsubscribe(token);
    store.update([](AppSettingsSnapshot& s) { s.sidebarWidth = 420; });
    EXPECT_EQ(published, (std::vector<double>{360, 360, 410}));
}

TEST_F(AppSettingsStoreTests, BrokenFileIsOverwrittenByTheNextSave) {
    home.write(fs::relative(settingsFile, home.path()).string(), R"({"lastUsedConnector":"cursor")");
    setMirrorWidth(220);
    AppSettingsStore store(defaults, settingsFile);
    EXPECT_EQ(store.snapshot().sidebarWidth, 220);
    store.update([](AppSettingsSnapshot& s) { s.lastUsedConnector = ConnectorKind::gemini; });
    auto fromFile = AppSettingsSnapshot::decode(readFile(settingsFile));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->sidebarWidth, 220);
    EXPECT_EQ(fromFile->lastUsedConnector, ConnectorKind::gemini);
}

TEST_F(AppSettingsStoreTests, WithoutAFileOnlyTheMirrorIsUsed) {
    setMirrorWidth(230);
    AppSettingsStore store(defaults, std::nullopt);
    EXPECT_EQ(store.snapshot().sidebarWidth, 230);
    store.update([](AppSettingsSnapshot& s) {
        s.sidebarWidth = 240;
        s.anthropicAPIKey = "sk-ant-secret";
    });
    // The mirror is the only store: it keeps the key.
    EXPECT_EQ(AppSettingsSnapshot::decode(mirror().value())->sidebarWidth, 240);
    EXPECT_EQ(AppSettingsSnapshot::decode(mirror().value())->anthropicAPIKey, "sk-ant-secret");
    EXPECT_FALSE(fs::exists(settingsFile));
}

TEST_F(AppSettingsStoreTests, FailedFileWriteStillUpdatesTheMirror) {
    // A file stands where the settings folder should be.
    home.write("blocked", "not a folder");
    fs::path unreachable = home.path() / "blocked" / "settings.json";
    fs::create_directories(environment.applicationSupportDirectory);
    AppSettingsStore store(defaults, unreachable);
    store.update([](AppSettingsSnapshot& s) {
        s.sidebarWidth = 250;
        s.anthropicAPIKey = "sk-ant-secret";
    });
    EXPECT_EQ(readFile(home.path() / "blocked"), "not a folder");
    EXPECT_EQ(AppSettingsSnapshot::decode(mirror().value())->sidebarWidth, 250);
    // Nothing else holds the key: the mirror keeps it.
    EXPECT_EQ(AppSettingsSnapshot::decode(mirror().value())->anthropicAPIKey, "sk-ant-secret");
    EXPECT_EQ(AppSettingsStore::loadSnapshot(defaults, unreachable).sidebarWidth, 250);
}

TEST_F(AppSettingsStoreTests, SettingsThatCannotBeEncodedLeaveBothStoredFormsAlone) {
    AppSettingsStore store(defaults, settingsFile);
    store.update([](AppSettingsSnapshot& s) { s.sidebarWidth = 300; });
    std::string before = readFile(settingsFile);
    store.update([](AppSettingsSnapshot& s) { s.sidebarWidth = std::numeric_limits<double>::infinity(); });
    EXPECT_TRUE(std::isinf(store.snapshot().sidebarWidth));  // the published snapshot keeps the change
    EXPECT_EQ(readFile(settingsFile), before);
    EXPECT_EQ(mirror(), before);
}

}  // namespace
}  // namespace tolva
