/*
 * Codes each library record to and from a JSON object through one field list per record type,
 * which is walked by a writer or by a reader. Each `recordFields` overload names every key once,
 * and the visitor's `Ref` alias decides whether the record is seen as const (writing) or mutable
 * (reading). The macro near the end binds both visitors into the public `to_json`/`from_json` pair
 * for each record type. The reader decodes into a fresh record and assigns it only after every
 * field has passed, so a failure leaves the target untouched.
 */
#include "AppCore/Records.h"

#include <type_traits>

#include "AppCore/JsonWholeNumber.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Writes the fields of one record into a JSON object; optional fields only when present.
class RecordFieldWriter {
public:
    // The const reference lets `recordFields` be instantiated on a record that is only being read
    // from.
    template <class Record>
    using Ref = const Record&;

    // Any earlier content of the target is dropped, so the output holds exactly the keys written
    // below.
    explicit RecordFieldWriter(Json& object) : object_(object) { object_ = Json::object(); }

    template <class T>
    void operator()(const char* key, const T& value) {
        // The value goes through its own JSON conversion, so enumerations and dates take their
        // registered forms.
        object_[key] = value;
    }
    template <class T>
    void operator()(const char* key, const std::optional<T>& value) {
        // An absent optional writes no key at all, and the reader treats a missing key like an
        // explicit null.
        if (value) object_[key] = *value;
    }

private:
    Json& object_;
};

// Reads the fields of one JSON object into a record. A missing or null required field, a value
// of the wrong JSON type or an unknown enumeration text throws DecodingError, so a record is
// either decoded whole or not at all.
class RecordFieldReader {
public:
    // A mutable reference, so each field can be assigned in place.
    template <class Record>
    using Ref = Record&;

    // A non-object input fails here, before any field is looked at.
    RecordFieldReader(const Json& object, const char* typeName) : object_(object), typeName_(typeName) {
        if (!object.is_object()) {
            throw DecodingError(std::string("Expected a JSON object for ") + typeName + ".");
        }
    }

    template <class T>
    void operator()(const char* key, T& field) const {
        read(required(key), key, field);
    }
    template <class T>
    void operator()(const char* key, std::optional<T>& field) const {
        // A missing or null key leaves the optional empty rather than keeping an earlier value.
        const Json* value = present(key);
        if (!value) {
            field.reset();
            return;
        }
        // The field is engaged with a default before reading; if the read throws, only the
        // temporary record in `from_json` sees that state.
        read(*value, key, field.emplace());
    }

private:
    void read(const Json& value, const char* key, std::string& field) const {
        if (!value.is_string()) mismatch(key, "a string");
        field = value.get<std::string>();
    }
    void read(const Json& value, const char* key, bool& field) const {
        if (!value.is_boolean()) mismatch(key, "a boolean");
        field = value.get<bool>();
    }
    // Dates and the confidence.
    void read(const Json& value, const char* key, double& field) const {
        // Both integer and floating JSON numbers pass; an integer such as 3 is read as 3.0.
        if (!value.is_number()) mismatch(key, "a number");
        field = value.get<double>();
    }
    void read(const Json& value, const char* key, std::int64_t& field) const {
        // Whatever `jsonWholeInt64` declines to give as a 64-bit integer is reported as a type
        // mismatch for the key.
        auto whole = jsonWholeInt64(value);
        if (!whole) mismatch(key, "a whole number within the 64-bit range");
        field = *whole;
    }
    // The key is unused here, so an error from an enumeration comes with the message of that
    // type's own `from_json`.
    template <class E>
    requires std::is_enum_v<E>
    void read(const Json& value, const char*, E& field) const { from_json(value, field); }

