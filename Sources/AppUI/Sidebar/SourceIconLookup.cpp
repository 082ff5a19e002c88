/*
 * Finds the picture of a source on a desktop that follows the XDG folder layout. resolveSourceIcon
 * tries each application name of the kind through applicationIconFile, which walks the desktop
 * entries from desktopEntryFiles, parses each one, checks that its program exists and resolves its
 * Icon through the icon themes and then "pixmaps". If no application icon reads, the bundled tile
 * is tried, and otherwise the choice stays on the symbol. DesktopLocations::current builds the
 * folder lists from the environment. File system checks use the error_code overloads, so a folder
 * or file that cannot be read counts as absent and nothing throws.
 */
#include "AppUI/Sidebar/SourceIconLookup.h"

#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

#include "AppUI/Theme/QtText.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// Desktop entries are small; anything larger is not one.
constexpr std::size_t kMaxDesktopEntryBytes = 256 * 1024;

// Colon-separated; empty parts are dropped, so "a::b:" gives {a, b}, while a null or empty value,
// or one like ":" with no parts, gives the fallback.
std::vector<fs::path> splitPathList(const char* value, std::vector<fs::path> fallback) {
    if (!value || !*value) return fallback;
    std::vector<fs::path> folders;
    std::string_view rest(value);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        if (!part.empty()) folders.emplace_back(std::string(part));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders.empty() ? fallback : folders;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The entries of a folder, sorted, so that lookups do not depend on the file system's order.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    // Stops at the first error and keeps the entries read so far; a missing folder gives none.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The keys of an entry's "Desktop Entry" group that a lookup reads (unlocalised keys only).
struct DesktopEntryKeys {
    // std::less<> lets value() look a key up by string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> values;

    std::string_view value(std::string_view key) const {
        const auto it = values.find(key);
        // A missing key reads as empty, so callers cannot tell it apart from an empty value.
        return it == values.end() ? std::string_view() : std::string_view(it->second);
    }
};

std::string_view trimmedSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // '\r' is trimmed only at the end, where a file with CRLF line ends leaves it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The value escapes of the desktop entry format: \s \n \t \r \\.
std::string unescapedValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            // Any other escaped character is kept, so "\\" gives one backslash and "\q" gives "q".
            default:
                text += value[i];
                break;
        }
    }
    return text;
}

DesktopEntryKeys parseDesktopEntry(std::string_view content) {
    DesktopEntryKeys entry;
    bool inMainGroup = false;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::string_view line = trimmedSpaces(content.substr(0, end));
        // The last line may lack a newline; then the whole rest is consumed.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header, such as an action group, ends the main group.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) continue;
        const std::string_view key = trimmedSpaces(line.substr(0, equals));
        // Keys such as "Name[de]" are skipped, so only the unlocalised Name is compared.
        if (key.find('[') != std::string_view::npos) continue;  // a localised value
        // try_emplace keeps the first value of a key that appears twice.
        entry.values.try_emplace(std::string(key), unescapedValue(trimmedSpaces(line.substr(equals + 1))));
    }
    return entry;
}

// The program of an Exec value: its first argument, unquoted.
std::string execProgram(std::string_view exec) {
    exec = trimmedSpaces(exec);
    // Unquoted, the program ends at the first space: "env FOO=1 app" gives "env".
    if (exec.empty() || exec.front() != '"') return std::string(exec.substr(0, exec.find(' ')));
    std::string program;
    for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        // Inside quotes a backslash takes the next character as is: "\"/opt/My App/run\" %U" gives
        // "/opt/My App/run".
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        program += exec[i];
    }
    return program;
}

bool programExists(const std::string& program, const DesktopLocations& locations) {
    if (program.empty()) return false;
    if (program.front() == '/') return isFile(program);
    if (program.find('/') != std::string::npos) return false;  // relative paths name nothing
    // A bare name is looked up in each PATH folder.
    return std::any_of(locations.executableFolders.begin(), locations.executableFolders.end(),
                       [&](const fs::path& folder) { return isFile(folder / program); });
}

