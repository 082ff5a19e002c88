/*
 * Builds each SkillSyncError case from its Case and a one-sentence description ending in a period.
 * The constructor is private, so these factories are the only way to make one. Callers can branch
 * on errorCase() while the text travels as the Error description.
 */
#include "Skills/SkillSyncError.h"

namespace tolva {

SkillSyncError SkillSyncError::noTargetDirectory(SkillHostKind host) {
    return {Case::noTargetDirectory, "No skills directory found for " + std::string(displayName(host)) + "."};
}

SkillSyncError SkillSyncError::skillNotFound(const std::string& sourcePath) {
    return {Case::skillNotFound, "Skill not found at " + sourcePath + "."};
}

SkillSyncError SkillSyncError::unusableSkillName(const std::string& sourcePath) {
    return {Case::unusableSkillName,
            "The skill at " + sourcePath +
                " has no name that can serve as a folder name, so it was not installed."};
}

// The folder is shown as the caller passed it, before links are resolved, and the host's display
// name says whose plugins folder was meant.
SkillSyncError SkillSyncError::outsidePluginsFolder(const std::string& folder, SkillHostKind host) {
    return {Case::outsidePluginsFolder, "Not removing " + folder +
                                            ": it is not inside the plugins folder of " +
                                            std::string(displayName(host)) + "."};
}

SkillSyncError SkillSyncError::protectedFolder(const std::string& path) {
    return {Case::protectedFolder,
            "Not removing " + path +
                ": it is, or holds, the home folder, a skills folder or the skill being "
                "copied."};
}

// Both paths appear unresolved, so the message can show two different-looking paths that lead to
// one folder through links.
SkillSyncError SkillSyncError::sourceOverlapsDestination(const std::string& source,
                                                         const std::string& destination) {
    return {Case::sourceOverlapsDestination, "Cannot copy the skill at " + source + " to " + destination +
                                                 ": they are the same folder, or one lies inside the other."};
}

}  // namespace tolva