    const Json* present(const char* key) const {
        auto it = object_.find(key);
        // Null is folded into "absent", so a required field set to null fails with the "no value"
        // message.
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

    // Marked `[[noreturn]]` so the `read` overloads can go straight on to the conversion after the
    // check.
    [[noreturn]] void mismatch(const char* key, const char* expected) const {
        throw DecodingError(std::string(typeName_) + ": expected " + expected + " for the key \"" + key +
                            "\".");
    }

    // Held by reference: the reader must not outlive the JSON object given to its constructor.
    const Json& object_;
    const char* typeName_;
};

// Each record's fields, named once for both directions of the coding.

template <class V>
void recordFields(V& v, typename V::template Ref<SourceInstallation> r) {
    // Adding, renaming or dropping a line in any of these lists changes both the written keys and
    // the keys the reader demands. A non-optional field added here becomes required on decode.
    v("id", r.id);
    v("kind", r.kind);
    v("displayName", r.displayName);
    v("rootPath", r.rootPath);
    v("accessMode", r.accessMode);
    v("isBeta", r.isBeta);
    v("isEnabled", r.isEnabled);
    v("healthStatus", r.healthStatus);
    v("healthMessage", r.healthMessage);
    // Optional, so a stored installation without a sync time decodes with this field empty.
    v("lastSyncAt", r.lastSyncAt);
    v("metadataJSON", r.metadataJSON);
}

template <class V>
void recordFields(V& v, typename V::template Ref<ConversationRecord> r) {
    v("stableID", r.stableID);
    v("installationID", r.installationID);
    v("sourceKind", r.sourceKind);
    v("sourceConversationID", r.sourceConversationID);
    v("title", r.title);
    v("subtitle", r.subtitle);
    v("projectPath", r.projectPath);
    v("sourceFilePath", r.sourceFilePath);
    v("createdAt", r.createdAt);
    v("updatedAt", r.updatedAt);
    v("isWritable", r.isWritable);
    v("isBeta", r.isBeta);
    v("isHidden", r.isHidden);
    // A double, so any JSON number is accepted, including a whole one.
    v("confidence", r.confidence);
    // Read through the whole-number rule, so a fractional or out-of-range value throws.
    v("messageCount", r.messageCount);
    v("lastMessagePreview", r.lastMessagePreview);
    v("rawMetadataJSON", r.rawMetadataJSON);
}

template <class V>
void recordFields(V& v, typename V::template Ref<MessageRecord> r) {
    v("stableID", r.stableID);
    v("conversationID", r.conversationID);
    v("sourceMessageID", r.sourceMessageID);
    v("role", r.role);
    v("text", r.text);
    v("createdAt", r.createdAt);
    // Same whole-number rule as the message count: 2.5 or a value beyond the 64-bit range throws.
    v("ordinal", r.ordinal);
    v("contentKind", r.contentKind);
    v("rawJSON", r.rawJSON);
    v("metadataJSON", r.metadataJSON);
}

template <class V>
void recordFields(V& v, typename V::template Ref<RawSourceBlob> r) {
    v("id", r.id);
    v("installationID", r.installationID);
    v("conversationID", r.conversationID);
    v("blobType", r.blobType);
    v("sourcePath", r.sourcePath);
    v("content", r.content);
    v("createdAt", r.createdAt);
}

template <class V>
void recordFields(V& v, typename V::template Ref<ConversationLink> r) {
    v("id", r.id);
    v("sourceConversationID", r.sourceConversationID);
    v("linkedConversationID", r.linkedConversationID);
    v("connectorKind", r.connectorKind);
    v("kind", r.kind);
    v("createdAt", r.createdAt);
}

template <class V>
void recordFields(V& v, typename V::template Ref<ImportCursor> r) {
    v("installationID", r.installationID);
    v("cursorKey", r.cursorKey);
    v("payloadJSON", r.payloadJSON);
    v("updatedAt", r.updatedAt);
}

template <class V>
void recordFields(V& v, typename V::template Ref<DiagnosticRecord> r) {
    v("id", r.id);
    v("installationID", r.installationID);
    v("severity", r.severity);
    v("message", r.message);
    v("createdAt", r.createdAt);
}

}  // namespace

// `#Type` gives the type's name to the reader's error messages. Decoding into the local `decoded`
// and moving it only at the end keeps `value` unchanged whenever any field throws.
#define TOLVA_RECORD_JSON(Type)                  \
    void to_json(Json& j, const Type& value) {   \
        RecordFieldWriter writer(j);             \
        recordFields(writer, value);             \
    }                                            \
    void from_json(const Json& j, Type& value) { \
        RecordFieldReader reader(j, #Type);      \
        Type decoded;                            \
        recordFields(reader, decoded);           \
        value = std::move(decoded);              \
    }

// One pair of coding functions for each record declared in the header; each type listed needs a
// matching `recordFields` overload above.
TOLVA_RECORD_JSON(SourceInstallation)
TOLVA_RECORD_JSON(ConversationRecord)
TOLVA_RECORD_JSON(MessageRecord)
TOLVA_RECORD_JSON(RawSourceBlob)
TOLVA_RECORD_JSON(ConversationLink)
TOLVA_RECORD_JSON(ImportCursor)
TOLVA_RECORD_JSON(DiagnosticRecord)

#undef TOLVA_RECORD_JSON

}  // namespace tolva
