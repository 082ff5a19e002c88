#pragma once
// Skill folders written into a test's home: a SKILL.md with front matter in a host's skills
// folder, and small ways to read what the skills manager left on disk.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "AppCore/SkillHostKind.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// The SKILL.md text of a skill named `name`; `extra` adds front-matter lines, `body` follows it.
inline std::string skillText(const std::string& name, const std::string& description,
                             const std::string& extra = "", const std::string& body = "Do the task well.") {
    return "---\nname: " + name + "\ndescription: " + description + "\n" + extra + "---\n\n" + body + "\n";
}

// Writes <host's install folder>/<folder>/SKILL.md and returns its path.
inline std::filesystem::path writeSkill(const TemporaryDirectory& home, SkillHostKind host,
                                        const std::string& folder, const std::string& text) {
    const std::filesystem::path root =
        globalSkillsDirectories(host, AppRuntimeEnvironment(home.path())).front();
    const std::filesystem::path file = root / folder / "SKILL.md";
    return home.write(std::filesystem::relative(file, home.path()).string(), text);
}

inline std::filesystem::path skillFile(const TemporaryDirectory& home, SkillHostKind host,
                                       const std::string& folder) {
    return globalSkillsDirectories(host, AppRuntimeEnvironment(home.path())).front() / folder / "SKILL.md";
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tolva::testing
