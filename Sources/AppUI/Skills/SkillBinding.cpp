#include "AppUI/Skills/SkillBinding.h"

#include "Skills/BundledSkillService.h"

namespace tolva {

std::vector<SkillHostKind> TolvaBundledSkillInstaller::presentHosts(
    const AppRuntimeEnvironment& environment) {
    return BundledSkillService::presentHosts(environment);
}

void TolvaBundledSkillInstaller::ensureInstalled(const AppRuntimeEnvironment& environment,
                                                 const std::vector<SkillHostKind>& hosts) {
    BundledSkillService::ensureInstalled(environment, hosts);
}

}  // namespace tolva
