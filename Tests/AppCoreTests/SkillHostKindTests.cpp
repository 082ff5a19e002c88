#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppCore/SkillHostKind.h"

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

}  // namespace
}  // namespace tolva