// The desktop entries of the data folders, each file id once (an earlier folder hides a later
// one's entry of the same id), in folder order.
std::vector<fs::path> desktopEntryFiles(const DesktopLocations& locations) {
    std::vector<fs::path> files;
    std::vector<std::string> seenIDs;
    for (const fs::path& dataFolder : locations.dataFolders) {
        const fs::path applications = dataFolder / "applications";
        if (!isDirectory(applications)) continue;
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::recursive_directory_iterator
                 it(applications, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".desktop") found.push_back(it->path());
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) {
            // The file id is the path under "applications" with '/' turned into '-':
            // "vendor/app.desktop" gives "vendor-app.desktop".
            std::string id = file.lexically_relative(applications).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (std::find(seenIDs.begin(), seenIDs.end(), id) != seenIDs.end()) continue;
            seenIDs.push_back(std::move(id));
            files.push_back(file);
        }
    }
    return files;
}

// The size a theme folder's name gives ("256x256", "48x48@2", "scalable"); scalable ranks first.
int themeFolderRank(const std::string& name) {
    // Any name starting with "scalable" ranks at 1 << 20, above every numeric size.
    if (name.rfind("scalable", 0) == 0) return 1 << 20;
    // atoi reads the leading digits: "256x256" gives 256, "48x48@2" gives 48 × 2 = 96, a name
    // without leading digits gives 0, and "@0" multiplies by 1.
    int size = std::atoi(name.c_str());
    const std::size_t at = name.find('@');
    if (at != std::string::npos) size *= std::max(1, std::atoi(name.c_str() + at + 1));
    return size;
}

// The best picture of an icon name in one theme, over all data folders.
std::optional<fs::path> themedIcon(const std::string& name, const std::string& theme,
                                   const DesktopLocations& locations) {
    std::optional<fs::path> best;
    int bestRank = -1;
    for (const fs::path& dataFolder : locations.dataFolders) {
        for (const fs::path& sizeFolder : sortedEntries(dataFolder / "icons" / theme)) {
            const int rank = themeFolderRank(sizeFolder.filename().string());
            // Only a strictly higher rank replaces the best, so on a tie the earlier data folder
            // and the earlier sorted size folder win.
            if (rank <= bestRank) continue;
            // Within one size folder an SVG is preferred to a PNG.
            for (const char* extension : {".svg", ".png"}) {
                const fs::path candidate = sizeFolder / "apps" / (name + extension);
                if (!isFile(candidate)) continue;
                best = candidate;
                bestRank = rank;
                break;
            }
        }
    }
    return best;
}

