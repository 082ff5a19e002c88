#pragma once
// The assistants that keep skill folders ("skill hosts") under the user's home folder, in the
// order every loop over the hosts follows. Raw text = case name, which is also a host's `id`; JSON
// form = one string with the raw text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/EnumText.h"
#include "AppCore/Kinds.h"
#include "Platform/Json.h"

namespace tolva {

enum class SkillHostKind { claudeCode, claudeApp, chatgpt, codex, cursor, openCode, goose, geminiCLI };

template <>
struct EnumText<SkillHostKind> {
    static constexpr std::array<std::string_view, 8> raw = {
        "claudeCode", "claudeApp", "chatgpt", "codex", "cursor", "openCode", "goose", "geminiCLI"};
};

std::string_view displayName(SkillHostKind kind);

// The host's global skills folders in the environment, in order; never empty. The first is where
// skills are installed. The configuration folders of OpenCode and Goose are the XDG configuration
// folder's; the Claude app keeps one in each of its data folders, the one of the folder that exists
// first (the Linux one when none does), so nothing is made in a Mac-shaped folder on Linux. Looks
// at the disk for that existence test only.
std::vector<std::filesystem::path> globalSkillsDirectories(SkillHostKind kind,
                                                           const AppRuntimeEnvironment& environment);

// The folder under `home` where the host keeps its installed plugins (".claude/plugins" for Claude
// Code, whose plugins may carry skills); absent for the other hosts.
std::optional<std::filesystem::path> pluginsDirectory(SkillHostKind kind, const std::filesystem::path& home);

// The connector that can run the host's skills: Claude Code, Codex, OpenCode and Gemini CLI have
// one; no host maps to `copilot`.
std::optional<ConnectorKind> runnableConnectorKind(SkillHostKind kind);

// What a user types to use the skill `name` (trimmed) in the host: "$name" on Codex, "Use the
// name skill" elsewhere.
std::string skillInvocationSyntax(SkillHostKind kind, std::string_view name);

// What a user types to run `name` (trimmed) as a command: "$name" on Codex (no hint there),
// "/name" elsewhere, followed by a space and the trimmed hint when that is not empty.
std::string commandInvocationSyntax(SkillHostKind kind, std::string_view name,
                                    std::optional<std::string_view> argumentHint = std::nullopt);

void to_json(Json& j, SkillHostKind v);
void from_json(const Json& j, SkillHostKind& v);

}  // namespace tolva
