/*
 * Each public discover function builds a list of candidates, each a folder or file plus the text
 * shown as its source. It runs one scan function over each candidate, in list order, into a shared
 * ItemMap that keeps only the first item for each canonical name, so the order of the scanAll
 * calls decides which source wins a clash. Skill folders are searched one level deep for SKILL.md,
 * command folders for .md files, Claude settings are read as JSON objects, and Codex configuration
 * is read line by line for TOML table headers. canonicalUsageIdentifier gives both the
 * deduplication keys and the aliases.
 */
#include "LibraryQueries/CapabilityScanner.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <unordered_set>

#include "AppCore/SkillHostKind.h"
#include "Platform/Files.h"
#include "Platform/FolderListing.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva::CapabilityScanner {
namespace {

namespace fs = std::filesystem;
using Relatives = std::initializer_list<std::string_view>;

// Settings and configuration files are a few kilobytes; anything far larger is not one, and reading
// it whole would only cost memory.
constexpr std::size_t kMaxConfigurationBytes = 32u << 20;

const Relatives kGlobalCommandFolders = {".claude/commands", ".codex/commands", ".cursor/commands",
                                         ".config/opencode/commands"};
// Read inside each project in this order, so a skill found in an earlier folder keeps its source
// when a later folder has the same name.
const Relatives kProjectSkillFolders = {".claude/skills",   ".codex/skills", ".cursor/skills",
                                        ".opencode/skills", ".goose/skills", ".gemini/skills"};
// Only these three hosts' command folders are read inside projects.
const Relatives kProjectCommandFolders = {".claude/commands", ".codex/commands", ".cursor/commands"};
// The shared settings file comes before the local one, so the shared file is the source of a name
// found in both.
const Relatives kClaudeSettingsFiles = {".claude/settings.json", ".claude/settings.local.json"};
const Relatives kCodexConfigFiles = {".codex/config.toml"};
// Read only under the home folder, never inside projects.
constexpr std::string_view kClaudePluginList = ".claude/plugins/installed_plugins.json";

// The items of one scan, one per canonical name, in the order first registered.
class ItemMap {
public:
    // A name whose canonical key is already taken is dropped whole: its source and aliases are not
    // merged into the first item, so "Review" then "review " keeps only the first. The key is
    // added to the aliases so they always hold canonicalName.
    void registerItem(std::string_view name, std::string source, std::set<std::string> aliases) {
        std::string key = canonicalUsageIdentifier(name);
        if (!keys_.insert(key).second) return;
        aliases.insert(key);
        items_.push_back({std::string(name), std::move(key), std::move(source), std::move(aliases)});
    }
    // Each discover function calls this once, after its last scan.
    std::vector<DiscoveredUsageItem> take() { return std::move(items_); }

private:
    std::vector<DiscoveredUsageItem> items_;
    // The canonical names already in items_, for a constant-time duplicate check.
    std::unordered_set<std::string> keys_;
};

// A folder or file to read and the text that names it in the items it gives.
struct Candidate {
    fs::path location;
    std::string source;
};
using Candidates = std::vector<Candidate>;

// The source is "~/" plus the relative text, not abbreviatePath's output: ".claude/commands" is
// shown as "~/.claude/commands".
void appendGlobal(Candidates& out, const fs::path& home, Relatives relatives) {
    for (std::string_view relative : relatives) {
        out.push_back({paths::join(home.string(), relative), "~/" + std::string(relative)});
    }
}

// The source is the abbreviated project path plus the relative path: project "/home/al/app" with
// home "/home/al" gives "~/app/.claude/skills".
void appendProject(Candidates& out, const std::string& project, const fs::path& home, Relatives relatives) {
    const std::string shown = abbreviatePath(project, home);
    for (std::string_view relative : relatives) {
        out.push_back({paths::join(project, relative), paths::join(shown, relative)});
    }
}

// The usage scan is given the home folder alone: the hosts' folders are those of that home with the
// standard XDG base folders.
Candidates globalSkillDirectories(const fs::path& home) {
    Candidates out;
    const AppRuntimeEnvironment environment(home);
    // Hosts in allCases order, then each host's folders in the order given; together these decide
    // which folder wins a duplicate skill name.
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        for (const fs::path& folder : globalSkillsDirectories(host, environment)) {
            out.push_back({folder, abbreviatePath(folder.string(), home)});
        }
    }
    return out;
}

