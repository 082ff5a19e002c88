#include "AppCore/Records.h"

#include "AppCore/JsonWholeNumber.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Reads the fields of one JSON object on behalf of a record type. A missing or null required
// field, a value of the wrong JSON type or an unknown enumeration text throws DecodingError, so
// a record is either decoded whole or not at all.
class FieldReader {
public:
    FieldReader(const Json& object, const char* typeName) : object_(object), typeName_(typeName) {
        if (!object.is_object()) {
            throw DecodingError(std::string("Expected a JSON object for ") + typeName + ".");
        }
    }

    std::string text(const char* key) const { return textValue(required(key), key); }
    std::optional<std::string> optionalText(const char* key) const {
        const Json* value = present(key);
        if (!value) return std::nullopt;
        return textValue(*value, key);
    }

    bool boolean(const char* key) const {
        const Json& value = required(key);
        if (!value.is_boolean()) mismatch(key, "a boolean");
        return value.get<bool>();
    }

    double number(const char* key) const { return numberValue(required(key), key); }
    Date date(const char* key) const { return number(key); }
    std::optional<Date> optionalDate(const char* key) const {
        const Json* value = present(key);
        if (!value) return std::nullopt;
        return numberValue(*value, key);
    }

    std::int64_t integer(const char* key) const {
        auto whole = jsonWholeInt64(required(key));
        if (!whole) mismatch(key, "a whole number within the 64-bit range");
        return *whole;
    }

    template <class E>
    E enumeration(const char* key) const {
        E result{};
        from_json(required(key), result);
        return result;
    }

private:
    const Json* present(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }

    const Json& required(const char* key) const {
        const Json* value = present(key);
        if (!value) {
            throw DecodingError(std::string(typeName_) + ": no value for the key \"" + key + "\".");
        }
        return *value;
    }

    std::string textValue(const Json& value, const char* key) const {
        if (!value.is_string()) mismatch(key, "a string");
        return value.get<std::string>();
    }

    double numberValue(const Json& value, const char* key) const {
        if (!value.is_number()) mismatch(key, "a number");
        return value.get<double>();
    }

    [[noreturn]] void mismatch(const char* key, const char* expected) const {
        throw DecodingError(std::string(typeName_) + ": expected " + expected + " for the key \"" + key +
                            "\".");
    }

    const Json& object_;
    const char* typeName_;
};

// Writes the fields of one record into a JSON object; optional fields only when present.
class FieldWriter {
public:
    explicit FieldWriter(Json& object) : object_(object) { object_ = Json::object(); }

    template <class T>
    void put(const char* key, const T& value) {
        object_[key] = value;
    }
    template <class T>
    void put(const char* key, const std::optional<T>& value) {
        if (value) object_[key] = *value;
    }

private:
    Json& object_;
};

}  // namespace

void to_json(Json& j, const SourceInstallation& v) {
    FieldWriter w(j);
    w.put("id", v.id);
    w.put("kind", v.kind);
    w.put("displayName", v.displayName);
    w.put("rootPath", v.rootPath);
    w.put("accessMode", v.accessMode);
    w.put("isBeta", v.isBeta);
    w.put("isEnabled", v.isEnabled);
    w.put("healthStatus", v.healthStatus);
    w.put("healthMessage", v.healthMessage);
    w.put("lastSyncAt", v.lastSyncAt);
    w.put("metadataJSON", v.metadataJSON);
}

void from_json(const Json& j, SourceInstallation& v) {
    FieldReader r(j, "SourceInstallation");
    v = SourceInstallation{
        .id = r.text("id"),
        .kind = r.enumeration<SourceKind>("kind"),
        .displayName = r.text("displayName"),
        .rootPath = r.text("rootPath"),
        .accessMode = r.enumeration<SourceAccessMode>("accessMode"),
        .isBeta = r.boolean("isBeta"),
        .isEnabled = r.boolean("isEnabled"),
        .healthStatus = r.enumeration<SourceHealthStatus>("healthStatus"),
        .healthMessage = r.optionalText("healthMessage"),
        .lastSyncAt = r.optionalDate("lastSyncAt"),
        .metadataJSON = r.optionalText("metadataJSON"),
    };
}

void to_json(Json& j, const ConversationRecord& v) {
    FieldWriter w(j);
    w.put("stableID", v.stableID);
    w.put("installationID", v.installationID);
    w.put("sourceKind", v.sourceKind);
    w.put("sourceConversationID", v.sourceConversationID);
    w.put("title", v.title);
    w.put("subtitle", v.subtitle);
    w.put("projectPath", v.projectPath);
    w.put("sourceFilePath", v.sourceFilePath);
    w.put("createdAt", v.createdAt);
    w.put("updatedAt", v.updatedAt);
    w.put("isWritable", v.isWritable);
    w.put("isBeta", v.isBeta);
    w.put("isHidden", v.isHidden);
    w.put("confidence", v.confidence);
    w.put("messageCount", v.messageCount);
    w.put("lastMessagePreview", v.lastMessagePreview);
    w.put("rawMetadataJSON", v.rawMetadataJSON);
}

