#pragma once
// What the user's coding tools have available on disk: skill folders, Markdown commands, hooks, MCP
// servers and plugins, read from the tools' folders and configuration files globally (under the
// home folder) and inside each given project folder. The scan only reads, never fails and never
// warns: a folder or file that is missing, unreadable, not UTF-8, malformed or of the wrong shape
// adds nothing. Folders are listed one level deep; configuration files are read whole.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// One thing found on disk.
struct DiscoveredUsageItem {
    std::string displayName;        // as found: folder, file name without extension, key, server or plugin
    std::string canonicalName;      // canonicalUsageIdentifier(displayName): unique within one scan
    std::string source;             // where it was first found, the home folder shown as "~"
    std::set<std::string> aliases;  // identifiers a used name matches it under; holds canonicalName

    bool operator==(const DiscoveredUsageItem&) const = default;
};

namespace CapabilityScanner {

// Trimmed of white space and newlines, then of quotes (", ', `) at both ends, then lower-cased and
// canonically composed, so equal identifiers are equal texts.
std::string canonicalUsageIdentifier(std::string_view text);
// The identifier of the first non-empty ":"-separated piece: "PreToolUse:Bash" gives "pretooluse".
std::string canonicalHookIdentifier(std::string_view text);
// The identifier of the name, of each non-empty "@"-separated piece, and of each piece ending in
// "-skill" without that ending: "review-skill@tools" gives review-skill@tools, review-skill,
// review, tools.
std::set<std::string> pluginAliases(std::string_view name);

// "~" followed by the rest of `path` when it is the home folder or lies inside it; otherwise the
// path unchanged ("/home/al2/p" stays whole for the home folder "/home/al").
std::string abbreviatePath(std::string_view path, const std::filesystem::path& homeDirectory);

// The name of a TOML table header "[<prefix><name>]" (the line trimmed; the name trimmed of
// double quotes, then of white space), or absent for any other line, an empty name, an
// array-of-tables header or a header followed by a comment. A sub-table header
// "[<prefix><name>.<key>]" gives <name>; a quoted name keeps its dots.
std::optional<std::string> extractTOMLSectionName(std::string_view line, std::string_view prefix);
// The server of a permission "mcp__<server>__<tool>", or absent.
std::optional<std::string> extractMCPName(std::string_view permission);

// The scans. Each takes the home folder and the normalised project folders to look in, and returns
// the items found, one per canonical name: the first find wins (global before project, folders in
// the documented reading order, projects in set order). The items come in the order first found.
std::vector<DiscoveredUsageItem> discoverAvailableSkills(const std::filesystem::path& homeDirectory,
                                                         const std::set<std::string>& projectPaths);
std::vector<DiscoveredUsageItem> discoverAvailableCommands(const std::filesystem::path& homeDirectory,
                                                           const std::set<std::string>& projectPaths);
std::vector<DiscoveredUsageItem> discoverAvailableHooks(const std::filesystem::path& homeDirectory,
                                                        const std::set<std::string>& projectPaths);
std::vector<DiscoveredUsageItem> discoverAvailableMCPs(const std::filesystem::path& homeDirectory,
                                                       const std::set<std::string>& projectPaths);
std::vector<DiscoveredUsageItem> discoverAvailablePlugins(const std::filesystem::path& homeDirectory,
                                                          const std::set<std::string>& projectPaths);

}  // namespace CapabilityScanner
}  // namespace tolva