Candidates globalCommandDirectories(const fs::path& home) {
    Candidates out;
    appendGlobal(out, home, kGlobalCommandFolders);
    return out;
}

// Home candidates come first, then each project in set order, so a file under home wins over a
// project's file.
Candidates candidates(const fs::path& home, const std::set<std::string>& projects, Relatives relatives) {
    Candidates out;
    appendGlobal(out, home, relatives);
    for (const std::string& project : projects) appendProject(out, project, home, relatives);
    return out;
}

Candidates hookSettingsCandidates(const fs::path& home, const std::set<std::string>& projects) {
    return candidates(home, projects, kClaudeSettingsFiles);
}

Candidates codexConfigCandidates(const fs::path& home, const std::set<std::string>& projects) {
    return candidates(home, projects, kCodexConfigFiles);
}

// A folder holding SKILL.md directly is itself a skill named after its last component; otherwise
// each entry is a skill only when it contains a SKILL.md, so "~/.claude/skills/lint/SKILL.md"
// gives the skill "lint".
void scanSkillDirectory(const Candidate& folder, ItemMap& items) {
    const std::string folderPath = folder.location.string();
    for (const std::string& entry : files::visibleEntryNames(folder.location)) {
        const bool isSkillFile = entry == "SKILL.md";
        const std::string skillFile = isSkillFile ? paths::join(folderPath, entry)
                                                  : paths::join(paths::join(folderPath, entry), "SKILL.md");
        // Plain files and folders without a SKILL.md are skipped.
        if (!files::status(skillFile).exists) continue;
        const std::string skillName = isSkillFile ? paths::lastComponent(folderPath) : entry;
        items.registerItem(skillName, folder.source + "/" + skillName + "/SKILL.md",
                           {canonicalUsageIdentifier(skillName)});
    }
}

// The extension is compared case-insensitively and dropped with its dot, so "Deploy.MD" gives the
// command "Deploy" and the source ends in "/Deploy.MD".
void scanMarkdownCommandDirectory(const Candidate& folder, ItemMap& items) {
    for (const std::string& entry : files::visibleEntryNames(folder.location)) {
        const std::string extension = paths::extension(entry);
        if (text::lowercased(extension) != "md") continue;
        const std::string command = entry.substr(0, entry.size() - extension.size() - 1);
        items.registerItem(command, folder.source + "/" + entry, {canonicalUsageIdentifier(command)});
    }
}

// A file that cannot be read, does not parse or whose top level is not an object gives nothing.
std::optional<Json> loadJSONObject(const fs::path& file) {
    const std::optional<std::string> bytes = files::readRegularFile(file, kMaxConfigurationBytes);
    if (!bytes) return std::nullopt;
    std::optional<Json> document = parseJsonDocument(*bytes);
    if (!document || !document->is_object()) return std::nullopt;
    return document;
}

// The member of the file's top-level object, when the file is such an object and the member is
// also one.
std::optional<Json> objectMember(const fs::path& file, std::string_view key) {
    std::optional<Json> object = loadJSONObject(file);
    if (!object) return std::nullopt;
    const Json* member = jsonMember(*object, key);
    if (!member || !member->is_object()) return std::nullopt;
    return *member;
}

// Only the keys of "hooks" are used; their values are ignored. Aliases use the hook identifier, so
// "PreToolUse:Bash" is matched as "pretooluse".
void scanHookSettingsFile(const Candidate& file, ItemMap& items) {
    const std::optional<Json> hooks = objectMember(file.location, "hooks");
    if (!hooks) return;
    for (const auto& [key, value] : hooks->items()) {
        items.registerItem(key, file.source, {canonicalHookIdentifier(key)});
    }
}

// Only string elements of permissions.allow count: "mcp__github__create_issue" registers the
// server "github".
void scanMCPSettingsFile(const Candidate& file, ItemMap& items) {
    const std::optional<Json> permissions = objectMember(file.location, "permissions");
    if (!permissions) return;
    const Json* allow = jsonMember(*permissions, "allow");
    if (!allow || !allow->is_array()) return;
    for (const Json& element : *allow) {
        if (!element.is_string()) continue;
        if (std::optional<std::string> server = extractMCPName(element.get_ref<const std::string&>())) {
            items.registerItem(*server, file.source, {canonicalUsageIdentifier(*server)});
        }
    }
}

