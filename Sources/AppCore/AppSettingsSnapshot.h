#pragma once
// Every user setting in one plain value. JSON: every key written compactly, unsorted; decoding
// reads key by key, each key taking its default when it is absent or null, or when its value has
// the wrong type or names no connector (one such value does not cost the others, such as the
// folder overrides, theirs).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Kinds.h"

namespace tolva {

struct AppSettingsSnapshot {
    std::string codexBinaryPath = "codex";
    std::string claudeBinaryPath = "claude";
    std::string geminiBinaryPath = "gemini";
    std::string copilotBinaryPath = "copilot";
    std::string opencodeBinaryPath = "opencode";
    std::map<std::string, std::string> customRoots;  // SourceKind raw text → folder
    std::set<std::string> pinnedConversationIDs;
    std::set<std::string> archivedConversationIDs;
    std::set<std::string> archivedProjectPaths;
    std::map<std::string, std::string> projectFolderLabels;  // normalised path → label
    std::vector<std::string> projectGroupOrder;              // section keys
    double sidebarWidth = 360;
    bool enableCursorBeta = true;
    bool enableClaudeDesktopBeta = true;
    bool showHiddenConversations = false;
    bool groupConversationsByProject = true;
    bool enableConversationReplies = false;
    ConnectorKind lastUsedConnector = ConnectorKind::codex;
    std::int64_t seedContextCharacterBudget = 12000;
    std::string anthropicAPIKey;

    // The `customRoots` entry for the kind's raw text, exactly as stored; absent when none.
    std::optional<std::string> rootOverride(SourceKind kind) const;

    bool operator==(const AppSettingsSnapshot&) const = default;

    // Compact JSON text with every key in declaration order. Throws tolva::Error when a value
    // has no JSON form (a sidebar width that is not finite), so nothing half-valid is saved.
    std::string encode() const;
    struct Decoding;
    // Absent when the text is not a JSON object.
    static std::optional<Decoding> decodeKeys(std::string_view json);
    // decodeKeys' snapshot.
    static std::optional<AppSettingsSnapshot> decode(std::string_view json);
};

// The settings a JSON object holds, and the keys whose values could not be read (each left at its
// default), in declaration order.
struct AppSettingsSnapshot::Decoding {
    AppSettingsSnapshot snapshot;
    std::vector<std::string> rejectedKeys;
};

}  // namespace tolva