void from_json(const Json& j, ConversationRecord& v) {
    FieldReader r(j, "ConversationRecord");
    v = ConversationRecord{
        .stableID = r.text("stableID"),
        .installationID = r.text("installationID"),
        .sourceKind = r.enumeration<SourceKind>("sourceKind"),
        .sourceConversationID = r.text("sourceConversationID"),
        .title = r.text("title"),
        .subtitle = r.optionalText("subtitle"),
        .projectPath = r.optionalText("projectPath"),
        .sourceFilePath = r.optionalText("sourceFilePath"),
        .createdAt = r.date("createdAt"),
        .updatedAt = r.date("updatedAt"),
        .isWritable = r.boolean("isWritable"),
        .isBeta = r.boolean("isBeta"),
        .isHidden = r.boolean("isHidden"),
        .confidence = r.number("confidence"),
        .messageCount = r.integer("messageCount"),
        .lastMessagePreview = r.optionalText("lastMessagePreview"),
        .rawMetadataJSON = r.optionalText("rawMetadataJSON"),
    };
}

void to_json(Json& j, const MessageRecord& v) {
    FieldWriter w(j);
    w.put("stableID", v.stableID);
    w.put("conversationID", v.conversationID);
    w.put("sourceMessageID", v.sourceMessageID);
    w.put("role", v.role);
    w.put("text", v.text);
    w.put("createdAt", v.createdAt);
    w.put("ordinal", v.ordinal);
    w.put("contentKind", v.contentKind);
    w.put("rawJSON", v.rawJSON);
    w.put("metadataJSON", v.metadataJSON);
}

void from_json(const Json& j, MessageRecord& v) {
    FieldReader r(j, "MessageRecord");
    v = MessageRecord{
        .stableID = r.text("stableID"),
        .conversationID = r.text("conversationID"),
        .sourceMessageID = r.optionalText("sourceMessageID"),
        .role = r.enumeration<ConversationRole>("role"),
        .text = r.text("text"),
        .createdAt = r.date("createdAt"),
        .ordinal = r.integer("ordinal"),
        .contentKind = r.enumeration<MessageContentKind>("contentKind"),
        .rawJSON = r.optionalText("rawJSON"),
        .metadataJSON = r.optionalText("metadataJSON"),
    };
}

void to_json(Json& j, const RawSourceBlob& v) {
    FieldWriter w(j);
    w.put("id", v.id);
    w.put("installationID", v.installationID);
    w.put("conversationID", v.conversationID);
    w.put("blobType", v.blobType);
    w.put("sourcePath", v.sourcePath);
    w.put("content", v.content);
    w.put("createdAt", v.createdAt);
}

void from_json(const Json& j, RawSourceBlob& v) {
    FieldReader r(j, "RawSourceBlob");
    v = RawSourceBlob{
        .id = r.text("id"),
        .installationID = r.text("installationID"),
        .conversationID = r.optionalText("conversationID"),
        .blobType = r.text("blobType"),
        .sourcePath = r.text("sourcePath"),
        .content = r.text("content"),
        .createdAt = r.date("createdAt"),
    };
}

void to_json(Json& j, const ConversationLink& v) {
    FieldWriter w(j);
    w.put("id", v.id);
    w.put("sourceConversationID", v.sourceConversationID);
    w.put("linkedConversationID", v.linkedConversationID);
    w.put("connectorKind", v.connectorKind);
    w.put("kind", v.kind);
    w.put("createdAt", v.createdAt);
}

void from_json(const Json& j, ConversationLink& v) {
    FieldReader r(j, "ConversationLink");
    v = ConversationLink{
        .id = r.text("id"),
        .sourceConversationID = r.text("sourceConversationID"),
        .linkedConversationID = r.text("linkedConversationID"),
        .connectorKind = r.enumeration<ConnectorKind>("connectorKind"),
        .kind = r.enumeration<ConversationLinkKind>("kind"),
        .createdAt = r.date("createdAt"),
    };
}

void to_json(Json& j, const ImportCursor& v) {
    FieldWriter w(j);
    w.put("installationID", v.installationID);
    w.put("cursorKey", v.cursorKey);
    w.put("payloadJSON", v.payloadJSON);
    w.put("updatedAt", v.updatedAt);
}

void from_json(const Json& j, ImportCursor& v) {
    FieldReader r(j, "ImportCursor");
    v = ImportCursor{
        .installationID = r.text("installationID"),
        .cursorKey = r.text("cursorKey"),
        .payloadJSON = r.text("payloadJSON"),
        .updatedAt = r.date("updatedAt"),
    };
}

void to_json(Json& j, const DiagnosticRecord& v) {
    FieldWriter w(j);
    w.put("id", v.id);
    w.put("installationID", v.installationID);
    w.put("severity", v.severity);
    w.put("message", v.message);
    w.put("createdAt", v.createdAt);
}

void from_json(const Json& j, DiagnosticRecord& v) {
    FieldReader r(j, "DiagnosticRecord");
    v = DiagnosticRecord{
        .id = r.text("id"),
        .installationID = r.optionalText("installationID"),
        .severity = r.enumeration<DiagnosticSeverity>("severity"),
        .message = r.text("message"),
        .createdAt = r.date("createdAt"),
    };
}

}  // namespace tolva
