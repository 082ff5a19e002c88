// Where a source's picture comes from: an installed application's icon (desktop entries and the
// icon theme of a temporary XDG data folder, never the machine's own), else our bundled tile, else
// the symbol.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "AppCore/EnumText.h"
#include "AppUI/Sidebar/SourceIconLookup.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using Origin = SourceIconChoice::Origin;
namespace fs = std::filesystem;

class SourceIconLookupTests : public ::testing::Test {
protected:
    SourceIconLookupTests() {
        locations.dataFolders = {root.path() / "home-data", root.path() / "system-data"};
        locations.executableFolders = {root.path() / "bin"};
        locations.iconThemes = {"hicolor"};
    }

    // A program that exists, as a desktop entry's Exec names it.
    fs::path program(const std::string& name) const { return root.write("bin/" + name, "#!/bin/sh\n"); }
    // A desktop entry in a data folder ("home-data" or "system-data").
    void entry(const std::string& folder, const std::string& id, const std::string& body) const {
        root.write(folder + "/applications/" + id, "[Desktop Entry]\nType=Application\n" + body);
    }
    // A PNG of the given size, colour and place.
    fs::path picture(const std::string& relativePath, int size, Qt::GlobalColor color = Qt::red) const {
        const fs::path file = root.path() / relativePath;
        fs::create_directories(file.parent_path());
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        return file;
    }
    SourceIconChoice resolve(SourceKind kind, Appearance appearance = Appearance::light) const {
        return resolveSourceIcon(kind, appearance, 36, locations);
    }

    testing::TemporaryDirectory root;
    DesktopLocations locations;
};

TEST_F(SourceIconLookupTests, AnInstalledApplicationsThemeIconComesFirst) {
    program("code");
    entry("system-data", "code.desktop", "Name=Visual Studio Code\nExec=code --new-window %F\nIcon=vscode\n");
    picture("system-data/icons/hicolor/48x48/apps/vscode.png", 48);
    const fs::path largest = picture("system-data/icons/hicolor/256x256/apps/vscode.png", 256);

    for (SourceKind kind : {SourceKind::cline, SourceKind::rooCode}) {
        const SourceIconChoice choice = resolve(kind);
        EXPECT_EQ(choice.origin, Origin::application) << rawValue(kind);
        EXPECT_EQ(choice.file.toStdString(), largest.string());
        EXPECT_FALSE(choice.image.isNull());
    }
}

TEST_F(SourceIconLookupTests, NamesAreTriedInOrderAndAStaleEntryIsSkipped) {
    // "Visual Studio Code" is looked for before "Code".
    program("code");
    program("code-oss");
    entry("system-data", "code.desktop",
          "Name=Visual Studio Code\nExec=code\nIcon=" + picture("pictures/vscode.png", 64).string() + "\n");
    // A quoted absolute program, with the format's escapes.
    entry("system-data", "code-oss.desktop",
          "Name=Code\nExec=\"" + (root.path() / "bin/code-oss").string() +
              "\" %U\nIcon=" + picture("pictures/oss.png", 64).string() + "\n");
    EXPECT_EQ(resolve(SourceKind::cline).file.toStdString(), (root.path() / "pictures/vscode.png").string());

    // Its program gone, the Visual Studio Code entry is stale: "Code" is used.
    fs::remove(root.path() / "bin/code");
    EXPECT_EQ(resolve(SourceKind::cline).file.toStdString(), (root.path() / "pictures/oss.png").string());

    // Both gone: the bundled tile.
    fs::remove(root.path() / "bin/code-oss");
    EXPECT_EQ(resolve(SourceKind::cline).origin, Origin::bundled);
}

