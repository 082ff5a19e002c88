#pragma once
// Where the user's home folder is and where the system keeps its own files. Every documented
// location resolves against `homeDirectory`, so a test's temporary home is the whole world.
#include <filesystem>
#include <optional>
#include <string_view>

#include "Platform/UserDefaults.h"

namespace tolva {

struct AppRuntimeEnvironment {
    std::filesystem::path homeDirectory;
    std::filesystem::path applicationSupportDirectory;  // default: home/Library/Application Support/Tolva
    std::filesystem::path cursorImportDirectory;        // applicationSupportDirectory/Imports/Cursor
    std::filesystem::path settingsFileURL;              // applicationSupportDirectory/settings.json

    // Derives the other folders from the given ones (trailing "/"s of those dropped); touches no file.
    explicit AppRuntimeEnvironment(std::filesystem::path homeDirectory,
                                   std::optional<std::filesystem::path> applicationSupportDirectory = {});

    // The environment of the current user (home folder from $HOME or the password database).
    static AppRuntimeEnvironment current();

    // Only a leading "~/" expands (under homeDirectory, "~/" alone giving the home folder); any
    // other text comes back unchanged (a relative path stays relative to the working folder), but
    // for trailing "/"s, which are dropped (except from "/" itself) as from every path here.
    std::filesystem::path resolving(std::string_view path) const;

    // "library.sqlite" in the application-support folder.
    std::filesystem::path libraryFileURL() const;
    // The standard user defaults: "UserDefaults.json" in the application-support folder.
    UserDefaults standardUserDefaults() const;
};

}  // namespace tolva
