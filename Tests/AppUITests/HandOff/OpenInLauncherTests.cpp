// The open-in launcher over desktop entries in a temporary XDG data folder: which catalogue
// applications are found and in what order, how an entry's Exec becomes a command, and what a
// destination starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AppUI/HandOff/OpenInLauncher.h"
#include "AppUITests/AppModelFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

class OpenInLauncherTests : public ::testing::Test {
protected:
    OpenInLauncherTests() {
        environment.dataFolders = {root.path() / "home-data", root.path() / "system-data"};
        environment.configFolders = {root.path() / "home-config", root.path() / "system-config"};
        environment.executableFolders = {root.path() / "bin"};
        for (const char* program :
             {"cursor", "zed", "gnome-terminal", "iterm", "warp", "xterm", "nautilus", "dolphin", "konsole"})
            program_(program);
    }
    // A folder of the test's, made here: only an existing folder is handed to an application.
    fs::path folder(const std::string& name) {
        fs::create_directories(root.path() / name);
        return root.path() / name;
    }
    // An executable in the test's program folder.
    void program_(const std::string& name) {
        const fs::path file = root.write("bin/" + name, "#!/bin/sh\n");
        ::chmod(file.c_str(), 0755);
    }
    void entry(const std::string& folder, const std::string& id, const std::string& body) {
        root.write(folder + "/applications/" + id, "[Desktop Entry]\nType=Application\n" + body);
    }
    std::vector<std::string> resolvedNames() {
        std::vector<std::string> names;
        for (const auto& destination : OpenInLauncherCatalog::resolveDestinations(environment, launcher()))
            names.push_back(destination.displayName());
        return names;
    }
    ProgramLauncher launcher() {
        return [this](const Command& command, const fs::path& folder) {
            launched.emplace_back(command, folder);
            return true;
        };
    }

    testing::TemporaryDirectory root;
    DesktopEnvironment environment;
    std::vector<std::pair<Command, fs::path>> launched;
};

TEST_F(OpenInLauncherTests, InstalledApplicationsComeInCatalogueOrder) {
    EXPECT_TRUE(resolvedNames().empty());  // nothing installed: no launcher at all
    entry("system-data", "dev.warp.Warp.desktop", "Name=Warp\nExec=warp %U\n");
    entry("home-data", "org.gnome.Terminal.desktop",
          "Name=Terminal\nExec=gnome-terminal\nCategories=GNOME;System;TerminalEmulator;\n");
    entry("system-data", "dev.zed.Zed.desktop", "Name=Zed Editor\nExec=zed %F\n");  // found by its id
    entry("home-data", "cursor.desktop", "Name=Cursor\nExec=cursor %F\nIcon=cursor\n");
    EXPECT_EQ(resolvedNames(), (std::vector<std::string>{"Cursor", "Zed", "Terminal", "Warp"}));

    // iTerm2 installed under the name "iTerm" is offered as "iTerm2".
    entry("system-data", "iterm.desktop", "Name=iTerm\nExec=iterm\n");
    EXPECT_EQ(resolvedNames(), (std::vector<std::string>{"Cursor", "Zed", "Terminal", "iTerm2", "Warp"}));
    const auto destinations = OpenInLauncherCatalog::resolveDestinations(environment);
    EXPECT_EQ(destinations[0].id(), "cursor");
    EXPECT_EQ(destinations[0].iconName(), "cursor");
    EXPECT_EQ(destinations[0].fallbackSymbolName(), "cursorarrow.motionlines.click");
    EXPECT_EQ(destinations[3].fallbackSymbolName(), "terminal.fill");
}