TEST_F(SourceIconLookupTests, WhatADesktopEntrySaysDecidesWhetherItCounts) {
    program("claude");
    program("goose");
    const std::string icon = "Icon=" + picture("pictures/app.png", 32).string() + "\n";
    // Hidden (a deleted entry), another type, a localised name only: none is the application.
    entry("system-data", "claude-hidden.desktop", "Name=Claude\nExec=claude\nHidden=true\n" + icon);
    root.write("system-data/applications/claude-link.desktop",
               "[Desktop Entry]\nType=Link\nName=Claude\nExec=claude\n" + icon);
    entry("system-data", "claude-de.desktop", "Name[de]=Claude\nName=Anthropic\nExec=claude\n" + icon);
    EXPECT_EQ(resolve(SourceKind::claudeDesktop).origin, Origin::bundled);

    // An entry of the user's data folder hides the system's entry of the same id.
    entry("system-data", "goose.desktop", "Name=Goose\nExec=goose\n" + icon);
    entry("home-data", "goose.desktop", "Name=Goose\nExec=goose\nNoDisplay=true\nIcon=missing-icon\n");
    EXPECT_EQ(resolve(SourceKind::goose).origin, Origin::bundled);
    fs::remove(root.path() / "home-data/applications/goose.desktop");
    EXPECT_EQ(resolve(SourceKind::goose).origin, Origin::application);

    // A program found only through TryExec counts; a scalable icon wins over any raster size.
    program("chatgpt-desktop");
    entry("system-data", "chatgpt.desktop",
          "Name=ChatGPT\nTryExec=chatgpt-desktop\nExec=/nowhere/x\nIcon=chatgpt\n");
    picture("system-data/icons/hicolor/512x512/apps/chatgpt.png", 64);
    root.write(
        "system-data/icons/hicolor/scalable/apps/chatgpt.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 20'><rect width='10' height='20'/></svg>");
    const SourceIconChoice choice = resolve(SourceKind::chatgpt);
    EXPECT_EQ(choice.origin, Origin::application);
    EXPECT_TRUE(choice.file.endsWith("scalable/apps/chatgpt.svg"));
    EXPECT_EQ(choice.image.size(), QSize(18, 36));  // drawn at the asked size, in proportion
}

TEST_F(SourceIconLookupTests, SourcesWithoutAnApplicationShowTheirTileInEitherAppearance) {
    // A desktop entry of that name changes nothing: these sources have no application to look up.
    program("codex");
    entry("system-data", "codex.desktop",
          "Name=Codex\nExec=codex\nIcon=" + picture("p/c.png", 32).string() + "\n");
    for (SourceKind kind : allCases<SourceKind>()) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            const SourceIconChoice choice = resolve(kind, appearance);
            EXPECT_EQ(choice.origin, Origin::bundled) << rawValue(kind);
            EXPECT_FALSE(choice.image.isNull()) << rawValue(kind);
        }
    }
    EXPECT_EQ(resolve(SourceKind::claude, Appearance::dark).file,
              ":/qt/qml/Tolva/ToolIcons/dark/claude_code.png");
    EXPECT_EQ(resolve(SourceKind::claude).file, ":/qt/qml/Tolva/ToolIcons/claude_code.png");
}

TEST_F(SourceIconLookupTests, AMissingOrBrokenTileFallsBackToTheSymbol) {
    const QString tiles = QString::fromStdString((root.path() / "tiles").string());
    root.write("tiles/codex.png", "not a picture");
    SourceIconChoice codex = resolveSourceIcon(SourceKind::codex, Appearance::light, 36, locations, tiles);
    EXPECT_EQ(codex.origin, Origin::symbol);
    EXPECT_EQ(codex.symbolName, "terminal");
    EXPECT_TRUE(codex.image.isNull());

    SourceIconChoice cursor = resolveSourceIcon(SourceKind::cursor, Appearance::dark, 36, locations, tiles);
    EXPECT_EQ(cursor.origin, Origin::symbol);
    EXPECT_EQ(cursor.symbolName, "cursorarrow.motionlines.click");
}

}  // namespace
}  // namespace tolva
