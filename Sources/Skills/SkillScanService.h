#pragma once
// Finds the skills of every host on the machine: the folders of each host's global skills folders
// and the skills inside Claude Code's installed plugins. It only reads, never fails outward and
// keeps nothing between calls: what cannot be read is left out.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/SkillHostKind.h"
#include "Skills/SkillCrossToolStatus.h"
#include "Skills/SkillRecord.h"

namespace tolva::SkillScanService {

// Every record found under the environment's home folder: each host's skills folders in host order
// (scope global), then Claude Code's plugin skills (scope pluginInstalled). Synchronous; callers run
// it on a worker thread.
std::vector<SkillRecord> scanAll(const AppRuntimeEnvironment& environment);

// The skills of one folder: each visible entry that is a folder (or a link to one) holding a
// SKILL.md readable as UTF-8 text, in name order. None when the folder is missing or unlisted.
std::vector<SkillRecord> scanSkillsDirectory(const std::filesystem::path& folder, SkillHostKind host,
                                             SkillScope scope);

// The skills that Claude Code's plugins file (".claude/plugins/installed_plugins.json") names: the
// SKILL.md in each installation's "installPath", owned by its plugin key's text before the first "@".
std::vector<SkillRecord> scanClaudePlugins(const std::filesystem::path& home);

// The record of one SKILL.md file, or absent when it cannot be read as UTF-8 text. Without a
// front-matter name the display name is the folder name with "-" as spaces, capitalised.
std::optional<SkillRecord> parseSkillFile(const std::filesystem::path& file, std::string_view directoryName,
                                          SkillHostKind host, SkillScope scope);

// One status per canonical identifier, named after its first record unless a Claude Code record
// (the last one) says otherwise; a later record of the same host replaces an earlier one. Sorted by
// number of installations (most first), then name (case-insensitive, current locale).
std::vector<SkillCrossToolStatus> buildCrossToolStatuses(const std::vector<SkillRecord>& records);

}  // namespace tolva::SkillScanService