// The file manager and the terminal are the desktop's own choice, offered under their own names.
TEST_F(OpenInLauncherTests, TheFileManagerAndTerminalAreTheDesktopsDefaults) {
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& destination : OpenInLauncherCatalog::resolveDestinations(environment, launcher()))
            found.push_back(destination.id() + "=" + destination.displayName());
        return found;
    };
    entry("system-data", "org.gnome.Nautilus.desktop",
          "Name=Files\nExec=nautilus --new-window %U\nCategories=GNOME;Utility;Core;FileManager;\n");
    entry("system-data", "org.kde.dolphin.desktop",
          "Name=Dolphin\nExec=dolphin %u\nCategories=Qt;KDE;FileManager;\n");
    entry("system-data", "debian-xterm.desktop",
          "Name=XTerm\nExec=xterm\nCategories=System;TerminalEmulator;\n");
    entry("system-data", "org.kde.konsole.desktop",
          "Name=Konsole\nExec=konsole\nCategories=Qt;KDE;TerminalEmulator;\n");
    // Without any choice made: the first of each category, by id.
    EXPECT_EQ(names(), (std::vector<std::string>{"finder=Files", "terminal=XTerm"}));

    // mimeapps.list names the folder handler; a desktop's own list comes first, a handler that is
    // not installed gives way to the next one.
    root.write("system-config/mimeapps.list",
               "[Default Applications]\ninode/directory=org.kde.dolphin.desktop\n");
    EXPECT_EQ(names()[0], "finder=Dolphin");
    environment.currentDesktops = {"gnome"};
    root.write("home-config/gnome-mimeapps.list",
               "[Added Associations]\ninode/directory=org.kde.dolphin.desktop\n"
               "[Default Applications]\ninode/directory=gone.desktop;org.gnome.Nautilus.desktop;\n");
    EXPECT_EQ(names()[0], "finder=Files");
    root.write("home-config/gnome-mimeapps.list", "[Default Applications]\ninode/directory=gone.desktop\n");
    EXPECT_EQ(names()[0], "finder=Dolphin");

    // x-terminal-emulator is the system's terminal: the entry its link leads to, or its
    // ".wrapper" script's program, or else the program itself under the name "Terminal".
    fs::create_symlink(root.path() / "bin/konsole", root.path() / "bin/x-terminal-emulator");
    EXPECT_EQ(names()[1], "terminal=Konsole");
    fs::remove(root.path() / "bin/x-terminal-emulator");
    program_("gnome-terminal.wrapper");
    fs::create_symlink(root.path() / "bin/gnome-terminal.wrapper", root.path() / "bin/x-terminal-emulator");
    entry("system-data", "org.gnome.Terminal.desktop",
          "Name=Terminal\nExec=gnome-terminal\nCategories=GNOME;TerminalEmulator;\n");
    EXPECT_EQ(names()[1], "terminal=Terminal");
    EXPECT_EQ(OpenInLauncherCatalog::resolveDestinations(environment)[1].iconName(), "");
    fs::remove(root.path() / "system-data/applications/org.gnome.Terminal.desktop");
    const auto destinations = OpenInLauncherCatalog::resolveDestinations(environment, launcher());
    EXPECT_EQ(destinations[1].displayName(), "Terminal");
    EXPECT_EQ(destinations[1].iconName(), "utilities-terminal");
    EXPECT_EQ(destinations[1].open(folder("work/my app")), std::nullopt);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].first, (Command{(root.path() / "bin/x-terminal-emulator").string()}));
    EXPECT_EQ(launched[0].second, root.path() / "work/my app");
}

TEST_F(OpenInLauncherTests, EntriesThatCannotRunOrWereRemovedAreLeftOut) {
    // Hidden in the home folder: the system's entry of the same id counts as removed.
    entry("home-data", "cursor.desktop", "Hidden=true\n");
    entry("system-data", "cursor.desktop", "Name=Cursor\nExec=cursor %F\n");
    // A program that is not installed, by Exec or by TryExec.
    entry("system-data", "zed.desktop", "Name=Zed\nExec=zed-missing %F\n");
    entry("system-data", "warp.desktop", "Name=Warp\nTryExec=/nowhere/warp\nExec=warp\n");
    // Not an application, and an open quote.
    root.write("system-data/applications/terminal.desktop",
               "[Desktop Entry]\nType=Link\nName=Terminal\nExec=xterm\n");
    entry("system-data", "iterm2.desktop", "Name=iTerm2\nExec=\"iterm\n");
    EXPECT_TRUE(resolvedNames().empty());

    // A subfolder's entries have its name in their id and count like the others.
    entry("system-data", "editors/zed.desktop", "Name=Zed\nExec=zed %F\n");
    EXPECT_EQ(resolvedNames(), (std::vector<std::string>{"Zed"}));
}

