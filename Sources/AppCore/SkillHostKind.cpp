#include "AppCore/SkillHostKind.h"

#include <array>
#include <vector>

#include "Platform/PathText.h"

namespace tolva {
namespace {

struct SkillHostTraits {
    std::string_view displayName;
    std::vector<std::string_view> skillsFolders;  // relative to the home folder
};

const SkillHostTraits& traits(SkillHostKind kind) {
    static const std::array<SkillHostTraits, 8> table = {{
        {"Claude Code", {".claude/skills"}},
        {"Claude", {"Library/Application Support/Claude/skills"}},
        {"ChatGPT", {".chatgpt/skills"}},
        {"Codex", {".codex/skills"}},
        {"Cursor", {".cursor/skills"}},
        {"OpenCode", {".config/opencode/skills", ".config/opencode/skill"}},
        {"Goose", {".config/goose/skills"}},
        {"Gemini CLI", {".gemini/skills"}},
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

}  // namespace tolva
