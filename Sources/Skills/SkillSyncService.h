#pragma once
// Installs a skill into a host, removes one installed copy, and installs a skill into every host:
// the only code that writes into other tools' folders. Synchronous, stateless; every change goes
// through the guarded remover and the copier of SkillFileOperations.h. Failures throw
// SkillSyncError or, for the file system's own, tolva::Error with the system's description.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/SkillHostKind.h"
#include "Skills/SkillRecord.h"
#include "Skills/SkillSyncError.h"

namespace tolva::SkillSyncService {

// Copies the record's folder (the one holding its SKILL.md) into the host's first skills folder as
// the folder named by its canonical identifier, creating the skills folder when missing. Older
// copies of the same skill there under another name (a version-named folder whose front matter
// names it) are removed, and whatever stood at the destination is replaced wholesale; hidden
// entries are never touched. The copy is made into a hidden folder first, so a failed copy changes
// nothing else. Fails before touching anything when the identifier is no usable folder name, or
// when source and destination are the same folder or nested (skills folders linked to one place).
void installSkill(const SkillRecord& record, SkillHostKind host, const AppRuntimeEnvironment& environment);

// Removes the record's folder with everything in it (a link: the link alone). Fails with
// skillNotFound when nothing is there, and for a plugin skill with outsidePluginsFolder unless the
// folder, links resolved, lies strictly inside the host's plugins folder under the home folder (the plugins
// file itself is not touched).
void removeSkill(const SkillRecord& record, const AppRuntimeEnvironment& environment);

// Installs the record into every host, in host order, but its own and those in `excluding`, and
// returns the hosts done. The first failure is thrown at once; hosts done before it keep their copy.
std::vector<SkillHostKind> syncSkillToAllHosts(const SkillRecord& record,
                                               const AppRuntimeEnvironment& environment,
                                               const std::set<SkillHostKind>& excluding);

// Removes every record, going on after a failure. Absent when all went well; otherwise "Failed to
// remove <n> skill(s): " and, joined by "; ", each failure as "<name> (<host>): <description>".
std::optional<std::string> removeSkills(const std::vector<SkillRecord>& records,
                                        const AppRuntimeEnvironment& environment);

}  // namespace tolva::SkillSyncService