std::optional<fs::path> iconFile(std::string icon, const DesktopLocations& locations) {
    if (icon.empty()) return std::nullopt;
    if (icon.front() == '/') return isFile(icon) ? std::optional<fs::path>(icon) : std::nullopt;
    // A name; some entries name the file's extension too.
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        // Strips one known four-character extension, "app.png" becoming "app"; a name of four
        // characters or fewer is left whole.
        if (icon.size() > 4 && icon.compare(icon.size() - 4, 4, extension) == 0) icon.resize(icon.size() - 4);
    }
    // Themes are tried in order, and the first theme with any picture wins even when a later theme
    // has a larger one.
    for (const std::string& theme : locations.iconThemes) {
        if (auto found = themedIcon(icon, theme, locations)) return found;
    }
    // Without a themed picture, "pixmaps" is searched, data folder by data folder, in this
    // extension order.
    for (const fs::path& dataFolder : locations.dataFolders) {
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            const fs::path candidate = dataFolder / "pixmaps" / (icon + extension);
            if (isFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

QString qtPath(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

DesktopLocations DesktopLocations::current() {
    DesktopLocations locations;
    const char* home = std::getenv("HOME");
    // Without HOME the default data home is an empty path.
    const fs::path dataHome = home && *home ? fs::path(home) / ".local/share" : fs::path();
    const std::vector<fs::path> dataHomes = splitPathList(std::getenv("XDG_DATA_HOME"), {dataHome});
    // Only the first entry of XDG_DATA_HOME is taken.
    locations.dataFolders.push_back(dataHomes.front());
    for (fs::path& folder : splitPathList(std::getenv("XDG_DATA_DIRS"), {"/usr/local/share", "/usr/share"})) {
        locations.dataFolders.push_back(std::move(folder));
    }
    locations.executableFolders = splitPathList(std::getenv("PATH"), {"/usr/local/bin", "/usr/bin", "/bin"});
    const std::string theme = QIcon::themeName().toStdString();
    // "hicolor" is appended once, whether or not it is the desktop's theme.
    if (!theme.empty() && theme != "hicolor") locations.iconThemes.push_back(theme);
    locations.iconThemes.emplace_back("hicolor");
    return locations;
}

std::optional<fs::path> applicationIconFile(std::string_view applicationName,
                                            const DesktopLocations& locations) {
    if (applicationName.empty()) return std::nullopt;
    // Entries are read one at a time in data-folder order, and the first that passes every check
    // decides.
    for (const fs::path& file : desktopEntryFiles(locations)) {
        const auto content = files::readRegularFile(file, kMaxDesktopEntryBytes);
        // A file that readRegularFile gives nothing for is skipped, the next entry is tried.
        if (!content) continue;
        const DesktopEntryKeys entry = parseDesktopEntry(*content);
        // Name must equal applicationName exactly, and only the value "true" hides an entry.
        if (entry.value("Name") != applicationName || entry.value("Type") != "Application" ||
            entry.value("Hidden") == "true") {
            continue;
        }
        const std::string_view tryExec = entry.value("TryExec");
        // TryExec takes precedence; without it, the first argument of Exec is checked.
        const std::string program = tryExec.empty() ? execProgram(entry.value("Exec")) : std::string(tryExec);
        if (!programExists(program, locations)) continue;  // a stale entry: its program is gone
        // An entry whose Icon does not resolve does not end the search; a later entry of the same
        // name may still give one.
        if (auto icon = iconFile(std::string(entry.value("Icon")), locations)) return icon;
    }
    return std::nullopt;
}

QString bundledIconFile(SourceKind kind, Appearance appearance, const QString& folder) {
    const std::string_view name = bundledIconName(kind);
    return folder + (appearance == Appearance::dark ? QStringLiteral("/dark/") : QStringLiteral("/")) +
           qtText(name) + QStringLiteral(".png");
}

QImage readIconImage(const QString& file, int pixelSize) {
    if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(file);
        // An invalid SVG or a pixel size of zero or less gives a null image.
        if (!renderer.isValid() || pixelSize <= 0) return {};
        QSizeF size = renderer.defaultSize();
        // An SVG without a default size is drawn square.
        if (size.isEmpty()) size = QSizeF(pixelSize, pixelSize);
        // A default size of 100 × 50 at pixelSize 36 gives 36 × 18.
        size.scale(pixelSize, pixelSize, Qt::KeepAspectRatio);
        // At least 1 × 1, so a very thin proportion does not round to an empty image.
        QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // Cleared first, so the parts the SVG does not cover stay transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        return image;
    }
    QImageReader reader(file);
    // Other formats are read at their own size; pixelSize is not used for them.
    return reader.read();
}

SourceIconChoice resolveSourceIcon(SourceKind kind, Appearance appearance, int pixelSize,
                                   const DesktopLocations& locations, const QString& bundledFolder) {
    SourceIconChoice choice;
    // The symbol is set before any lookup, so it is there whichever origin results.
    choice.symbolName = std::string(fallbackSymbolName(kind));
    for (std::string_view name : appLookupNames(kind)) {
        const auto file = applicationIconFile(name, locations);
        if (!file) continue;
        QImage image = readIconImage(qtPath(*file), pixelSize);
        // An application icon that does not read moves on to the next application name.
        if (image.isNull()) continue;
        choice.origin = SourceIconChoice::Origin::application;
        choice.file = qtPath(*file);
        choice.image = std::move(image);
        return choice;
    }
    const QString bundled = bundledIconFile(kind, appearance, bundledFolder);
    QImage image = readIconImage(bundled, pixelSize);
    // If the bundled tile does not read either, the choice keeps the symbol origin and an empty
    // file.
    if (!image.isNull()) {
        choice.origin = SourceIconChoice::Origin::bundled;
        choice.file = bundled;
        choice.image = std::move(image);
    }
    return choice;
}

}  // namespace tolva
