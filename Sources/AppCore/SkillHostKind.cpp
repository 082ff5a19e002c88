#include "AppCore/SkillHostKind.h"

#include <array>
#include <vector>

#include "AppCore/EnumJson.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

struct SkillHostTraits {
    std::string_view displayName;
    std::vector<std::string_view> skillsFolders;  // relative to the home folder
    std::optional<ConnectorKind> runnableConnector;
};

const SkillHostTraits& traits(SkillHostKind kind) {
    static const std::array<SkillHostTraits, 8> table = {{
        {"Claude Code", {".claude/skills"}, ConnectorKind::claude},
        {"Claude", {"Library/Application Support/Claude/skills"}, std::nullopt},
        {"ChatGPT", {".chatgpt/skills"}, std::nullopt},
        {"Codex", {".codex/skills"}, ConnectorKind::codex},
        {"Cursor", {".cursor/skills"}, std::nullopt},
        {"OpenCode", {".config/opencode/skills", ".config/opencode/skill"}, ConnectorKind::opencode},
        {"Goose", {".config/goose/skills"}, std::nullopt},
        {"Gemini CLI", {".gemini/skills"}, ConnectorKind::gemini},
    }};
    return table[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view displayName(SkillHostKind kind) { return traits(kind).displayName; }

std::vector<std::filesystem::path> globalSkillsDirectories(SkillHostKind kind,
                                                           const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    for (std::string_view relative : traits(kind).skillsFolders) {
        folders.emplace_back(paths::join(home.string(), relative));
    }
    return folders;
}

std::optional<std::filesystem::path> pluginsDirectory(SkillHostKind kind, const std::filesystem::path& home) {
    if (kind != SkillHostKind::claudeCode) return std::nullopt;
    return std::filesystem::path(paths::join(home.string(), ".claude/plugins"));
}

std::optional<ConnectorKind> runnableConnectorKind(SkillHostKind kind) {
    return traits(kind).runnableConnector;
}

std::string skillInvocationSyntax(SkillHostKind kind, std::string_view name) {
    const std::string trimmedName = text::trimmed(name);
    if (kind == SkillHostKind::codex) return "$" + trimmedName;
    return "Use the " + trimmedName + " skill";
}

std::string commandInvocationSyntax(SkillHostKind kind, std::string_view name,
                                    std::optional<std::string_view> argumentHint) {
    const std::string trimmedName = text::trimmed(name);
    if (kind == SkillHostKind::codex) return "$" + trimmedName;
    std::string command = "/" + trimmedName;
    const std::string hint = argumentHint ? text::trimmed(*argumentHint) : std::string();
    if (!hint.empty()) command += " " + hint;
    return command;
}

void to_json(Json& j, SkillHostKind v) { encodeEnumText(j, v); }
void from_json(const Json& j, SkillHostKind& v) { decodeEnumText(j, v, "SkillHostKind"); }

}  // namespace tolva
