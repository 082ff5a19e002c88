#pragma once
// Where the picture of a source comes from, first match wins:
//   1. the installed application the source belongs to (SourceKind's application names, in
//      order), found through the desktop entries of the XDG data folders, its icon through the
//      icon theme;
//   2. our own artwork bundled with the window: a monogram tile per source, light and dark;
//   3. the source's symbol (SymbolIcons.h).
// Nothing is cached: every lookup reads the disk again, so an application installed or removed
// while the window runs counts at the next lookup. Runs on the GUI thread; a lookup reads the
// desktop entries of the data folders once per application name, and nothing for the seven
// sources without one.
#include <QImage>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppUI/Theme/ThemeAppearance.h"

namespace tolva {

// The folders a desktop keeps its applications and icons in.
struct DesktopLocations {
    // XDG_DATA_HOME first (~/.local/share by default), then XDG_DATA_DIRS (/usr/local/share and
    // /usr/share by default); each holds "applications", "icons" and "pixmaps".
    std::vector<std::filesystem::path> dataFolders;
    // PATH: where a desktop entry's program is looked for when it is not an absolute path.
    std::vector<std::filesystem::path> executableFolders;
    // The icon themes to look in, in order: the desktop's own, then "hicolor" (where applications
    // install their icons).
    std::vector<std::string> iconThemes;

    // The process's: from its environment and the desktop's icon theme.
    static DesktopLocations current();
};

// The icon file of the installed application named `applicationName` (a desktop entry's Name):
// the first entry of that name, in data-folder order, that is an application, whose program
// (TryExec, else Exec's) still exists and whose Icon resolves to a file: an absolute path as is,
// else the icon theme's best picture (a scalable one, else the largest), else "pixmaps". Absent
// when there is none; an entry whose program is gone is stale and skipped.
std::optional<std::filesystem::path> applicationIconFile(std::string_view applicationName,
                                                         const DesktopLocations& locations);

// The bundled monogram tile of the kind: "<folder>/<bundledIconName>.png" in the light
// appearance, "<folder>/dark/<bundledIconName>.png" in the dark one.
QString bundledIconFile(SourceKind kind, Appearance appearance, const QString& folder);

// Where the window's own tiles are.
inline constexpr const char* kBundledToolIconFolder = ":/qt/qml/Tolva/ToolIcons";

struct SourceIconChoice {
    enum class Origin { application, bundled, symbol };
    Origin origin = Origin::symbol;
    QString file;            // the picture's file (application or bundled)
    QImage image;            // the picture, read at about the asked pixel size
    std::string symbolName;  // the symbol (always set: the fallback of the kind)
};

// The picture of the kind at `pixelSize` pixels: the first application icon that reads, else the
// bundled tile when it reads, else the symbol.
SourceIconChoice resolveSourceIcon(
    SourceKind kind, Appearance appearance, int pixelSize, const DesktopLocations& locations,
    const QString& bundledFolder = QString::fromLatin1(kBundledToolIconFolder));

// A picture file read at about `pixelSize` (a scalable one drawn at that size, keeping its
// proportions); null when the file is missing or cannot be decoded.
QImage readIconImage(const QString& file, int pixelSize);

}  // namespace tolva
