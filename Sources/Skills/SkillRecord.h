#pragma once
// One skill folder of one host, as a scan finds it, with the rules that give it its identity
// across hosts and the text a user types to invoke it. Plain values; no file access.
#include <optional>
#include <string>
#include <string_view>

#include "AppCore/EnumText.h"
#include "AppCore/SkillHostKind.h"
#include "Platform/Date.h"
#include "Platform/Json.h"
#include "Skills/SkillFrontmatter.h"

namespace tolva {

// Where a skill was found: a host's skills folder, a project (declared; never produced), or a
// Claude Code plugin's install folder. Raw text = case name.
enum class SkillScope { global, project, pluginInstalled };

template <>
struct EnumText<SkillScope> {
    static constexpr std::array<std::string_view, 3> raw = {"global", "project", "pluginInstalled"};
};

void to_json(Json& j, SkillScope v);
void from_json(const Json& j, SkillScope& v);

struct SkillRecord {
    std::string directoryName;  // the folder holding SKILL.md (a plugin's: its install path's last component)
    std::string name;           // front-matter name, else derived from the folder name
    std::string skillDescription;
    std::optional<std::string> version;
    std::string sourcePath;  // absolute path of the SKILL.md file
    SkillScope scope = SkillScope::global;
    SkillHostKind hostKind = SkillHostKind::claudeCode;
    SkillFrontmatter frontmatter;
    std::string bodyMarkdown;
    Date fileModifiedAt = 0;
    std::optional<std::string> npmPackageOwner;  // a plugin key's text before its first "@"

    bool operator==(const SkillRecord&) const = default;

    // "<host raw value>:<directoryName>"; two folders of one host with the same name share it.
    std::string id() const;

    // The skill's identity across hosts: the front matter's normalised name when the folder is
    // named like a version, else the normalised folder name, else the folder name as stored.
    std::string canonicalIdentifier() const;
    // The folder name an installation uses: the canonical identifier.
    std::string preferredInstallDirectoryName() const { return canonicalIdentifier(); }

    // The body's slash command; else, for a version-named folder, the normalised name of the folder
    // above it unless that is the host's raw value; else absent.
    std::optional<std::string> userInvocationCommandName() const;
    // The front matter's argument hint, trimmed, when not empty.
    std::optional<std::string> invocationArgumentHint() const;
    // The front matter's say, else whether there is an argument hint or a command name.
    bool isUserInvocableCommand() const;
};

// What a user types in `host` to invoke the record's skill: a command (with its argument hint) when
// the skill is user-invocable, else its bare identifier ("$identifier" on Codex).
std::string skillInvocationSyntax(SkillHostKind host, const SkillRecord& record);

}  // namespace tolva