// Calls `visit` with the name of every "[<prefix><name>]" table header of a UTF-8 file.
template <class Visit>
void forEachCodexTable(const Candidate& file, std::string_view prefix, Visit visit) {
    // A file that is not valid UTF-8 gives no tables at all.
    const std::optional<std::string> bytes = files::readRegularFile(file.location, kMaxConfigurationBytes);
    if (!bytes || !text::isValidUTF8(*bytes)) return;
    const std::string_view content = *bytes;
    // The loop runs while start equals the size too, so a last line without a newline is read; a
    // trailing newline yields one empty line, which has no header.
    for (std::size_t start = 0; start <= content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        if (std::optional<std::string> name =
                extractTOMLSectionName(content.substr(start, end - start), prefix)) {
            visit(*name);
        }
        start = end + 1;
    }
}

void scanCodexConfigForMCPs(const Candidate& file, ItemMap& items) {
    forEachCodexTable(file, "mcp_servers.", [&](const std::string& name) {
        items.registerItem(name, file.source, {canonicalUsageIdentifier(name)});
    });
}

// Plugins get pluginAliases, so a plugin can be matched by its pieces as well as its full name.
void scanCodexConfigForPlugins(const Candidate& file, ItemMap& items) {
    forEachCodexTable(file, "plugins.", [&](const std::string& name) {
        items.registerItem(name, file.source, pluginAliases(name));
    });
}

// Each key of the "plugins" object is one plugin, for example "review-skill@tools"; the values are
// ignored.
void scanClaudeInstalledPlugins(const Candidate& file, ItemMap& items) {
    const std::optional<Json> plugins = objectMember(file.location, "plugins");
    if (!plugins) return;
    for (const auto& [key, value] : plugins->items())
        items.registerItem(key, file.source, pluginAliases(key));
}

// Candidates are scanned in list order, so an earlier candidate wins a duplicate name.
void scanAll(const Candidates& list, void (*scan)(const Candidate&, ItemMap&), ItemMap& items) {
    for (const Candidate& candidate : list) scan(candidate, items);
}

