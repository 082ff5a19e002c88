/*
 * Tests the free functions over SkillHostKind: raw and display names, the global skills folders
 * each host uses under the home folder of an AppRuntimeEnvironment, which hosts map to a
 * ConnectorKind, where plugins live, how skills and commands are invoked, and JSON coding. The
 * list order from allCases is checked along with the values, so adding or reordering a case
 * changes several expectations.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppCore/SkillHostKind.h"
#include "Platform/Error.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

TEST(SkillHostKindTests, HostsInOrderWithTheirNamesAndSkillsFolders) {
    // Collects each host's raw name, display name and folder list so the whole table can be
    // compared in one EXPECT_EQ.
    struct Host {
        std::string raw, display;
        std::vector<std::string> folders;
        bool operator==(const Host&) const = default;
    };
    std::vector<Host> hosts;
    for (SkillHostKind kind : allCases<SkillHostKind>()) {
        Host host{std::string(rawValue(kind)), std::string(displayName(kind)), {}};
        // The home given here does not exist, so no folder is found. Under that home, the Claude
        // app lists its configuration-folder path before the Library one.
        for (const auto& folder : globalSkillsDirectories(kind, AppRuntimeEnvironment("/nonexistent/al/")))
            host.folders.push_back(folder.string());
        hosts.push_back(host);
        // Each raw value must parse back to the same case.
        EXPECT_EQ(enumFromRaw<SkillHostKind>(rawValue(kind)), kind);
    }
    const std::vector<Host> expected = {
        {"claudeCode", "Claude Code", {"/nonexistent/al/.claude/skills"}},
        {"claudeApp",
         "Claude",
         {"/nonexistent/al/.config/Claude/skills",
          "/nonexistent/al/Library/Application Support/Claude/skills"}},
        {"chatgpt", "ChatGPT", {"/nonexistent/al/.chatgpt/skills"}},
        {"codex", "Codex", {"/nonexistent/al/.codex/skills"}},
        {"cursor", "Cursor", {"/nonexistent/al/.cursor/skills"}},
        {"openCode",
         "OpenCode",
         {"/nonexistent/al/.config/opencode/skills", "/nonexistent/al/.config/opencode/skill"}},
        {"goose", "Goose", {"/nonexistent/al/.config/goose/skills"}},
        {"geminiCLI", "Gemini CLI", {"/nonexistent/al/.gemini/skills"}},
    };
    EXPECT_EQ(hosts, expected);
    // Raw text is matched case-sensitively, so a capitalised spelling gives no case.
    EXPECT_EQ(enumFromRaw<SkillHostKind>("ClaudeCode"), std::nullopt);
}

// Skills are installed into the first folder: the Claude app's existing data folder (the Mac-shaped
// one when both exist), and the configuration folder's for OpenCode and Goose.
TEST(SkillHostKindTests, InstallFoldersFollowTheFoldersTheHomeHas) {
    testing::TemporaryDirectory home;
    // The configuration folder is passed as home/cfg, so the Claude app, OpenCode and Goose paths
    // are built under cfg rather than under .config.
    const AppRuntimeEnvironment environment(home.path(), std::nullopt, {home.path() / "cfg", std::nullopt});
    const auto first = [&](SkillHostKind kind) { return globalSkillsDirectories(kind, environment).front(); };
    EXPECT_EQ(first(SkillHostKind::claudeApp), home.path() / "cfg/Claude/skills");
    EXPECT_EQ(first(SkillHostKind::openCode), home.path() / "cfg/opencode/skills");
    EXPECT_EQ(first(SkillHostKind::goose), home.path() / "cfg/goose/skills");

    // Once the Library data folder exists, it moves ahead of the configuration-folder path for the
    // Claude app.
    std::filesystem::create_directories(home.path() / "Library/Application Support/Claude");
    EXPECT_EQ(first(SkillHostKind::claudeApp), home.path() / "Library/Application Support/Claude/skills");
    // When both data folders exist, the Library one still comes first, and both stay in the list.
    std::filesystem::create_directories(home.path() / "cfg/Claude");
    EXPECT_EQ(globalSkillsDirectories(SkillHostKind::claudeApp, environment),
              (std::vector<std::filesystem::path>{home.path() / "Library/Application Support/Claude/skills",
                                                  home.path() / "cfg/Claude/skills"}));
}

// The results follow allCases order: claudeCode, codex, openCode and geminiCLI map to claude,
// codex, opencode and gemini. The other four hosts map to no connector.
TEST(SkillHostKindTests, OnlyFourHostsRunTheirSkillsThroughAConnector) {
    std::vector<std::optional<ConnectorKind>> connectors;
    for (SkillHostKind kind : allCases<SkillHostKind>()) connectors.push_back(runnableConnectorKind(kind));
    const std::vector<std::optional<ConnectorKind>> expected = {
        ConnectorKind::claude,   std::nullopt, std::nullopt,         ConnectorKind::codex, std::nullopt,
        ConnectorKind::opencode, std::nullopt, ConnectorKind::gemini};
    EXPECT_EQ(connectors, expected);
}

// Only Claude Code gets a plugins folder, under .claude of the given home; every other kind gives
// none.
TEST(SkillHostKindTests, OnlyClaudeCodeKeepsPluginsUnderTheHomeFolder) {
    EXPECT_EQ(pluginsDirectory(SkillHostKind::claudeCode, "/home/al"),
              std::filesystem::path("/home/al/.claude/plugins"));
    for (SkillHostKind kind : allCases<SkillHostKind>()) {
        if (kind != SkillHostKind::claudeCode) {
            EXPECT_EQ(pluginsDirectory(kind, "/home/al"), std::nullopt);
        }
    }
}

// Names and arguments are trimmed. Codex uses "$name" and drops its arguments, Cursor gets a plain
// sentence, and the slash form appends arguments only when they are not blank. The argument can
// also be left out.
TEST(SkillHostKindTests, CodexUsesADollarSignAndTheOthersPlainWordsOrASlashCommand) {
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::codex, "  review \n"), "$review");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::cursor, " review "), "Use the review skill");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::codex, " review ", "[file]"), "$review");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::claudeCode, "review", " [file] "), "/review [file]");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::goose, " plan ", "  "), "/plan");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::geminiCLI, "plan"), "/plan");
}

// Kinds encode as their exact raw text. A lower-cased spelling or a number fails to decode with
// DecodingError.
TEST(SkillHostKindTests, EncodesAndDecodesAsItsRawText) {
    EXPECT_EQ(Json(SkillHostKind::geminiCLI), Json("geminiCLI"));
    EXPECT_EQ(Json("openCode").get<SkillHostKind>(), SkillHostKind::openCode);
    EXPECT_THROW(Json("opencode").get<SkillHostKind>(), DecodingError);
    EXPECT_THROW(Json(3).get<SkillHostKind>(), DecodingError);
}

}  // namespace
}  // namespace tolva
