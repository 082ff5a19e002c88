/*
 * Implements SkillRecord's identity and invocation rules using the name checks of SkillIdentity,
 * and gives SkillScope its JSON form as raw text.
 */
#include "Skills/SkillRecord.h"

#include "AppCore/EnumJson.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "Skills/Internal/SkillIdentity.h"

namespace tolva {

void to_json(Json& j, SkillScope v) { encodeEnumText(j, v); }
void from_json(const Json& j, SkillScope& v) { decodeEnumText(j, v, "SkillScope"); }

std::string SkillRecord::id() const { return std::string(rawValue(hostKind)) + ":" + directoryName; }

// A version-named folder such as "1.0.2" takes the front matter's name when that name normalizes;
// any other folder uses its own name, whatever the front matter says.
std::string SkillRecord::canonicalIdentifier() const {
    if (isLikelyVersionDirectoryName(directoryName)) {
        if (auto named = normalizedSkillIdentifier(frontmatter.name)) return *named;
    }
    return normalizedSkillIdentifier(directoryName).value_or(directoryName);
}

std::optional<std::string> SkillRecord::userInvocationCommandName() const {
    if (auto command = slashCommandNameFromBody(bodyMarkdown)) return command;
    if (!isLikelyVersionDirectoryName(directoryName)) return std::nullopt;
    // For a sourcePath ".../pdf/1.0.2/SKILL.md", the first step gives the version folder and the
    // second gives its parent, whose last component "pdf" becomes the command.
    const std::string versionFolder = paths::deletingLastComponent(sourcePath);
    auto skillFolder =
        normalizedSkillIdentifier(paths::lastComponent(paths::deletingLastComponent(versionFolder)));
    if (skillFolder && *skillFolder == rawValue(hostKind)) return std::nullopt;
    return skillFolder;
}

std::optional<std::string> SkillRecord::invocationArgumentHint() const {
    if (!frontmatter.argumentHint) return std::nullopt;
    std::string hint = text::trimmed(*frontmatter.argumentHint);
    if (hint.empty()) return std::nullopt;
    return hint;
}

bool SkillRecord::isUserInvocableCommand() const {
    // An explicit front-matter value wins, so false holds even when a hint is present.
    if (frontmatter.userInvocable) return *frontmatter.userInvocable;
    return invocationArgumentHint().has_value() || userInvocationCommandName().has_value();
}

std::string skillInvocationSyntax(SkillHostKind host, const SkillRecord& record) {
    const std::string identifier = record.canonicalIdentifier();
    // canonicalIdentifier is empty only when directoryName is.
    if (identifier.empty()) return skillInvocationSyntax(host, std::string_view(record.directoryName));
    // A skill that is not invocable gives "$pdf" on Codex and "pdf" elsewhere.
    if (!record.isUserInvocableCommand()) return host == SkillHostKind::codex ? "$" + identifier : identifier;
    const std::string command = record.userInvocationCommandName().value_or(identifier);
    const std::optional<std::string> hint = record.invocationArgumentHint();
    return commandInvocationSyntax(host, command,
                                   hint ? std::optional<std::string_view>(*hint) : std::nullopt);
}

}  // namespace tolva
