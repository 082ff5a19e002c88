#pragma once
// The failures of installing and removing skills that are not the file system's own (those are
// plain tolva::Error values with the system's description).
#include <string>

#include "AppCore/SkillHostKind.h"
#include "Platform/Error.h"

namespace tolva {

class SkillSyncError : public Error {
public:
    enum class Case {
        noTargetDirectory,     // the host has no skills folder
        skillNotFound,         // nothing at the record's folder any more
        unusableSkillName,     // the skill's identifier names no folder inside a skills folder
        outsidePluginsFolder,  // a plugin skill whose folder is not inside the host's plugins folder
        protectedFolder,  // a removal would take away the home folder, a skills folder, a copy's source...
        sourceOverlapsDestination,  // the copy's source and destination are one folder or nested
    };

    // "No skills directory found for <display name>."
    static SkillSyncError noTargetDirectory(SkillHostKind host);
    // "Skill not found at <SKILL.md path>."
    static SkillSyncError skillNotFound(const std::string& sourcePath);
    static SkillSyncError unusableSkillName(const std::string& sourcePath);
    static SkillSyncError outsidePluginsFolder(const std::string& folder, SkillHostKind host);
    static SkillSyncError protectedFolder(const std::string& path);
    static SkillSyncError sourceOverlapsDestination(const std::string& source,
                                                    const std::string& destination);

    Case errorCase() const { return case_; }

private:
    SkillSyncError(Case errorCase, const std::string& description) : Error(description), case_(errorCase) {}
    Case case_;
};

}  // namespace tolva
