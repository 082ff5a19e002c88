#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppCore/AppIdentity.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

TEST(AppRuntimeEnvironmentTests, AFreshHomeKeepsDataAndSettingsInTheBaseFolders) {
    for (const char* home : {"/nonexistent/me", "/nonexistent/me/"}) {
        AppRuntimeEnvironment environment(home);
        EXPECT_EQ(environment.homeDirectory, "/nonexistent/me");
        EXPECT_EQ(environment.configHomeDirectory, "/nonexistent/me/.config");
        EXPECT_EQ(environment.dataHomeDirectory, "/nonexistent/me/.local/share");
        EXPECT_EQ(environment.applicationSupportDirectory, "/nonexistent/me/.local/share/tolva");
        EXPECT_EQ(environment.cursorImportDirectory, "/nonexistent/me/.local/share/tolva/Imports/Cursor");
        EXPECT_EQ(environment.settingsFileURL, "/nonexistent/me/.config/tolva/settings.json");
        EXPECT_EQ(environment.libraryFileURL(), "/nonexistent/me/.local/share/tolva/library.sqlite");
        EXPECT_EQ(environment.standardUserDefaults().file(),
                  "/nonexistent/me/.local/share/tolva/UserDefaults.json");
        EXPECT_EQ(environment.macApplicationSupportDirectory(),
                  "/nonexistent/me/Library/Application Support");
    }
}

TEST(AppRuntimeEnvironmentTests, AbsoluteBaseFoldersAreHonouredAndRelativeOnesIgnored) {
    AppRuntimeEnvironment given("/nonexistent/me", std::nullopt, {"/cfg/", "/data"});
    EXPECT_EQ(given.configHomeDirectory, "/cfg");
    EXPECT_EQ(given.dataHomeDirectory, "/data");
    EXPECT_EQ(given.applicationSupportDirectory, "/data/tolva");
    EXPECT_EQ(given.settingsFileURL, "/cfg/tolva/settings.json");

    AppRuntimeEnvironment relative("/nonexistent/me", std::nullopt, {"cfg", "data"});
    EXPECT_EQ(relative.configHomeDirectory, "/nonexistent/me/.config");
    EXPECT_EQ(relative.dataHomeDirectory, "/nonexistent/me/.local/share");
}

// A library or settings file already kept in the Mac-shaped folder keeps both there; anything
// else in that folder does not.
TEST(AppRuntimeEnvironmentTests, AnExistingMacShapedLibraryFolderIsUsedInPlace) {
    struct Case {
        const char* file;
        bool keepsMacFolder;
    };
    for (const Case& c :
         {Case{"library.sqlite", true}, Case{"settings.json", true}, Case{"UserDefaults.json", false}}) {
        testing::TemporaryDirectory home;
        home.write(std::string("Library/Application Support/Tolva/") + c.file, "");
        AppRuntimeEnvironment environment(home.path(), std::nullopt,
                                          {home.path() / "cfg", home.path() / "data"});
        const std::filesystem::path mac = home.path() / "Library/Application Support/Tolva";
        if (c.keepsMacFolder) {
            EXPECT_EQ(environment.applicationSupportDirectory, mac) << c.file;
            EXPECT_EQ(environment.settingsFileURL, mac / "settings.json") << c.file;
            EXPECT_EQ(environment.cursorImportDirectory, mac / "Imports/Cursor") << c.file;
        } else {
            EXPECT_EQ(environment.applicationSupportDirectory, home.path() / "data/tolva") << c.file;
            EXPECT_EQ(environment.settingsFileURL, home.path() / "cfg/tolva/settings.json") << c.file;
        }
    }
}

TEST(AppRuntimeEnvironmentTests, ExplicitApplicationSupportFolderIgnoresTheHomeFolder) {
    AppRuntimeEnvironment environment("/Users/me", std::filesystem::path("/tmp/lib/"));
    EXPECT_EQ(environment.applicationSupportDirectory, "/tmp/lib");
    EXPECT_EQ(environment.cursorImportDirectory, "/tmp/lib/Imports/Cursor");
    EXPECT_EQ(environment.settingsFileURL, "/tmp/lib/settings.json");
    EXPECT_EQ(environment.libraryFileURL(), "/tmp/lib/library.sqlite");

    // The derived fields are fields of their own once built.
    environment.applicationSupportDirectory = "/elsewhere";
    EXPECT_EQ(environment.settingsFileURL, "/tmp/lib/settings.json");
}

