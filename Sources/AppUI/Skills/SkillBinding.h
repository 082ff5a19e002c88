#pragma once
// The bootstrap's installer of the built-in skill over the skills module.
#include "AppUI/Library/ModelServices.h"

namespace tolva {

class TolvaBundledSkillInstaller final : public BundledSkillInstaller {
public:
    std::vector<SkillHostKind> presentHosts(const AppRuntimeEnvironment& environment) override;
    void ensureInstalled(const AppRuntimeEnvironment& environment,
                         const std::vector<SkillHostKind>& hosts) override;
};

}  // namespace tolva
