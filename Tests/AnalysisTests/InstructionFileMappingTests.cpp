#include <gtest/gtest.h>

#include <filesystem>

#include "Analysis/Internal/InstructionFileMapping.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using Paths = std::vector<std::string>;

TEST(InstructionFileMappingTests, JoinsEachKindsFilesToTheProjectWithOneSlash) {
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::claude, "/p"),
              (Paths{"/p/CLAUDE.md", "/p/.claude/CLAUDE.md"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::codex, "/p/"),
              (Paths{"/p/AGENTS.md", "/p/CLAUDE.md"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::copilot, "/p"),
              (Paths{"/p/.github/copilot-instructions.md"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::cline, "/p"), (Paths{"/p/.clinerules"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::rooCode, "/p"),
              (Paths{"/p/.roomodes", "/p/.clinerules"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::aider, "/p"),
              (Paths{"/p/.aider.conf.yml", "/p/CONVENTIONS.md"}));
    EXPECT_EQ(InstructionFileMapping::paths(SourceKind::cursor, "/p"),
              (Paths{"/p/.cursor/rules", "/p/.cursorrules"}));
    for (SourceKind kind :
         {SourceKind::gemini, SourceKind::opencode, SourceKind::conductor, SourceKind::goose,
          SourceKind::chatgpt, SourceKind::claudeChats, SourceKind::claudeDesktop}) {
        EXPECT_EQ(InstructionFileMapping::paths(kind, "/p"), (Paths{"/p/CLAUDE.md", "/p/AGENTS.md"}));
    }
}

TEST(InstructionFileMappingTests, ListsTheFilesAndFoldersThatExist) {
    testing::TemporaryDirectory project;
    project.write(".cursor/rules/style.mdc", "rules");  // a folder counts
    project.write(".clinerules", "rules");
    std::filesystem::create_symlink(project.path() / "missing",
                                    project.path() / ".roomodes");  // leads nowhere
    const std::string root = project.string();

    EXPECT_EQ(InstructionFileMapping::existingPaths(SourceKind::cursor, root),
              (Paths{root + "/.cursor/rules"}));
    EXPECT_EQ(InstructionFileMapping::existingPaths(SourceKind::rooCode, root),
              (Paths{root + "/.clinerules"}));
    EXPECT_EQ(InstructionFileMapping::existingPaths(SourceKind::claude, root), Paths{});
}

}  // namespace
}  // namespace tolva
