#pragma once
// The system's own skill, "tolva": its SKILL.md is written into the application-support folder and
// copied into the hosts the caller names whose copy is missing or differs from it; the hosts worth
// naming are those whose tool is present. Synchronous.
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/SkillHostKind.h"
#include "Platform/Error.h"
#include "Skills/SkillRecord.h"

namespace tolva {

struct BundledSkillDefinition {
    std::string_view directoryName;
    std::string_view skillText;  // the whole SKILL.md
};

class BundledSkillError : public Error {
public:
    enum class Case { invalidSkill };
    // "Bundled skill is invalid: <folder name>."
    static BundledSkillError invalidSkill(std::string_view directoryName);
    Case errorCase() const { return Case::invalidSkill; }

private:
    using Error::Error;
};

namespace BundledSkillService {

// The built-in skill: folder "tolva" and its 32-line SKILL.md (1404 ASCII characters, no final
// line feed).
const BundledSkillDefinition& builtInDefinition();

// Writes the definition's SKILL.md to "BundledSkills/<folder>/SKILL.md" in the application-support
// folder (atomically, and only when the file there differs; its folders made as
// ApplicationSupportFolder allows, never through a link) and returns the record read back from it
// (host codex, scope global). Throws the file system's error (a link among those folders is one,
// naming it), or invalidSkill when the file cannot be read back.
SkillRecord materialize(const BundledSkillDefinition& definition, const AppRuntimeEnvironment& environment);

// The hosts whose tool is installed here, in host order: those for which a folder holding one of its
// skills folders exists ("~/.claude" for Claude Code, "goose" in the XDG configuration folder for
// Goose). A host's skills folder is never made in a home where its tool is absent. Reads only whether
// folders exist.
std::vector<SkillHostKind> presentHosts(const AppRuntimeEnvironment& environment);

// Materialises the built-in skill, then installs it into each of `hosts`, in host order, whose copy
// ("<first skills folder>/tolva/SKILL.md") is missing or differs from the built-in text, and returns
// those hosts. The first failure is thrown at once; hosts done before it keep their copy.
std::vector<SkillHostKind> ensureInstalled(const AppRuntimeEnvironment& environment,
                                           const std::vector<SkillHostKind>& hosts);

}  // namespace BundledSkillService
}  // namespace tolva
