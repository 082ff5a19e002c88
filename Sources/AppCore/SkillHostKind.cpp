/*
 * Describes where each skill host keeps its skills and how its skills and commands are invoked. A
 * fixed table indexed by SkillHostKind holds each host's display name, base folder kind, relative
 * skills folders and optional runnable connector. Base folders come from the runtime environment;
 * the Claude app may have several candidate folders, with the preferred one placed first. The
 * skills directories are every base joined with every relative folder. The file also codes
 * SkillHostKind as its raw text.
 */
#include "AppCore/SkillHostKind.h"

#include <algorithm>
#include <array>
#include <vector>

#include "AppCore/EnumJson.h"
#include "AppCore/ToolDataFolders.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// Which folder a host's skills folders are relative to.
enum class SkillsBase { home, configHome, claudeApp };

struct SkillHostTraits {
    std::string_view displayName;
    SkillsBase base;
    std::vector<std::string_view> skillsFolders;  // relative to the base
    std::optional<ConnectorKind> runnableConnector;
};

const SkillHostTraits& traits(SkillHostKind kind) {
    // Rows are read by the enum's numeric value, so their order must follow the declaration order
    // of SkillHostKind.
    static const std::array<SkillHostTraits, 8> table = {{
        {"Claude Code", SkillsBase::home, {".claude/skills"}, ConnectorKind::claude},
        {"Claude", SkillsBase::claudeApp, {"skills"}, std::nullopt},
        {"ChatGPT", SkillsBase::home, {".chatgpt/skills"}, std::nullopt},
        {"Codex", SkillsBase::home, {".codex/skills"}, ConnectorKind::codex},
        {"Cursor", SkillsBase::home, {".cursor/skills"}, std::nullopt},
        {"OpenCode", SkillsBase::configHome, {"opencode/skills", "opencode/skill"}, ConnectorKind::opencode},
        {"Goose", SkillsBase::configHome, {"goose/skills"}, std::nullopt},
        {"Gemini CLI", SkillsBase::home, {".gemini/skills"}, ConnectorKind::gemini},
    }};
    return table[static_cast<std::size_t>(kind)];
}

// The folders the host's skills folders lie in, the one to install into first.
std::vector<std::filesystem::path> baseFolders(SkillsBase base, const AppRuntimeEnvironment& environment) {
    switch (base) {
        case SkillsBase::home:
            return {environment.homeDirectory};
        case SkillsBase::configHome:
            return {environment.configHomeDirectory};
        case SkillsBase::claudeApp:
            break;
    }
    // The Claude app may have several candidate data folders rather than a single one.
    std::vector<std::filesystem::path> folders = ToolDataFolders::claudeApp(environment);
    // The preferred folder moves to the front; the stable partition keeps the other folders in
    // their given order.
    std::stable_partition(
        folders.begin(), folders.end(),
        [first = ToolDataFolders::preferred(folders)](const auto& f) { return f == first; });
    return folders;
}

}  // namespace

std::string_view displayName(SkillHostKind kind) { return traits(kind).displayName; }

std::vector<std::filesystem::path> globalSkillsDirectories(SkillHostKind kind,
                                                           const AppRuntimeEnvironment& environment) {
    const SkillHostTraits& host = traits(kind);
    std::vector<std::filesystem::path> folders;
    // Base-major order: each base folder yields all its relative folders before the next base.
    // OpenCode therefore gives "opencode/skills" and then "opencode/skill" under the config home.
    for (const std::filesystem::path& base : baseFolders(host.base, environment)) {
        for (std::string_view relative : host.skillsFolders)
            folders.emplace_back(paths::join(base.string(), relative));
    }
    return folders;
}

std::optional<std::filesystem::path> pluginsDirectory(SkillHostKind kind, const std::filesystem::path& home) {
    // Only Claude Code has a plugins folder; every other host gets none.
    if (kind != SkillHostKind::claudeCode) return std::nullopt;
    return std::filesystem::path(paths::join(home.string(), ".claude/plugins"));
}

std::optional<ConnectorKind> runnableConnectorKind(SkillHostKind kind) {
    return traits(kind).runnableConnector;
}

std::string skillInvocationSyntax(SkillHostKind kind, std::string_view name) {
    const std::string trimmedName = text::trimmed(name);
    // Codex skills and commands both take the form "$" plus the trimmed name, for example "$lint".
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
