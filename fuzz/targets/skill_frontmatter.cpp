// A SKILL.md file's front matter and body.
#include "FuzzSupport.h"
#include "Skills/SkillFrontmatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const ParsedSkillText parsed = parseFrontmatter(fuzzing::textOf(data, size));
    std::size_t seen = parsed.body.size() + parsed.frontmatter.name.value_or("").size();
    for (const auto& tool : parsed.frontmatter.allowedTools.value_or(std::vector<std::string>{}))
        seen += tool.size();
    return seen == static_cast<std::size_t>(-1);
}
