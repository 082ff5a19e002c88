#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AppCore/AppIdentity.h"
#include "AppCore/AppRuntimeEnvironment.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

TEST(AppRuntimeEnvironmentTests, DefaultFoldersLieUnderTheHomeFolder) {
    for (const char* home : {"/Users/me", "/Users/me/"}) {
        AppRuntimeEnvironment environment(home);
        EXPECT_EQ(environment.homeDirectory, "/Users/me");
        EXPECT_EQ(environment.applicationSupportDirectory, "/Users/me/Library/Application Support/Tolva");
        EXPECT_EQ(environment.cursorImportDirectory,
                  "/Users/me/Library/Application Support/Tolva/Imports/Cursor");
        EXPECT_EQ(environment.settingsFileURL, "/Users/me/Library/Application Support/Tolva/settings.json");
        EXPECT_EQ(environment.libraryFileURL(), "/Users/me/Library/Application Support/Tolva/library.sqlite");
        EXPECT_EQ(environment.standardUserDefaults().file(),
                  "/Users/me/Library/Application Support/Tolva/UserDefaults.json");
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

TEST(AppRuntimeEnvironmentTests, CurrentUsesTheProcessHomeFolder) {
    testing::TemporaryDirectory home;
    const char* saved = std::getenv("HOME");
    std::string previous = saved ? saved : "";
    setenv("HOME", home.string().c_str(), 1);
    AppRuntimeEnvironment environment = AppRuntimeEnvironment::current();
    if (saved) {
        setenv("HOME", previous.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    EXPECT_EQ(environment.homeDirectory, home.path());
    EXPECT_EQ(environment.settingsFileURL, home.path() / "Library/Application Support/Tolva/settings.json");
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
