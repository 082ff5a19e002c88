#pragma once
// The skills manager's pictures: a home whose skill hosts hold a realistic set of skills (several
// shared by two to four hosts, one Claude Code plugin skill), and one failed action.
#include <filesystem>

#include "AppUI/AppModel.h"

namespace tolva::shots {

// Writes the skill folders and the plugins file into `home`.
void writeSkillsHome(const std::filesystem::path& home);

// With the skills scanned: the Cursor copy of code-review vanishes behind the model's back and its
// removal fails, so the model holds the error a skill's detail shows.
void provokeSkillError(AppModel& model);

}  // namespace tolva::shots
