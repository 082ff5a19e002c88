#pragma once
// The library records: plain values compared field by field and coded to JSON with keys
// equal to the field names (optional fields written only when present; dates as numbers of
// seconds since 1970). Decoding throws DecodingError on a missing or null required field, a value
// of the wrong type or an unknown enumeration text; unknown keys are ignored.
#include <cstdint>
#include <optional>
#include <string>

#include "AppCore/Kinds.h"
#include "Platform/Date.h"
#include "Platform/Json.h"

namespace tolva {

// One store of a source found on disk.
struct SourceInstallation {
    std::string id;  // source prefix, ":" and the resolved root path
    SourceKind kind = SourceKind::codex;
    std::string displayName;
    std::string rootPath;
    SourceAccessMode accessMode = SourceAccessMode::readOnly;
    bool isBeta = false;
    bool isEnabled = true;
    SourceHealthStatus healthStatus = SourceHealthStatus::healthy;
    std::optional<std::string> healthMessage;
    std::optional<Date> lastSyncAt;
    std::optional<std::string> metadataJSON;

    bool isWritable() const { return accessMode == SourceAccessMode::writable; }
    bool operator==(const SourceInstallation&) const = default;
};

// One conversation; identity `stableID` ("<source kind>:<source conversation id>" as a rule).
struct ConversationRecord {
    std::string stableID;
    std::string installationID;
    SourceKind sourceKind = SourceKind::codex;
    std::string sourceConversationID;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> projectPath;
    std::optional<std::string> sourceFilePath;
    Date createdAt = 0;
    Date updatedAt = 0;
    bool isWritable = false;
    bool isBeta = false;
    bool isHidden = false;
    double confidence = 1;
    std::int64_t messageCount = 0;
    std::optional<std::string> lastMessagePreview;
    std::optional<std::string> rawMetadataJSON;

    const std::string& id() const { return stableID; }
    bool operator==(const ConversationRecord&) const = default;
};

// One message; identity `stableID` ("<kind>:<conversation id>:message:<ordinal>" as a rule).
struct MessageRecord {
    std::string stableID;
    std::string conversationID;
    std::optional<std::string> sourceMessageID;
    ConversationRole role = ConversationRole::unknown;
    std::string text;
    Date createdAt = 0;
    std::int64_t ordinal = 0;
    MessageContentKind contentKind = MessageContentKind::text;
    std::optional<std::string> rawJSON;
    std::optional<std::string> metadataJSON;

    const std::string& id() const { return stableID; }
    bool operator==(const MessageRecord&) const = default;
};

// Source text kept unchanged; without a conversation it belongs to the installation as a whole.
struct RawSourceBlob {
    std::string id;
    std::string installationID;
    std::optional<std::string> conversationID;
    std::string blobType;
    std::string sourcePath;
    std::string content;
    Date createdAt = 0;

    bool operator==(const RawSourceBlob&) const = default;
};

// A link from a conversation to one that grew out of it.
struct ConversationLink {
    std::string id;
    std::string sourceConversationID;
    std::string linkedConversationID;
    ConnectorKind connectorKind = ConnectorKind::codex;
    ConversationLinkKind kind = ConversationLinkKind::linkedSpawn;
    Date createdAt = 0;

    bool operator==(const ConversationLink&) const = default;
};

// An installation's incremental import state; at most one per installation.
struct ImportCursor {
    std::string installationID;
    std::string cursorKey;
    std::string payloadJSON;
    Date updatedAt = 0;

    bool operator==(const ImportCursor&) const = default;
};

// A problem met while reading a source; id = source-specific prefix ending in "-" + installation id.
struct DiagnosticRecord {
    std::string id;
    std::optional<std::string> installationID;
    DiagnosticSeverity severity = DiagnosticSeverity::info;
    std::string message;
    Date createdAt = 0;

    bool operator==(const DiagnosticRecord&) const = default;
};

void to_json(Json& j, const SourceInstallation& v);
void from_json(const Json& j, SourceInstallation& v);
void to_json(Json& j, const ConversationRecord& v);
void from_json(const Json& j, ConversationRecord& v);
void to_json(Json& j, const MessageRecord& v);
void from_json(const Json& j, MessageRecord& v);
void to_json(Json& j, const RawSourceBlob& v);
void from_json(const Json& j, RawSourceBlob& v);
void to_json(Json& j, const ConversationLink& v);
void from_json(const Json& j, ConversationLink& v);
void to_json(Json& j, const ImportCursor& v);
void from_json(const Json& j, ImportCursor& v);
void to_json(Json& j, const DiagnosticRecord& v);
void from_json(const Json& j, DiagnosticRecord& v);

}  // namespace tolva