TEST(AppRuntimeEnvironmentTests, ResolvingExpandsOnlyALeadingTildeSlash) {
    AppRuntimeEnvironment environment("/Users/me");
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"~/.codex", "/Users/me/.codex"},
        {"~/a/b", "/Users/me/a/b"},
        {"~/a/b/", "/Users/me/a/b"},
        {"~/", "/Users/me"},
        {"~", "~"},            // an entry called ~ in the working folder
        {"~bob/x", "~bob/x"},  // other users' folders are not looked up
        {" ~/x", " ~/x"},      // not trimmed
        {"/opt/data", "/opt/data"},
        {"/opt/data/", "/opt/data"},
        {"/", "/"},
        {"relative/dir", "relative/dir"},
    };
    for (const Case& c : cases) EXPECT_EQ(environment.resolving(c.path), c.expected) << c.path;
}

// Sets the variables for the life of the object and puts the previous values back.
class ScopedVariables {
public:
    explicit ScopedVariables(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* previous = std::getenv(name);
            saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ~ScopedVariables() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(AppRuntimeEnvironmentTests, CurrentReadsTheProcessHomeAndBaseFolders) {
    testing::TemporaryDirectory home;
    {
        ScopedVariables variables{
            {"HOME", home.string().c_str()}, {"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", ""}};
        AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
        EXPECT_EQ(environment.homeDirectory, home.path());
        EXPECT_EQ(environment.settingsFileURL, home.path() / ".config/tolva/settings.json");
        EXPECT_EQ(environment.libraryFileURL(), home.path() / ".local/share/tolva/library.sqlite");
    }
    const std::string config = (home.path() / "c").string(), data = (home.path() / "d").string();
    ScopedVariables variables{{"HOME", home.string().c_str()},
                              {"XDG_CONFIG_HOME", config.c_str()},
                              {"XDG_DATA_HOME", data.c_str()}};
    AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
    EXPECT_EQ(environment.settingsFileURL, home.path() / "c/tolva/settings.json");
    EXPECT_EQ(environment.libraryFileURL(), home.path() / "d/tolva/library.sqlite");
}

// Claude Code and Codex document these variables for moving their folders.
TEST(AppRuntimeEnvironmentTests, CurrentReadsTheToolsOwnFolderVariables) {
    testing::TemporaryDirectory home;
    {
        ScopedVariables variables{
            {"HOME", home.string().c_str()}, {"CLAUDE_CONFIG_DIR", nullptr}, {"CODEX_HOME", ""}};
        AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
        EXPECT_EQ(environment.claudeConfigDirectory, std::nullopt);
        EXPECT_EQ(environment.codexHomeDirectory, std::nullopt);
    }
    {
        ScopedVariables variables{{"HOME", home.string().c_str()},
                                  {"CLAUDE_CONFIG_DIR", "/opt/claude/"},
                                  {"CODEX_HOME", "~/codex"}};
        AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
        EXPECT_EQ(environment.claudeConfigDirectory, std::filesystem::path("/opt/claude"));
        EXPECT_EQ(environment.codexHomeDirectory, home.path() / "codex");
    }
    ScopedVariables variables{
        {"HOME", home.string().c_str()}, {"CLAUDE_CONFIG_DIR", "relative/claude"}, {"CODEX_HOME", "codex"}};
    AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
    EXPECT_EQ(environment.claudeConfigDirectory, std::nullopt)
        << "a relative folder changes with the working one";
    EXPECT_EQ(environment.codexHomeDirectory, std::nullopt);
}

TEST(AppIdentityTests, KeysAreSpelledExactly) {
    using namespace std::string_view_literals;
    EXPECT_EQ(AppIdentity::displayName, "Tolva"sv);
    EXPECT_EQ(AppIdentity::storageNamespace, "Tolva"sv);
    EXPECT_EQ(AppIdentity::applicationSupportDirectoryName, "Tolva"sv);
    EXPECT_EQ(AppIdentity::didDismissOnboardingDefaultsKey, "Tolva.didDismissOnboarding"sv);
    EXPECT_EQ(AppIdentity::didDismissTolvaWelcomeDefaultsKey, "Tolva.tolva.didDismissWelcome"sv);
    EXPECT_EQ(AppIdentity::didInstallBundledSkillsDefaultsKey, "Tolva.didInstallBundledSkills"sv);
    EXPECT_EQ(AppIdentity::settingsStorageKey, "Tolva.AppSettingsSnapshot"sv);
    EXPECT_TRUE(AppIdentity::usesBrandedWelcomeScreen);
    EXPECT_EQ(AppIdentity::firstLaunchExperienceDefaultsKey, "Tolva.tolva.didDismissWelcome"sv);
    EXPECT_NE(AppIdentity::firstLaunchExperienceDefaultsKey,
              std::string_view(AppIdentity::didDismissOnboardingDefaultsKey));
}

}  // namespace
}  // namespace tolva
