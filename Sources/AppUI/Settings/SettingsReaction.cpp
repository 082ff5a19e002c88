/*
 * Decides, from the settings before and after an edit, how much of the window's state must be
 * rebuilt. settingsReaction checks groups of fields from the costliest reaction down and returns
 * at the first change it finds, so a tool path and a pin changed together yield only refresh.
 * rerootedSourceKinds separately lists each source whose root override differs between the two
 * snapshots.
 */
#include "AppUI/Settings/SettingsReaction.h"

#include "AppCore/EnumText.h"

namespace tolva {

std::set<SourceKind> rerootedSourceKinds(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    std::set<SourceKind> kinds;
    for (SourceKind kind : allCases<SourceKind>()) {
        if (old.rootOverride(kind) != now.rootOverride(kind)) kinds.insert(kind);
    }
    return kinds;
}

bool settingsRequireSourceRefresh(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    return old.codexBinaryPath != now.codexBinaryPath || old.claudeBinaryPath != now.claudeBinaryPath ||
           old.geminiBinaryPath != now.geminiBinaryPath || old.copilotBinaryPath != now.copilotBinaryPath ||
           old.opencodeBinaryPath != now.opencodeBinaryPath || old.customRoots != now.customRoots ||
           old.enableCursorBeta != now.enableCursorBeta ||
           old.enableClaudeDesktopBeta != now.enableClaudeDesktopBeta;
}

SettingsReaction settingsReaction(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    // Checked first because a refresh covers every cheaper reaction below it, so no later
    // comparison matters once it applies.
    if (settingsRequireSourceRefresh(old, now)) return SettingsReaction::refresh;
    if (old.archivedConversationIDs != now.archivedConversationIDs ||
        old.archivedProjectPaths != now.archivedProjectPaths ||
        old.showHiddenConversations != now.showHiddenConversations) {
        return SettingsReaction::reload;
    }
    if (old.pinnedConversationIDs != now.pinnedConversationIDs) return SettingsReaction::resortAndRegroup;
    if (old.projectFolderLabels != now.projectFolderLabels ||
        old.projectGroupOrder != now.projectGroupOrder) {
        return SettingsReaction::regroup;
    }
    return SettingsReaction::none;
}

}  // namespace tolva