// Strips any of `characters` from both ends: "\"'x'\"" with quote characters gives "x". When every
// character is one of them, the result is empty. Once `first` is found, find_last_not_of cannot
// fail.
std::string_view trimmedOf(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// The pieces of `text` between `separator`s, empty ones left out.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        // Empty pieces are skipped: "a::b:" gives "a" and "b", and an empty text gives none.
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

std::string canonicalUsageIdentifier(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    return text::nfc(text::lowercased(trimmedOf(trimmed, "\"'`")));
}

// With no non-empty piece, as for "::" or an empty text, the whole text is canonicalised instead.
std::string canonicalHookIdentifier(std::string_view text) {
    const std::vector<std::string_view> pieces = nonEmptyPieces(text, ':');
    return canonicalUsageIdentifier(pieces.empty() ? text : pieces.front());
}

std::set<std::string> pluginAliases(std::string_view name) {
    static constexpr std::string_view kSkillSuffix = "-skill";
    // The whole name goes in even when empty; only the pieces are checked for emptiness.
    std::set<std::string> aliases = {canonicalUsageIdentifier(name)};
    for (std::string_view piece : nonEmptyPieces(name, '@')) {
        std::string alias = canonicalUsageIdentifier(piece);
        if (alias.empty()) continue;
        // The suffix is checked after canonicalising, so "Review-SKILL" also gives "review".
        if (alias.ends_with(kSkillSuffix))
            aliases.insert(alias.substr(0, alias.size() - kSkillSuffix.size()));
        aliases.insert(std::move(alias));
    }
    return aliases;
}

// Trailing slashes are removed from the home folder first; an empty home leaves every path
// unchanged.
std::string abbreviatePath(std::string_view path, const fs::path& homeDirectory) {
    const std::string home = paths::removingTrailingSlashes(homeDirectory.string());
    if (home.empty()) return std::string(path);
    if (path == home) return "~";
    // The root folder contains every absolute path; any other home only what follows it and a "/".
    const std::size_t prefix = home == "/" ? 0 : home.size();
    if (path.starts_with(home) && path.size() > prefix && path[prefix] == '/') {
        std::string shown = "~";
        shown += path.substr(prefix);
        return shown;
    }
    return std::string(path);
}

std::optional<std::string> extractTOMLSectionName(std::string_view line, std::string_view prefix) {
    const std::string trimmed = text::trimmed(line);
    std::string opening = "[";
    opening += prefix;
    // "[[mcp_servers.x]]" fails the starts_with check and "[mcp_servers.x] # c" fails the
    // ends_with check. "[mcp_servers.]" passes here but later yields an empty name.
    if (trimmed.size() <= opening.size() || !trimmed.starts_with(opening) || !trimmed.ends_with(']')) {
        return std::nullopt;
    }
    std::string_view inner =
        std::string_view(trimmed).substr(opening.size(), trimmed.size() - opening.size() - 1);
    // "[mcp_servers.github.env]" is a sub-table of the server "github" (its environment), not a
    // server of its own; a quoted name keeps its dots.
    if (!inner.starts_with('"')) {
        inner = inner.substr(0, inner.find('.'));
    } else if (const std::size_t close = inner.find('"', 1); close != std::string_view::npos) {
        inner = inner.substr(0, close + 1);
    }
    std::string name = text::trimmed(trimmedOf(inner, "\""));
    if (name.empty()) return std::nullopt;
    return name;
}

// The server is the text between "mcp__" and the next "__": "mcp__my_srv__tool" gives "my_srv". An
// empty server ("mcp____x") or a missing second "__" gives nothing.
std::optional<std::string> extractMCPName(std::string_view permission) {
    static constexpr std::string_view kPrefix = "mcp__";
    if (!permission.starts_with(kPrefix)) return std::nullopt;
    const std::string_view rest = permission.substr(kPrefix.size());
    const std::size_t end = rest.find("__");
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    return std::string(rest.substr(0, end));
}

// Commands count as skills here: global skill folders, then global command folders, then each
// project's skill folders and command folders. Every global find wins over any project's.
std::vector<DiscoveredUsageItem> discoverAvailableSkills(const fs::path& homeDirectory,
                                                         const std::set<std::string>& projectPaths) {
    ItemMap items;
    scanAll(globalSkillDirectories(homeDirectory), scanSkillDirectory, items);
    scanAll(globalCommandDirectories(homeDirectory), scanMarkdownCommandDirectory, items);
    for (const std::string& project : projectPaths) {
        Candidates skills, commands;
        appendProject(skills, project, homeDirectory, kProjectSkillFolders);
        appendProject(commands, project, homeDirectory, kProjectCommandFolders);
        scanAll(skills, scanSkillDirectory, items);
        scanAll(commands, scanMarkdownCommandDirectory, items);
    }
    return items.take();
}

// Global folders come first, then each project's, all in one list.
std::vector<DiscoveredUsageItem> discoverAvailableCommands(const fs::path& homeDirectory,
                                                           const std::set<std::string>& projectPaths) {
    ItemMap items;
    Candidates folders = globalCommandDirectories(homeDirectory);
    for (const std::string& project : projectPaths) {
        appendProject(folders, project, homeDirectory, kProjectCommandFolders);
    }
    scanAll(folders, scanMarkdownCommandDirectory, items);
    return items.take();
}

// Hooks come only from the Claude settings files, global and per project.
std::vector<DiscoveredUsageItem> discoverAvailableHooks(const fs::path& homeDirectory,
                                                        const std::set<std::string>& projectPaths) {
    ItemMap items;
    scanAll(hookSettingsCandidates(homeDirectory, projectPaths), scanHookSettingsFile, items);
    return items.take();
}

// Every Claude settings file is scanned before any Codex config, so a server named in both keeps
// the Claude source.
std::vector<DiscoveredUsageItem> discoverAvailableMCPs(const fs::path& homeDirectory,
                                                       const std::set<std::string>& projectPaths) {
    ItemMap items;
    scanAll(hookSettingsCandidates(homeDirectory, projectPaths), scanMCPSettingsFile, items);
    scanAll(codexConfigCandidates(homeDirectory, projectPaths), scanCodexConfigForMCPs, items);
    return items.take();
}

std::vector<DiscoveredUsageItem> discoverAvailablePlugins(const fs::path& homeDirectory,
                                                          const std::set<std::string>& projectPaths) {
    ItemMap items;
    // The Claude plugin list under home is read first; Codex configs follow, global and per
    // project.
    scanClaudeInstalledPlugins(
        {paths::join(homeDirectory.string(), kClaudePluginList), "~/" + std::string(kClaudePluginList)},
        items);
    scanAll(codexConfigCandidates(homeDirectory, projectPaths), scanCodexConfigForPlugins, items);
    return items.take();
}

}  // namespace tolva::CapabilityScanner
