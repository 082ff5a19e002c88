#pragma once
// The assistants that keep skill folders ("skill hosts") under the user's home folder, in the
// order every loop over the hosts follows. Raw text = case name.
#include <filesystem>
#include <string_view>
#include <vector>

#include "AppCore/EnumText.h"

namespace tolva {

enum class SkillHostKind { claudeCode, claudeApp, chatgpt, codex, cursor, openCode, goose, geminiCLI };

template <>
struct EnumText<SkillHostKind> {
    static constexpr std::array<std::string_view, 8> raw = {
        "claudeCode", "claudeApp", "chatgpt", "codex", "cursor", "openCode", "goose", "geminiCLI"};
};

std::string_view displayName(SkillHostKind kind);

// The host's global skills folders under `home`, in order; never empty. The first is where skills
// are installed. Pure: nothing on disk is looked at.
std::vector<std::filesystem::path> globalSkillsDirectories(SkillHostKind kind,
                                                           const std::filesystem::path& home);

}  // namespace tolva
