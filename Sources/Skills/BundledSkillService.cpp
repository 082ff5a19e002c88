/*
 * Writes the built-in skill's SKILL.md into the application-support folder, reads it back as a
 * skill record, and installs that record into chosen hosts' skills folders. `materialize` must
 * come first, because `ensureInstalled` hands `SkillSyncService::installSkill` the record parsed
 * from the written file. `holdsText` compares a file on disk with the built-in text. That
 * comparison skips rewriting an unchanged source file and skips installing into hosts whose copy
 * already matches. `presentHosts` only asks whether the folder above each host's skills folder
 * exists, and it creates nothing.
 */
#include "Skills/BundledSkillService.h"

#include <algorithm>

#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Skills/Internal/SkillFileOperations.h"
#include "Skills/SkillScanService.h"
#include "Skills/SkillSyncService.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// The front matter between the "---" lines is what `SkillScanService::parseSkillFile` reads back
// in `materialize`. If parsing yields no record, that call throws `invalidSkill`.
constexpr std::string_view kBuiltInSkillText =
    "---\n"
    "name: tolva\n"
    "description: Use when you need grounded analytics from Tolva's local library. Runs the `tolva` CLI to "
    "inspect conversations, models, tools, skills, commands, hooks, MCPs, plugins, connectors, and usage "
    "trends, then reasons from the returned JSON.\n"
    "version: \"1.0.0\"\n"
    "user-invocable: true\n"
    "---\n"
    "\n"
    "# /tolva - Tolva analytics CLI\n"
    "\n"
    "Use this skill when the user wants historical analytics from Tolva's local library, especially "
    "inventories, search results, usage summaries, or deterministic breakdowns.\n"
    "\n"
    "## Workflow\n"
    "\n"
    "1. Do not use `tolva --help`. Start with `tolva`, `tolva instructions --format text`, or `tolva schema` "
    "when you need to re-orient.\n"
    "2. Prefer structured JSON output and compose the answer yourself.\n"
    "3. Use `--sync` when freshness matters.\n"
    "4. Use the narrowest command that answers the question:\n"
    "   - `tolva list ...` for inventories\n"
    "   - `tolva get ...` for one record\n"
    "   - `tolva search ... --text ...` for text retrieval\n"
    "   - `tolva analyze breakdown ...`, `trend`, `cooccurrence`, `speed`, or `usage` for deterministic "
    "analytics\n"
    "5. Tolva does not answer natural-language questions on its own. Ask concrete CLI queries and reason "
    "from the results.\n"
    "\n"
    "## Examples\n"
    "\n"
    "```bash\n"
    "tolva list models --sync\n"
    "tolva search conversations --text \"prompt caching\"\n"
    "tolva analyze breakdown --by tool --metric conversation_count --client codex\n"
    "tolva analyze usage --sync\n"
    "tolva get conversation <id>\n"
    "```";

// Far above the built-in text; a larger file there is not ours and is simply rewritten.
constexpr std::size_t kMaxComparedBytes = 1u << 20;

// A missing or unreadable file, or one the size-limited read returns nothing for, counts as
// different. The caller then rewrites it rather than failing.
bool holdsText(const fs::path& file, std::string_view text) {
    const std::optional<std::string> content = files::readRegularFile(file, kMaxComparedBytes);
    return content && *content == text;
}

}  // namespace

// For example, the folder name "tolva" gives the message "Bundled skill is invalid: tolva."
BundledSkillError BundledSkillError::invalidSkill(std::string_view directoryName) {
    return BundledSkillError("Bundled skill is invalid: " + std::string(directoryName) + ".");
}

namespace BundledSkillService {

// Built once on first call. Both views point at string literals, so the returned reference stays
// valid for the whole run.
const BundledSkillDefinition& builtInDefinition() {
    static const BundledSkillDefinition definition{"tolva", kBuiltInSkillText};
    return definition;
}

SkillRecord materialize(const BundledSkillDefinition& definition, const AppRuntimeEnvironment& environment) {
    // The application-support folder holds the library and settings: made owner-only, and never
    // written through a link, as the library is.
    const fs::path folder = ApplicationSupportFolder::prepare(
        environment.applicationSupportDirectory, {"BundledSkills", std::string(definition.directoryName)});
    const fs::path file = paths::join(folder.string(), "SKILL.md");
    // An identical file is left untouched. Otherwise the write replaces it atomically, so the
    // parse below never sees a half-written file.
    if (!holdsText(file, definition.skillText)) files::writeFileAtomically(file, definition.skillText);
    // The record comes from the file actually on disk, tagged as the codex host and global scope.
    std::optional<SkillRecord> record = SkillScanService::parseSkillFile(
        file, definition.directoryName, SkillHostKind::codex, SkillScope::global);
    if (!record) throw BundledSkillError::invalidSkill(definition.directoryName);
    return std::move(*record);
}

std::vector<SkillHostKind> presentHosts(const AppRuntimeEnvironment& environment) {
    std::vector<SkillHostKind> present;
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        const std::vector<fs::path> folders = globalSkillsDirectories(host, environment);
        if (std::any_of(folders.begin(), folders.end(), [](const fs::path& folder) {
                // The parent is tested rather than the skills folder itself, so a host counts as
                // present even before its skills folder exists.
                return files::status(folder.parent_path()).isDirectory;
            }))
            present.push_back(host);
    }
    return present;
}

std::vector<SkillHostKind> ensureInstalled(const AppRuntimeEnvironment& environment,
                                           const std::vector<SkillHostKind>& hosts) {
    const BundledSkillDefinition& definition = builtInDefinition();
    // Materialising first means a failure there throws before any host is touched.
    const SkillRecord record = materialize(definition, environment);
    std::vector<SkillHostKind> installed;
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        // Walking every host kind and filtering by `hosts` keeps the result in host order whatever
        // order the caller used. A host listed twice is handled once.
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) continue;
        const std::vector<fs::path> folders = globalSkillsDirectories(host, environment);
        // A requested host with no skills folder aborts the loop at once; hosts already installed
        // keep their copies.
        if (folders.empty()) throw SkillSyncError::noTargetDirectory(host);
        // For example, a first skills folder "/h/skills" and the identifier "tolva" give
        // "/h/skills/tolva/SKILL.md".
        const std::string copy =
            paths::join(paths::join(folders.front().string(), record.canonicalIdentifier()), "SKILL.md");
        // A matching copy is skipped and left out of the returned list.
        if (holdsText(copy, definition.skillText)) continue;
        SkillSyncService::installSkill(record, host, environment);
        installed.push_back(host);
    }
    return installed;
}

}  // namespace BundledSkillService
}  // namespace tolva
