#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppCore/SkillHostKind.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

TEST(SkillHostKindTests, HostsInOrderWithTheirNamesAndSkillsFolders) {
    struct Host {
        std::string raw, display;
        std::vector<std::string> folders;
        bool operator==(const Host&) const = default;
    };
    std::vector<Host> hosts;
    for (SkillHostKind kind : allCases<SkillHostKind>()) {
        Host host{std::string(rawValue(kind)), std::string(displayName(kind)), {}};
        for (const auto& folder : globalSkillsDirectories(kind, "/home/al/"))
            host.folders.push_back(folder.string());
        hosts.push_back(host);
        EXPECT_EQ(enumFromRaw<SkillHostKind>(rawValue(kind)), kind);
    }
    const std::vector<Host> expected = {
        {"claudeCode", "Claude Code", {"/home/al/.claude/skills"}},
        {"claudeApp", "Claude", {"/home/al/Library/Application Support/Claude/skills"}},
        {"chatgpt", "ChatGPT", {"/home/al/.chatgpt/skills"}},
        {"codex", "Codex", {"/home/al/.codex/skills"}},
        {"cursor", "Cursor", {"/home/al/.cursor/skills"}},
        {"openCode", "OpenCode", {"/home/al/.config/opencode/skills", "/home/al/.config/opencode/skill"}},
        {"goose", "Goose", {"/home/al/.config/goose/skills"}},
        {"geminiCLI", "Gemini CLI", {"/home/al/.gemini/skills"}},
    };
    EXPECT_EQ(hosts, expected);
    EXPECT_EQ(enumFromRaw<SkillHostKind>("ClaudeCode"), std::nullopt);
}

TEST(SkillHostKindTests, OnlyFourHostsRunTheirSkillsThroughAConnector) {
    std::vector<std::optional<ConnectorKind>> connectors;
    for (SkillHostKind kind : allCases<SkillHostKind>()) connectors.push_back(runnableConnectorKind(kind));
    const std::vector<std::optional<ConnectorKind>> expected = {
        ConnectorKind::claude,   std::nullopt, std::nullopt,         ConnectorKind::codex, std::nullopt,
        ConnectorKind::opencode, std::nullopt, ConnectorKind::gemini};
    EXPECT_EQ(connectors, expected);
}

TEST(SkillHostKindTests, OnlyClaudeCodeKeepsPluginsUnderTheHomeFolder) {
    EXPECT_EQ(pluginsDirectory(SkillHostKind::claudeCode, "/home/al"),
              std::filesystem::path("/home/al/.claude/plugins"));
    for (SkillHostKind kind : allCases<SkillHostKind>()) {
        if (kind != SkillHostKind::claudeCode) {
            EXPECT_EQ(pluginsDirectory(kind, "/home/al"), std::nullopt);
        }
    }
}

TEST(SkillHostKindTests, CodexUsesADollarSignAndTheOthersPlainWordsOrASlashCommand) {
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::codex, "  review \n"), "$review");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::cursor, " review "), "Use the review skill");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::codex, " review ", "[file]"), "$review");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::claudeCode, "review", " [file] "), "/review [file]");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::goose, " plan ", "  "), "/plan");
    EXPECT_EQ(commandInvocationSyntax(SkillHostKind::geminiCLI, "plan"), "/plan");
}

TEST(SkillHostKindTests, EncodesAndDecodesAsItsRawText) {
    EXPECT_EQ(Json(SkillHostKind::geminiCLI), Json("geminiCLI"));
    EXPECT_EQ(Json("openCode").get<SkillHostKind>(), SkillHostKind::openCode);
    EXPECT_THROW(Json("opencode").get<SkillHostKind>(), DecodingError);
    EXPECT_THROW(Json(3).get<SkillHostKind>(), DecodingError);
}

}  // namespace
}  // namespace tolva
