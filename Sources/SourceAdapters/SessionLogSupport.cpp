#include "SourceAdapters/SessionLogSupport.h"

#include "Platform/Files.h"

namespace tolva::SessionLogSupport {

std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment) {
    const auto override = settings.rootOverride(kind);
    std::filesystem::path root = environment.resolving(override ? std::string_view(*override) : defaultFolder);
    if (!files::status(root).exists) return std::nullopt;
    return root;
}

SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root, std::string displayName) {
    SourceInstallation installation;
    installation.id = std::string(rawValue(kind)) + ":" + root.string();
    installation.kind = kind;
    installation.displayName = std::move(displayName);
    installation.rootPath = root.string();
    installation.accessMode = SourceAccessMode::writable;
    installation.isBeta = false;
    installation.isEnabled = true;
    installation.healthStatus = SourceHealthStatus::healthy;
    return installation;
}

}  // namespace tolva::SessionLogSupport
