#include "AppUI/Desktop/DesktopEntry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include "Platform/Files.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntryBytes = 256 * 1024;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The string escapes of the format: \s \n \t \r \\.
std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// The parts of a text separated by `separator`, each trimmed of blanks, empty ones dropped.
std::vector<std::string> separatedParts(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto at = text.find(separator);
        const std::string_view part = trimmed(text.substr(0, at));
        if (!part.empty()) parts.emplace_back(part);
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    }
    return parts;
}

std::vector<fs::path> absoluteFolders(const char* variable, std::vector<fs::path> fallback) {
    const char* value = std::getenv(variable);
    std::vector<fs::path> folders;
    for (const std::string& part : separatedParts(value ? value : "", ':')) {
        if (part.front() == '/') folders.emplace_back(part);
    }
    return folders.empty() ? fallback : folders;
}

struct Argument {
    std::string text;
    bool quoted = false;
};

// The Exec value split into arguments: blanks separate them; a double-quoted argument keeps its
// blanks, with \" \` \$ \\ inside it. None when a quote is left open.
std::optional<std::vector<Argument>> splitExec(std::string_view exec) {
    std::vector<Argument> arguments;
    Argument current;
    bool started = false, inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current.text += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current.text += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (started) arguments.push_back(std::move(current));
            current = {};
            started = false;
        } else if (c == '"') {
            inQuotes = started = current.quoted = true;
        } else {
            current.text += c;
            started = true;
        }
    }
    if (inQuotes) return std::nullopt;
    if (started) arguments.push_back(std::move(current));
    return arguments;
}

std::string fileURL(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~/").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool isExecutableFile(const fs::path& path) {
    return files::status(path).isRegular && ::access(path.c_str(), X_OK) == 0;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiLower);
    return text;
}

}  // namespace

DesktopEnvironment DesktopEnvironment::current() {
    const char* home = std::getenv("HOME");
    const fs::path homeFolder = home && *home ? fs::path(home) : fs::path("/");
    DesktopEnvironment environment;
    environment.dataFolders = absoluteFolders("XDG_DATA_HOME", {homeFolder / ".local/share"});
    environment.dataFolders.resize(1);  // one home folder
    for (fs::path& folder : absoluteFolders("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}))
        environment.dataFolders.push_back(std::move(folder));
    environment.executableFolders = absoluteFolders("PATH", {"/usr/local/bin", "/usr/bin", "/bin"});
    environment.configFolders = absoluteFolders("XDG_CONFIG_HOME", {homeFolder / ".config"});
    environment.configFolders.resize(1);
    for (fs::path& folder : absoluteFolders("XDG_CONFIG_DIRS", {"/etc/xdg"}))
        environment.configFolders.push_back(std::move(folder));
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    for (const std::string& desktop : separatedParts(desktops ? desktops : "", ':'))
        environment.currentDesktops.push_back(lowercased(desktop));
    return environment;
}

std::optional<DesktopFileGroup> readDesktopFileGroup(const fs::path& file, std::string_view group) {
    const auto content = files::readRegularFile(file, kMaxEntryBytes);
    if (!content) return std::nullopt;
    DesktopFileGroup values;
    bool inGroup = false;
    std::string_view rest(*content);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line = trimmed(line.substr(0, line.size() - 1));
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group &&
                      line.back() == ']';
            continue;
        }
        const auto equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.find('[') != std::string_view::npos) continue;  // a translation
        values.emplace(std::string(key), unescaped(trimmed(line.substr(equals + 1))));
    }
    return values;
}

std::vector<std::string> desktopFileList(std::string_view value) { return separatedParts(value, ';'); }

