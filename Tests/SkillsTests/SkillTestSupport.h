#pragma once
// Records and skill folders for the skills tests.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Skills/SkillRecord.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// A record of `host` for the folder `directoryName` in "/home/al/skills", with front matter of
// only `name` (when given).
inline SkillRecord makeRecord(SkillHostKind host, std::string directoryName,
                              std::optional<std::string> frontmatterName = std::nullopt) {
    SkillRecord record;
    record.hostKind = host;
    record.sourcePath = "/home/al/skills/" + directoryName + "/SKILL.md";
    record.directoryName = std::move(directoryName);
    record.frontmatter.name = frontmatterName;
    record.name = frontmatterName.value_or(record.directoryName);
    return record;
}

// A SKILL.md whose front matter names the skill.
inline std::string skillText(std::string_view name, std::string_view body = "Body.") {
    return "---\nname: " + std::string(name) + "\n---\n" + std::string(body) + "\n";
}

// The content of a file, or "<missing>".
inline std::string contentOf(const std::filesystem::path& file) {
    return files::readRegularFile(file).value_or("<missing>");
}

// A symbolic link at `link` (parent folders made) to `target`.
inline void makeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_directory_symlink(target, link);
}

}  // namespace tolva::testing