TEST_F(OpenInLauncherTests, ExecCodesAreReplacedAndQuotingIsKept) {
    DesktopEntry entry;
    entry.file = "/apps/editor.desktop";
    entry.name = "Editor";
    entry.icon = "editor-icon";
    const fs::path project = folder("work/my app");
    const std::string path = project.string();
    struct Case {
        std::string exec;
        std::optional<Command> command;
    };
    const Case cases[] = {
        {"editor %F", Command{"editor", path}},
        {"editor --new-window %f", Command{"editor", "--new-window", path}},
        {"editor %U", Command{"editor", "file://" + root.string() + "/work/my%20app"}},
        {"editor %i --name=%c %k %%",
         Command{"editor", "--icon", "editor-icon", "--name=Editor", "/apps/editor.desktop", "%"}},
        {"terminal", Command{"terminal"}},  // no code: the folder is the working folder only
        {"\"/opt/My Editor/bin/editor\" %d %F", Command{"/opt/My Editor/bin/editor", path}},
        {"editor \"say \\\"hi\\\" \\$HOME\"", Command{"editor", "say \"hi\" $HOME"}},
        // A folder inside a quoted argument would reach whatever parses it (sh -c): refused.
        {"sh -c \"editor %f\"", std::nullopt},
        {"\"editor", std::nullopt},
        {"%F", std::nullopt},
    };
    for (const Case& c : cases) {
        entry.exec = c.exec;
        EXPECT_EQ(desktopEntryCommand(entry, project), c.command) << c.exec;
    }
}

