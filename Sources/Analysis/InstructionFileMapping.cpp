#include "Analysis/Internal/InstructionFileMapping.h"

#include "Platform/Files.h"

namespace tolva::InstructionFileMapping {
namespace {

std::vector<std::string_view> relativePaths(SourceKind kind) {
    switch (kind) {
        case SourceKind::codex:
            return {"AGENTS.md", "CLAUDE.md"};
        case SourceKind::claude:
            return {"CLAUDE.md", ".claude/CLAUDE.md"};
        case SourceKind::copilot:
            return {".github/copilot-instructions.md"};
        case SourceKind::cline:
            return {".clinerules"};
        case SourceKind::rooCode:
            return {".roomodes", ".clinerules"};
        case SourceKind::aider:
            return {".aider.conf.yml", "CONVENTIONS.md"};
        case SourceKind::cursor:
            return {".cursor/rules", ".cursorrules"};
        default:
            return {"CLAUDE.md", "AGENTS.md"};
    }
}

}  // namespace

std::vector<std::string> paths(SourceKind sourceKind, std::string_view projectPath) {
    const std::string_view separator = projectPath.ends_with('/') ? "" : "/";
    std::vector<std::string> result;
    for (std::string_view relative : relativePaths(sourceKind)) {
        result.push_back(std::string(projectPath).append(separator).append(relative));
    }
    return result;
}

std::vector<std::string> existingPaths(SourceKind sourceKind, std::string_view projectPath) {
    std::vector<std::string> result;
    for (std::string& path : paths(sourceKind, projectPath)) {
        if (files::status(path).exists) result.push_back(std::move(path));
    }
    return result;
}

}  // namespace tolva::InstructionFileMapping
