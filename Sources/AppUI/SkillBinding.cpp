/*
 * Forwards the bootstrap's install of the built-in skill to BundledSkillService.
 */
#include "AppUI/SkillBinding.h"

#include "Skills/BundledSkillService.h"

namespace tolva {

void TolvaBundledSkillInstaller::ensureInstalled(const AppRuntimeEnvironment& environment) {
    BundledSkillService::ensureInstalled(environment);
}

}  // namespace tolva
