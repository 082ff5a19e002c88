/*
 * Tests CapabilityScanner in two layers. The first is table-driven cases for its string helpers:
 * usage and hook identifiers, plugin aliases, MCP names from permissions, TOML section headers and
 * home-relative paths. The second is fixture tests that lay out files in a temporary home and a
 * second temporary folder, then run each discovery function. Discovery results are compared
 * through byName, which keys items by display name and also checks the canonical-name and alias
 * rules for each item, so every discovery test enforces those rules too. Project folders are
 * passed as a set of path strings, and ones that do not exist are tolerated.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LibraryQueries/CapabilityScanner.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace CS = CapabilityScanner;
namespace fs = std::filesystem;
using Aliases = std::set<std::string>;

// This is what a discovery test pins for each item besides its name: the abbreviated source path
// and the full alias set. The defaulted equality lets whole maps compare in one expectation.
struct Found {
    std::string source;
    Aliases aliases;
    bool operator==(const Found&) const = default;
};

// The items by display name; fails when a canonical name or a display name repeats.
std::map<std::string, Found> byName(const std::vector<DiscoveredUsageItem>& items) {
    std::map<std::string, Found> found;
    std::set<std::string> canonical;
    for (const DiscoveredUsageItem& item : items) {
        // Every kind, hooks included, takes its canonical name from the usage rules. So
        // PostToolUse:Bash canonicalizes to posttooluse:bash, and its hook form appears only as an
        // extra alias.
        EXPECT_EQ(item.canonicalName, CS::canonicalUsageIdentifier(item.displayName));
        EXPECT_TRUE(item.aliases.count(item.canonicalName)) << item.displayName;
        // Canonical names must be unique across the list, so the scanner has to fold duplicates
        // such as a Deploy skill found under two hosts.
        EXPECT_TRUE(canonical.insert(item.canonicalName).second) << item.displayName;
        EXPECT_TRUE(found.emplace(item.displayName, Found{item.source, item.aliases}).second);
    }
    return found;
}

TEST(CapabilityScannerTests, IdentifierRules) {
    struct Case {
        std::string text, usage, hook;
    };
    // The usage form trims outer white space and quote marks, including a backtick around a single
    // quote, then lowercases, Unicode letters included. The hook form then keeps only the first
    // non-empty colon-separated segment, so ::Stop:now gives stop, while ::: has no such segment
    // and stays as it is.
    const std::vector<Case> cases = {
        {"Deploy", "deploy", "deploy"},
        {"  \"Deploy\"\n", "deploy", "deploy"},
        {"`'Mixed Case'`", "mixed case", "mixed case"},
        {"\" spaced \"", " spaced ", " spaced "},  // white space inside the quotes stays
        {"PreToolUse:Bash", "pretooluse:bash", "pretooluse"},
        {"::Stop:now", "::stop:now", "stop"},
        {":::", ":::", ":::"},
        {"", "", ""},
        {"ÉCRIRE", "écrire", "écrire"},
        {"E\xCC\x81"
         "crire",
         "\xC3\xA9"
         "crire",
         "\xC3\xA9"
         "crire"},  // decomposed input, composed identifier
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CS::canonicalUsageIdentifier(c.text), c.usage) << c.text;
        EXPECT_EQ(CS::canonicalHookIdentifier(c.text), c.hook) << c.text;
    }
}

TEST(CapabilityScannerTests, PluginAliases) {
    // Aliases are the lowercased whole name, plus the non-empty pieces around the @, plus any name
    // ending in -skill without that ending. A lone @ has no pieces and keeps only itself.
    EXPECT_EQ(CS::pluginAliases("superpowers@tools"), (Aliases{"superpowers@tools", "superpowers", "tools"}));
    EXPECT_EQ(CS::pluginAliases("review-skill"), (Aliases{"review-skill", "review"}));
    EXPECT_EQ(CS::pluginAliases("Review-Skill@@Market"),
              (Aliases{"review-skill@@market", "review-skill", "review", "market"}));
    EXPECT_EQ(CS::pluginAliases("@"), (Aliases{"@"}));
}

TEST(CapabilityScannerTests, PermissionAndTableNames) {
    // The prefix is matched case-sensitively. The name must be non-empty and followed by a second
    // double underscore, while what comes after may be empty, as in mcp__github__.
    EXPECT_EQ(CS::extractMCPName("mcp__github__create_issue"), "github");
    EXPECT_EQ(CS::extractMCPName("mcp__github__"), "github");
    EXPECT_EQ(CS::extractMCPName("mcp__github"), std::nullopt);
    EXPECT_EQ(CS::extractMCPName("mcp____x"), std::nullopt);
    EXPECT_EQ(CS::extractMCPName("Bash(ls:*)"), std::nullopt);
    EXPECT_EQ(CS::extractMCPName("MCP__github__x"), std::nullopt);

    const std::string prefix = "mcp_servers.";
    // A header counts only as a single-bracket table line, trimmed of surrounding spaces and a
    // trailing carriage return, with nothing after the closing bracket. The name is the first key
    // after the prefix: a quoted key may hold dots and loses its padding, and an empty or absent
    // key gives no name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> headers = {
        {"  [mcp_servers.linear]  ", "linear"},
        {"[mcp_servers.linear]\r", "linear"},
        {"[mcp_servers.github.env]", "github"},
        {"[mcp_servers.\"my.server\"]", "my.server"},
        {"[mcp_servers.\"my.server\".env]", "my.server"},
        {"[mcp_servers.\" padded \"]", "padded"},
        {"[mcp_servers]", std::nullopt},
        {"[mcp_servers.]", std::nullopt},
        {"[mcp_servers.\"\"]", std::nullopt},
        {"[[mcp_servers.linear]]", std::nullopt},
        {"[mcp_servers.linear] # comment", std::nullopt},
        {"mcp_servers.linear", std::nullopt},
        {"[plugins.linear]", std::nullopt},
        {"[", std::nullopt},
    };
    for (const auto& [line, name] : headers)
        EXPECT_EQ(CS::extractTOMLSectionName(line, prefix), name) << line;
}

TEST(CapabilityScannerTests, AbbreviatesOnlyPathsInsideTheHomeFolder) {
    struct Case {
        std::string home, path, shown;
    };
    // The home must match up to a separator boundary, so /home/al2 stays whole. A trailing slash
    // on the home is ignored, a root home abbreviates every absolute path, and an empty home or a
    // relative path leaves the path unchanged.
    const std::vector<Case> cases = {
        {"/home/al", "/home/al/p", "~/p"},
        {"/home/al", "/home/al", "~"},
        {"/home/al/", "/home/al/p", "~/p"},
        {"/home/al", "/home/al2/p", "/home/al2/p"},
        {"/home/al", "/home/al2", "/home/al2"},
        {"/home/al", "/srv/p", "/srv/p"},
        {"/home/al", "relative/p", "relative/p"},
        {"/", "/srv/p", "~/srv/p"},
        {"", "/srv/p", "/srv/p"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CS::abbreviatePath(c.path, c.home), c.shown) << c.home << " " << c.path;
}

class CapabilityScanTest : public ::testing::Test {
protected:
    void write(const std::string& relative, const std::string& content = "") {
        home.write(relative, content);
    }
    void makeFolder(const std::string& relative) { fs::create_directories(home.path() / relative); }
    std::string homePath(const std::string& relative) const { return (home.path() / relative).string(); }

    // home is passed as the home folder, and elsewhere is a project folder outside it, so sources
    // found there show as absolute paths.
    testing::TemporaryDirectory home;
    testing::TemporaryDirectory elsewhere;
};

TEST_F(CapabilityScanTest, NothingOnDiskFindsNothing) {
    // Project paths that do not exist, inside or outside the home, are skipped without error.
    const std::set<std::string> projects = {homePath("missing"), "/nonexistent/project"};
    EXPECT_TRUE(CS::discoverAvailableSkills(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailableCommands(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailableHooks(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailableMCPs(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailablePlugins(home.path(), projects).empty());
}

TEST_F(CapabilityScanTest, SkillsFromHostFoldersAndCommandFiles) {
    write(".claude/skills/Deploy/SKILL.md");
    write(".codex/skills/Deploy/SKILL.md");  // a later host: the Claude Code find wins
    write(".codex/skills/review/SKILL.md");
    makeFolder(".cursor/skills/folder-skill/SKILL.md");  // a folder named SKILL.md also counts
    write(".claude/skills/SKILL.md");                    // directly in the skills folder: named after it
    write(".claude/skills/.hidden/SKILL.md");            // hidden entries are skipped
    write(".claude/skills/notes.txt");                   // a plain file is no skill
    makeFolder(".claude/skills/empty");                  // nor a folder without a skill file
    write(".config/opencode/skill/legacy/SKILL.md");     // OpenCode's second folder
    write("Library/Application Support/Claude/skills/app/SKILL.md");
    write(".claude/commands/deploy.md");  // loses to the skill folder of the same name
    write(".claude/commands/README.MD");
    write(".claude/commands/script.sh");

    // Display names keep their case while aliases are lowercased. The SKILL.md placed directly in
    // the skills folder is reported as a skill named skills, with a source path built from that
    // name. Command files give their stem, and the .MD extension is matched regardless of case.
    const std::map<std::string, Found> expected = {
        {"Deploy", {"~/.claude/skills/Deploy/SKILL.md", {"deploy"}}},
        {"review", {"~/.codex/skills/review/SKILL.md", {"review"}}},
        {"folder-skill", {"~/.cursor/skills/folder-skill/SKILL.md", {"folder-skill"}}},
        {"skills", {"~/.claude/skills/skills/SKILL.md", {"skills"}}},
        {"legacy", {"~/.config/opencode/skill/legacy/SKILL.md", {"legacy"}}},
        {"app", {"~/Library/Application Support/Claude/skills/app/SKILL.md", {"app"}}},
        {"README", {"~/.claude/commands/README.MD", {"readme"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailableSkills(home.path(), {})), expected);
}

TEST_F(CapabilityScanTest, ProjectFoldersComeAfterGlobalOnesAndShowTheirPlace) {
    write(".claude/commands/ship.md");
    write("work/app/.claude/skills/Ship/SKILL.md");  // same name as a global command: global wins
    write("work/app/.gemini/skills/local/SKILL.md");
    write("work/app/.codex/commands/fix.md");
    elsewhere.write(".opencode/skills/outside/SKILL.md", "");
    elsewhere.write(".cursor/commands/lint.md", "");
    // The project inside the home is shown with ~, while the one outside keeps its absolute path.
    const std::set<std::string> projects = {homePath("work/app"), elsewhere.string()};

    // Skills include command files, so ship comes from the global command and beats the project's
    // Ship skill. The commands list below holds only command files.
    const std::map<std::string, Found> skills = {
        {"ship", {"~/.claude/commands/ship.md", {"ship"}}},
        {"local", {"~/work/app/.gemini/skills/local/SKILL.md", {"local"}}},
        {"fix", {"~/work/app/.codex/commands/fix.md", {"fix"}}},
        {"outside", {elsewhere.string() + "/.opencode/skills/outside/SKILL.md", {"outside"}}},
        {"lint", {elsewhere.string() + "/.cursor/commands/lint.md", {"lint"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailableSkills(home.path(), projects)), skills);

    const std::map<std::string, Found> commands = {
        {"ship", {"~/.claude/commands/ship.md", {"ship"}}},
        {"fix", {"~/work/app/.codex/commands/fix.md", {"fix"}}},
        {"lint", {elsewhere.string() + "/.cursor/commands/lint.md", {"lint"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailableCommands(home.path(), projects)), commands);
}

TEST_F(CapabilityScanTest, HooksFromClaudeSettingsFirstFileWins) {
    // Hook names are the keys of the hooks object, and their values may be of any type.
    write(".claude/settings.json", R"({"hooks": {"PreToolUse": [], "PostToolUse:Bash": {}}})");
    write(".claude/settings.local.json", R"({"hooks": {"PreToolUse": [], "Stop": 1}})");
    write("p/.claude/settings.json", R"({"hooks": {"SessionStart": []}})");
    write("p/.claude/settings.local.json", R"({"hooks": ["NotAnObject"]})");

    // Files are read global first, then project, with settings.json before settings.local.json, so
    // PreToolUse keeps the first file's path. A hooks value that is an array contributes nothing.
    const std::map<std::string, Found> expected = {
        {"PreToolUse", {"~/.claude/settings.json", {"pretooluse"}}},
        {"PostToolUse:Bash", {"~/.claude/settings.json", {"posttooluse:bash", "posttooluse"}}},
        {"Stop", {"~/.claude/settings.local.json", {"stop"}}},
        {"SessionStart", {"~/p/.claude/settings.json", {"sessionstart"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailableHooks(home.path(), {homePath("p")})), expected);
}

TEST_F(CapabilityScanTest, MCPServersFromPermissionsAndCodexTables) {
    // Only strings in permissions.allow are tried as MCP names, so 7 and Bash(ls:*) are ignored
    // and the two github entries fold into one.
    write(
        ".claude/settings.json",
        R"J({"permissions": {"allow": ["mcp__github__create_issue", "mcp__github__list_issues", "Bash(ls:*)", 7,
              "mcp__Linear__x"]}})J");
    // The TOML mixes CRLF and LF endings and ends without a newline. sentry, on the last line, is
    // still read, while the bare table, the array table, the commented header and the plugins
    // table yield nothing.
    write(".codex/config.toml",
          "model = \"o3\"\r\n  [mcp_servers.linear]  \r\ncommand = \"npx\"\n[mcp_servers]\n"
          "[mcp_servers.\"docs.server\"]\n[[mcp_servers.array]]\n[mcp_servers.fs] # files\n"
          "[plugins.not-a-server]\n[mcp_servers.sentry]");
    write("p/.codex/config.toml", "[mcp_servers.project-db]\n");

    const std::map<std::string, Found> expected = {
        {"github", {"~/.claude/settings.json", {"github"}}},
        {"Linear", {"~/.claude/settings.json", {"linear"}}},  // the Codex table of the same name loses
        {"docs.server", {"~/.codex/config.toml", {"docs.server"}}},
        {"sentry", {"~/.codex/config.toml", {"sentry"}}},
        {"project-db", {"~/p/.codex/config.toml", {"project-db"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailableMCPs(home.path(), {homePath("p")})), expected);
}

TEST_F(CapabilityScanTest, PluginsFromClaudePluginListAndCodexTables) {
    // Plugin names are the keys of the plugins object, whatever their values, and Codex plugins
    // tables add more.
    write(
        ".claude/plugins/installed_plugins.json",
        R"({"version": 2, "plugins": {"superpowers@tools": [{"scope": "user"}], "Review-Skill@market": {}}})");
    write(".codex/config.toml",
          "[plugins.review-skill]\n[plugins.\"lint-skill\"]\n[plugins.superpowers@tools]\n");
    write("p/.claude/plugins/installed_plugins.json",
          R"({"plugins": {"project-plugin@x": {}}})");  // never read

    // The Codex review-skill stays a separate item because its canonical name differs from
    // review-skill@market. The Codex superpowers@tools does not appear a second time.
    const std::map<std::string, Found> expected = {
        {"superpowers@tools",
         {"~/.claude/plugins/installed_plugins.json", {"superpowers@tools", "superpowers", "tools"}}},
        {"Review-Skill@market",
         {"~/.claude/plugins/installed_plugins.json",
          {"review-skill@market", "review-skill", "review", "market"}}},
        {"review-skill", {"~/.codex/config.toml", {"review-skill", "review"}}},
        {"lint-skill", {"~/.codex/config.toml", {"lint-skill", "lint"}}},
    };
    EXPECT_EQ(byName(CS::discoverAvailablePlugins(home.path(), {homePath("p")})), expected);
}

TEST_F(CapabilityScanTest, MalformedFilesAreSkipped) {
    // Each bad file is skipped on its own without stopping the scan of the others, and only the q
    // project's MCP table survives below.
    write(".claude/settings.json", "{\"hooks\": {\"PreToolUse\": [");     // truncated
    write(".claude/settings.local.json", R"(["hooks", "permissions"])");  // not an object
    makeFolder("p/.claude/settings.json");                                // a folder, not a file
    write("p/.claude/settings.local.json", R"({"hooks": 3, "permissions": {"allow": "mcp__a__b"}})");
    // The invalid bytes make the whole file unreadable, so even its valid ok and fine tables are
    // not reported.
    write(".codex/config.toml", "[mcp_servers.ok]\n[plugins.fine]\n\xff\xfe");  // not UTF-8
    // The explicit length of 19 keeps the trailing NUL, which constructing from the literal alone
    // would cut off.
    write("q/.codex/config.toml", std::string("[mcp_servers.nul]\n\0", 19));
    write(".claude/plugins/installed_plugins.json", R"({"plugins": ["a@b"]})");
    write(".claude/commands", "a file where a folder belongs");
    const std::set<std::string> projects = {homePath("p"), homePath("q")};

    EXPECT_TRUE(CS::discoverAvailableHooks(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailableCommands(home.path(), projects).empty());
    EXPECT_TRUE(CS::discoverAvailablePlugins(home.path(), projects).empty());
    // A NUL is valid UTF-8: the project file is still read.
    EXPECT_EQ(byName(CS::discoverAvailableMCPs(home.path(), projects)),
              (std::map<std::string, Found>{{"nul", {"~/q/.codex/config.toml", {"nul"}}}}));
}

}  // namespace
}  // namespace tolva
