#pragma once
// Where the user's home folder is and where the system keeps its own files. Every documented
// location resolves against `homeDirectory` and the two base folders below, so a test's temporary
// home is the whole world: only `current()` reads the process's variables.
#include <filesystem>
#include <optional>
#include <string_view>

#include "Platform/UserDefaults.h"

namespace tolva {

struct AppRuntimeEnvironment {
    // The base folders of the user's configuration and data, as the XDG variables give them; an
    // absent or relative one falls back to home/.config and home/.local/share.
    struct BaseFolders {
        std::optional<std::filesystem::path> configHome;
        std::optional<std::filesystem::path> dataHome;
    };

    std::filesystem::path homeDirectory;
    std::filesystem::path applicationSupportDirectory;  // library, imports, built-in skill, user defaults
    std::filesystem::path cursorImportDirectory;        // applicationSupportDirectory/Imports/Cursor
    std::filesystem::path settingsFileURL;              // the settings file
    std::filesystem::path configHomeDirectory;          // $XDG_CONFIG_HOME, else home/.config
    std::filesystem::path dataHomeDirectory;            // $XDG_DATA_HOME, else home/.local/share
    // The folders to which the tools' own variables move Claude Code's and Codex's data
    // ($CLAUDE_CONFIG_DIR and $CODEX_HOME); absent when a variable is unset, empty or relative.
    // Their sources look there in place of "~/.claude" and "~/.codex".
    std::optional<std::filesystem::path> claudeConfigDirectory;
    std::optional<std::filesystem::path> codexHomeDirectory;

    // Derives the other folders from the given ones (trailing "/"s dropped). With an explicit
    // application-support folder the settings file lies in it. Without one, a home that already
    // keeps a library or settings file in "Library/Application Support/Tolva" goes on using that
    // folder for both (nothing is moved); any other home gets the data folder's "tolva" and the
    // configuration folder's "tolva/settings.json". Looks only whether those two files exist.
    explicit AppRuntimeEnvironment(std::filesystem::path homeDirectory,
                                   std::optional<std::filesystem::path> applicationSupportDirectory = {},
                                   BaseFolders baseFolders = {});

    // The environment of the current user: home folder from $HOME or the password database, base
    // folders from $XDG_CONFIG_HOME and $XDG_DATA_HOME, the tools' folders from their variables (a
    // value beginning with "~/" taken under the home folder).
    static AppRuntimeEnvironment current();

    // Only a leading "~/" expands (under homeDirectory, "~/" alone giving the home folder); any
    // other text comes back unchanged (a relative path stays relative to the working folder), but
    // for trailing "/"s, which are dropped (except from "/" itself) as from every path here.
    std::filesystem::path resolving(std::string_view path) const;

    // "Library/Application Support" under the home folder, where applications keep their data on
    // a Mac-shaped home. Other tools' folders are looked for there first, then in the XDG folders.
    std::filesystem::path macApplicationSupportDirectory() const;

    // Makes the folder for imported Cursor exports (cursorImportDirectory) with the folders above
    // it, as ApplicationSupportFolder allows (never through a link), and returns it. Throws
    // tolva::Error naming the folder that could not be made or is a link.
    std::filesystem::path prepareCursorImportDirectory() const;

    // "library.sqlite" in the application-support folder.
    std::filesystem::path libraryFileURL() const;
    // The standard user defaults: "UserDefaults.json" in the application-support folder, written
    // only once that folder is found or made as ApplicationSupportFolder allows (never through a
    // link).
    UserDefaults standardUserDefaults() const;
};

}  // namespace tolva
