#include "AppCore/AnalyticsFact.h"

#include "AppCore/EnumJson.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

const Json& required(const Json& object, const char* key) {
    const Json* member = object.is_object() ? jsonMember(object, key) : nullptr;
    if (!member || member->is_null())
        throw DecodingError(std::string("No value associated with key ") + key + ".");
    return *member;
}

// The member when present and not null.
const Json* optionalMember(const Json& object, const char* key) {
    const Json* member = jsonMember(object, key);
    return member && !member->is_null() ? member : nullptr;
}

template <class T>
T decoded(const Json& value, const char* key) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw DecodingError(std::string("Expected a string for ") + key + ".");
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number()) throw DecodingError(std::string("Expected a number for ") + key + ".");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) throw DecodingError(std::string("Expected a boolean for ") + key + ".");
    }
    return value.get<T>();
}

template <class T>
void readRequired(const Json& object, const char* key, T& field) {
    field = decoded<T>(required(object, key), key);
}

template <class T>
void readOptional(const Json& object, const char* key, std::optional<T>& field) {
    const Json* member = optionalMember(object, key);
    field = member ? std::optional<T>(decoded<T>(*member, key)) : std::nullopt;
}

template <class T>
void readSet(const Json& object, const char* key, std::set<T>& field) {
    const Json& array = required(object, key);
    if (!array.is_array()) throw DecodingError(std::string("Expected an array for ") + key + ".");
    field.clear();
    for (const Json& element : array) field.insert(decoded<T>(element, key));
}

template <class T>
void writeOptional(Json& object, const char* key, const std::optional<T>& field) {
    if (field) object[key] = *field;
}

template <class T>
Json arrayOf(const std::set<T>& elements) {
    Json array = Json::array();
    for (const T& element : elements) array.push_back(element);
    return array;
}

}  // namespace

void to_json(Json& j, AnalyticsFactType v) { encodeEnumText(j, v); }
void from_json(const Json& j, AnalyticsFactType& v) { decodeEnumText(j, v, "AnalyticsFactType"); }

void to_json(Json& j, const AnalyticsFact& v) {
    j = Json::object();
    j["id"] = v.id;
    j["conversationID"] = v.conversationID;
    writeOptional(j, "messageID", v.messageID);
    j["sourceKind"] = v.sourceKind;
    writeOptional(j, "projectPath", v.projectPath);
    j["observedAt"] = v.observedAt;
    j["factType"] = v.factType;
    j["name"] = v.name;
    writeOptional(j, "valueText", v.valueText);
    writeOptional(j, "valueNumber", v.valueNumber);
    writeOptional(j, "unit", v.unit);
    writeOptional(j, "excerpt", v.excerpt);
    writeOptional(j, "sourcePath", v.sourcePath);
    writeOptional(j, "rawPayloadJSON", v.rawPayloadJSON);
}

void from_json(const Json& j, AnalyticsFact& v) {
    readRequired(j, "id", v.id);
    readRequired(j, "conversationID", v.conversationID);
    readOptional(j, "messageID", v.messageID);
    v.sourceKind = required(j, "sourceKind").get<SourceKind>();
    readOptional(j, "projectPath", v.projectPath);
    readRequired(j, "observedAt", v.observedAt);
    v.factType = required(j, "factType").get<AnalyticsFactType>();
    readRequired(j, "name", v.name);
    readOptional(j, "valueText", v.valueText);
    readOptional(j, "valueNumber", v.valueNumber);
    readOptional(j, "unit", v.unit);
    readOptional(j, "excerpt", v.excerpt);
    readOptional(j, "sourcePath", v.sourcePath);
    readOptional(j, "rawPayloadJSON", v.rawPayloadJSON);
}

void to_json(Json& j, const AnalyticsFilters& v) {
    j = Json::object();
    j["sourceKinds"] = arrayOf(v.sourceKinds);
    j["installationIDs"] = arrayOf(v.installationIDs);
    j["conversationIDs"] = arrayOf(v.conversationIDs);
    j["projectPaths"] = arrayOf(v.projectPaths);
    j["models"] = arrayOf(v.models);
    j["tools"] = arrayOf(v.tools);
    j["skills"] = arrayOf(v.skills);
    j["includeHidden"] = v.includeHidden;
    writeOptional(j, "since", v.since);
    writeOptional(j, "until", v.until);
}

void from_json(const Json& j, AnalyticsFilters& v) {
    readSet(j, "sourceKinds", v.sourceKinds);
    readSet(j, "installationIDs", v.installationIDs);
    readSet(j, "conversationIDs", v.conversationIDs);
    readSet(j, "projectPaths", v.projectPaths);
    readSet(j, "models", v.models);
    readSet(j, "tools", v.tools);
    readSet(j, "skills", v.skills);
    readRequired(j, "includeHidden", v.includeHidden);
    readOptional(j, "since", v.since);
    readOptional(j, "until", v.until);
}

}  // namespace tolva