std::optional<DesktopEntry> DesktopEntry::read(const fs::path& file, std::string id) {
    const auto values = readDesktopFileGroup(file, "Desktop Entry");
    if (!values) return std::nullopt;
    const auto value = [&](std::string_view key) {
        auto found = values->find(key);
        return found == values->end() ? std::string() : found->second;
    };
    DesktopEntry entry;
    entry.file = file;
    entry.id = id.empty() ? file.filename().string() : std::move(id);
    entry.hidden = value("Hidden") == "true";
    if (entry.hidden) return entry;
    if (value("Type") != "Application") return std::nullopt;
    entry.exec = value("Exec");
    if (entry.exec.empty()) return std::nullopt;
    entry.name = value("Name");
    entry.icon = value("Icon");
    entry.tryExec = value("TryExec");
    entry.categories = desktopFileList(value("Categories"));
    entry.mimeTypes = desktopFileList(value("MimeType"));
    entry.noDisplay = value("NoDisplay") == "true";
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::program(const fs::path& file) {
    if (!isExecutableFile(file)) return std::nullopt;
    DesktopEntry entry;
    entry.file = file;
    entry.id = file.filename().string();
    entry.name = entry.id;
    std::string quoted = "\"";
    for (char c : file.string()) {
        if (std::string_view("\"`$\\").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    entry.exec = quoted + "\"";
    return entry;
}

std::vector<DesktopEntry> scanDesktopEntries(const DesktopEnvironment& environment) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const fs::path& dataFolder : environment.dataFolders) {
        const fs::path folder = dataFolder / "applications";
        std::map<std::string, fs::path> found;  // by id
        std::error_code error;
        fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            const fs::path& file = walk->path();
            if (file.extension() != ".desktop") continue;
            std::string id = file.lexically_relative(folder).string();
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace(std::move(id), file);
        }
        for (auto& [id, file] : found) {
            if (seen.contains(id)) continue;
            auto entry = DesktopEntry::read(file, id);
            if (!entry) continue;
            seen.insert(id);
            if (!entry->hidden) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::optional<fs::path> findProgram(const std::string& program, const DesktopEnvironment& environment) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (isExecutableFile(program)) return fs::path(program);
        return std::nullopt;
    }
    for (const fs::path& folder : environment.executableFolders) {
        if (isExecutableFile(folder / program)) return folder / program;
    }
    return std::nullopt;
}

std::optional<fs::path> desktopEntryProgram(const DesktopEntry& entry,
                                            const DesktopEnvironment& environment) {
    if (entry.hidden) return std::nullopt;
    if (!entry.tryExec.empty() && !findProgram(entry.tryExec, environment)) return std::nullopt;
    const auto arguments = splitExec(entry.exec);
    if (!arguments || arguments->empty()) return std::nullopt;
    return findProgram(arguments->front().text, environment);
}

bool isDesktopEntryLaunchable(const DesktopEntry& entry, const DesktopEnvironment& environment) {
    return desktopEntryProgram(entry, environment).has_value();
}

bool desktopEntryHasName(const DesktopEntry& entry, std::string_view name) {
    if (name.empty()) return false;
    std::string_view stem(entry.id);
    if (stem.ends_with(".desktop")) stem.remove_suffix(8);
    const auto dot = stem.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? stem : stem.substr(dot + 1);
    return equalIgnoringASCIICase(entry.name, name) || equalIgnoringASCIICase(stem, name) ||
           equalIgnoringASCIICase(last, name);
}

std::optional<std::string> launchFolderProblem(const fs::path& folder) {
    if (!folder.is_absolute()) return "the path is not absolute";
    const files::FileInfo info = files::status(folder);
    if (info.isGone()) return "the folder doesn't exist";
    if (!info.exists) return "the folder can't be reached: " + files::systemReason(info.error);
    if (!info.isDirectory) return "the path is not a folder";
    return std::nullopt;
}

std::optional<std::vector<std::string>> desktopEntryCommand(const DesktopEntry& entry,
                                                            const fs::path& folder) {
    if (launchFolderProblem(folder)) return std::nullopt;
    auto arguments = splitExec(entry.exec);
    // The program is the entry's own, never a replaced code.
    if (!arguments || arguments->empty() || arguments->front().text.find('%') != std::string::npos)
        return std::nullopt;
    const std::string path = folder.string();
    std::vector<std::string> command;
    for (const Argument& argument : *arguments) {
        if (argument.quoted) {
            // Codes inside quotes are not expanded (the format leaves them undefined): a folder
            // put there would reach whatever parses that argument, a shell's "-c" among them.
            const std::string& text = argument.text;
            for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
                if (at + 1 < text.size() &&
                    std::string_view("fFuU").find(text[at + 1]) != std::string_view::npos)
                    return std::nullopt;
            }
            command.push_back(text);
            continue;
        }
        if (argument.text == "%i") {
            if (!entry.icon.empty()) {
                command.push_back("--icon");
                command.push_back(entry.icon);
            }
            continue;
        }
        std::string expanded;
        bool dropped = false;  // an argument that was only a deprecated or unknown code
        const std::string& text = argument.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%' || i + 1 == text.size()) {
                expanded += text[i];
                continue;
            }
            switch (text[++i]) {
                case 'f':
                case 'F':
                    expanded += path;
                    break;
                case 'u':
                case 'U':
                    expanded += fileURL(path);
                    break;
                case 'c':
                    expanded += entry.name;
                    break;
                case 'k':
                    expanded += entry.file.string();
                    break;
                case '%':
                    expanded += '%';
                    break;
                default:  // %d %D %n %N %v %m, %i inside an argument, and unknown codes
                    dropped = true;
            }
        }
        if (expanded.empty() && dropped) continue;
        command.push_back(std::move(expanded));
    }
    if (command.empty() || command.front().empty()) return std::nullopt;
    return command;
}

}  // namespace tolva