// Only the absolute path of an existing folder is ever handed to an application: any other value
// (a transcript's "cwd" is other people's data) is passed by no Exec, as a path or as a URL, and
// an absolute one stays one argument that names that folder, however its name reads.
TEST_F(OpenInLauncherTests, OnlyAnAbsoluteExistingFolderIsExpanded) {
    DesktopEntry entry;
    entry.file = "/apps/editor.desktop";
    const fs::path dashed = folder("-rf");
    const fs::path hostile = folder("-x; rm -rf ~ $(reboot) %F \"q\"\nline");
    root.write("notes.txt", "not a folder");
    struct Case {
        fs::path folder;
        std::optional<Command> asPath;
        std::optional<Command> asURL;
    };
    const Case cases[] = {
        {"-rf", std::nullopt, std::nullopt},
        {"--help", std::nullopt, std::nullopt},
        {"relative/project", std::nullopt, std::nullopt},
        {"~/project", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {root.path() / "missing", std::nullopt, std::nullopt},
        {root.path() / "notes.txt", std::nullopt, std::nullopt},
        {dashed, Command{"editor", dashed.string()}, Command{"editor", "file://" + root.string() + "/-rf"}},
        {hostile, Command{"editor", hostile.string()},
         Command{"editor", "file://" + root.string() +
                               "/-x%3B%20rm%20-rf%20~%20%24%28reboot%29%20%25F%20%22q%22%0Aline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        entry.exec = "editor %F";
        EXPECT_EQ(desktopEntryCommand(entry, c.folder), c.asPath);
        entry.exec = "editor %U";
        EXPECT_EQ(desktopEntryCommand(entry, c.folder), c.asURL);
        entry.exec = "editor";  // the folder only as the working folder: refused all the same
        EXPECT_EQ(desktopEntryCommand(entry, c.folder).has_value(), c.asPath.has_value());
    }
}

// A destination starts its entry in the folder; whatever keeps it from doing so starts nothing and
// is said, with its reason.
TEST_F(OpenInLauncherTests, ADestinationStartsItsEntryInTheFolderOrSaysWhyNot) {
    entry("system-data", "zed.desktop", "Name=Zed\nExec=zed --wait %F\n");
    const auto destinations = OpenInLauncherCatalog::resolveDestinations(environment, launcher());
    ASSERT_EQ(destinations.size(), 1u);
    const fs::path app = folder("work/app");
    EXPECT_EQ(destinations[0].open(app), std::nullopt);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].first, (Command{"zed", "--wait", app.string()}));
    EXPECT_EQ(launched[0].second, app);

    const auto failure = [&](const fs::path& folder, const std::string& reason) {
        return "Couldn't open \u201c" + folder.string() + "\u201d in Zed: " + reason + ".";
    };
    EXPECT_EQ(destinations[0].open("-rf"), failure("-rf", "the path is not absolute"));
    EXPECT_EQ(destinations[0].open(root.path() / "gone"),
              failure(root.path() / "gone", "the folder doesn't exist"));
    // The entry is read again when opening: one that went away opens nothing.
    fs::remove(root.path() / "system-data/applications/zed.desktop");
    EXPECT_EQ(destinations[0].open(app), failure(app, "Zed is no longer installed"));
    OpenInLauncherDestination nothing("zed", "Zed", "square.and.pencil", std::nullopt, "", launcher());
    EXPECT_EQ(nothing.open(app), failure(app, "Zed is no longer installed"));
    const fs::path entryFile = root.write("zed.desktop", "[Desktop Entry]\nType=Application\nExec=zed %F\n");
    OpenInLauncherDestination refusing("zed", "Zed", "square.and.pencil", entryFile.string(), "",
                                       [](const Command&, const fs::path&) { return false; });
    EXPECT_EQ(refusing.open(app), failure(app, "\u201czed\u201d couldn't be started"));
    EXPECT_EQ(launched.size(), 1u);
}

TEST_F(OpenInLauncherTests, DestinationsAreEqualByIdAndApplication) {
    const OpenInLauncherDestination a("zed", "Zed", "square.and.pencil", "/apps/zed.desktop");
    const OpenInLauncherDestination renamed("zed", "Zed Preview", "hammer", "/apps/zed.desktop");
    const OpenInLauncherDestination elsewhere("zed", "Zed", "square.and.pencil", "/other/zed.desktop");
    const OpenInLauncherDestination none("zed", "Zed", "square.and.pencil", std::nullopt);
    EXPECT_TRUE(a == renamed);
    EXPECT_EQ(a.hash(), renamed.hash());
    EXPECT_FALSE(a == elsewhere);
    EXPECT_FALSE(a == none);
    EXPECT_TRUE(none == OpenInLauncherDestination("zed", "", "", std::nullopt));
}

class OpenInLauncherModelTests : public testing::AppModelFixture {};

TEST_F(OpenInLauncherModelTests, TheDisplayedConversationOpensInTheChosenApplication) {
    std::vector<std::pair<Command, fs::path>> launched;
    const fs::path entryFile =
        home.write("zed.desktop", "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed %F\n");
    std::vector<OpenInLauncherDestination> destinations;
    destinations.emplace_back("zed", "Zed", "square.and.pencil", entryFile.string(), "",
                              [&](const Command& command, const fs::path& folder) {
                                  launched.emplace_back(command, folder);
                                  return true;
                              });
    OpenInLauncherModel launcher(std::move(destinations));
    auto model = makeModel();
    launcher.setAppModel(model.get());
    EXPECT_FALSE(launcher.canOpenConversation());
    ASSERT_EQ(launcher.destinations().size(), 1);
    EXPECT_EQ(launcher.destinations()[0].toMap()["displayName"], "Zed");

    const fs::path project = home.path() / "work/app";
    fs::create_directories(project);
    opener->database->conversations = {conversation("a", 100, project.string())};
    opener->database->store();
    model->library().reloadFromDatabase();
    settle();
    EXPECT_TRUE(launcher.canOpenConversation());
    launcher.openConversation("zed");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].first, (Command{"zed", project.string()}));
    EXPECT_FALSE(model->status().writerError());

    // A folder that went away once the conversation was shown: the click says so.
    fs::remove_all(project);
    launcher.openConversation("zed");
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(model->status().writerError(),
              "Couldn't open \u201c" + project.string() + "\u201d in Zed: the folder doesn't exist.");

    model->analysis().prepareRetro();  // the dashboard shows no conversation
    settle();
    EXPECT_FALSE(launcher.canOpenConversation());
    launcher.openConversation("zed");
    EXPECT_EQ(launched.size(), 1u);
}

// The launcher is offered only for a project folder that is an absolute path and exists when the
// conversation is shown.
TEST_F(OpenInLauncherModelTests, TheLauncherIsNotOfferedForARelativeOrMissingFolder) {
    OpenInLauncherModel launcher{std::vector<OpenInLauncherDestination>{}};
    auto model = makeModel();
    launcher.setAppModel(model.get());
    for (const std::string& project :
         std::vector<std::string>{"-rf", "relative/app", (home.path() / "missing").string()}) {
        SCOPED_TRACE(project);
        opener->database->conversations = {conversation("a", 100, project)};
        opener->database->store();
        model->library().reloadFromDatabase();
        settle();
        ASSERT_TRUE(model->library().activeConversationForCurrentView());
        EXPECT_FALSE(launcher.canOpenConversation());
    }
}

}  // namespace
}  // namespace tolva
