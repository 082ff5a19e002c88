#pragma once
// The product's name and the keys of its user-defaults flags.
namespace tolva::AppIdentity {

inline constexpr const char* displayName = "Tolva";
inline constexpr const char* storageNamespace = "Tolva";
inline constexpr const char* applicationSupportDirectoryName = "Tolva";
inline constexpr const char* didDismissOnboardingDefaultsKey = "Tolva.didDismissOnboarding";
inline constexpr const char* didDismissTolvaWelcomeDefaultsKey = "Tolva.tolva.didDismissWelcome";
inline constexpr const char* didInstallBundledSkillsDefaultsKey = "Tolva.didInstallBundledSkills";
// The skill hosts already given the built-in skill: their raw names joined by ",".
inline constexpr const char* bundledSkillHostsDefaultsKey = "Tolva.bundledSkillHosts";
inline constexpr const char* settingsStorageKey = "Tolva.AppSettingsSnapshot";
inline constexpr bool usesBrandedWelcomeScreen = true;
inline constexpr const char* firstLaunchExperienceDefaultsKey =
    usesBrandedWelcomeScreen ? didDismissTolvaWelcomeDefaultsKey : didDismissOnboardingDefaultsKey;

}  // namespace tolva::AppIdentity
