#pragma once
// The bootstrap's installer of the built-in skill over the skills module.
#include "AppUI/ModelServices.h"

namespace tolva {

class TolvaBundledSkillInstaller final : public BundledSkillInstaller {
public:
    void ensureInstalled(const AppRuntimeEnvironment& environment) override;
};

}  // namespace tolva
