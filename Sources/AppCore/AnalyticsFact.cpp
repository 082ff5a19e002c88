/*
 * Converts analytics facts, their type enum and filter records to and from JSON objects keyed by
 * field name. Each record's field list is written once (visitFields, visitFilterFields) and walked
 * by either a writer or a reader visitor, so encoding and decoding cannot drift apart. Overload
 * resolution picks how each field is handled from its C++ type: plain, std::optional or std::set.
 * Decoding throws DecodingError on a missing or null required key, or on a value of the wrong JSON
 * kind.
 */
#include "AppCore/AnalyticsFact.h"

#include <type_traits>

#include "AppCore/EnumJson.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// The member when present and not null.
const Json* optionalMember(const Json& object, const char* key) {
    const Json* member = jsonMember(object, key);
    return member && !member->is_null() ? member : nullptr;
}

// An absent key and a key holding null throw the same error, so null never decodes into a required
// field.
const Json& required(const Json& object, const char* key) {
    const Json* member = optionalMember(object, key);
    if (!member) throw DecodingError(std::string("No value associated with key ") + key + ".");
    return *member;
}

// Only strings, doubles and booleans get a kind check here, so a mismatch names the key; any other
// T, such as the enums, goes straight to get<T> and whatever conversion that uses.
template <class T>
T decodedFactValue(const Json& value, const char* key) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw DecodingError(std::string("Expected a string for ") + key + ".");
    } else if constexpr (std::is_same_v<T, double>) {
        // is_number accepts integers as well, so 5 decodes to 5.0 for a double field.
        if (!value.is_number()) throw DecodingError(std::string("Expected a number for ") + key + ".");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) throw DecodingError(std::string("Expected a boolean for ") + key + ".");
    }
    return value.get<T>();
}

// Writes each field under its name: optional fields only when present, sets as arrays.
struct FactFieldWriter {
    Json& object;

    template <class T>
    void operator()(const char* key, const T& field) {
        object[key] = field;
    }
    // The optional and set overloads are more specialised than the generic one and win; an empty
    // optional writes no key at all rather than null.
    template <class T>
    void operator()(const char* key, const std::optional<T>& field) {
        if (field) object[key] = *field;
    }
    // Sets are written in their sort order, so equal sets always give equal arrays.
    template <class T>
    void operator()(const char* key, const std::set<T>& field) {
        Json array = Json::array();
        for (const T& element : field) array.push_back(element);
        object[key] = std::move(array);
    }
};

// Reads each field from its name: required fields must be present and not null; optional ones
// may be missing or null.
struct FactFieldReader {
    const Json& object;

    template <class T>
    void operator()(const char* key, T& field) const {
        field = decodedFactValue<T>(required(object, key), key);
    }
    template <class T>
    void operator()(const char* key, std::optional<T>& field) const {
        // A missing or null member gives nullopt, but a present value of the wrong kind still
        // throws rather than being dropped.
        const Json* member = optionalMember(object, key);
        field = member ? std::optional<T>(decodedFactValue<T>(*member, key)) : std::nullopt;
    }
    template <class T>
    void operator()(const char* key, std::set<T>& field) const {
        // A set key is required: absent or null throws, while an empty array gives an empty set.
        const Json& array = required(object, key);
        if (!array.is_array()) throw DecodingError(std::string("Expected an array for ") + key + ".");
        // Cleared first so a reused record keeps only decoded elements; duplicates collapse, e.g.
        // ["a","a","b"] gives {a, b}.
        field.clear();
        for (const Json& element : array) field.insert(decodedFactValue<T>(element, key));
    }
};

// Every field of a fact, in declaration order.
template <class Fact, class Visit>
void visitFields(Fact& v, Visit&& visit) {
    // Fact is deduced as const for encoding and non-const for decoding, so this one list serves
    // both; a field left out is neither written nor read.
    visit("id", v.id);
    visit("conversationID", v.conversationID);
    visit("messageID", v.messageID);
    visit("sourceKind", v.sourceKind);
    visit("projectPath", v.projectPath);
    visit("observedAt", v.observedAt);
    visit("factType", v.factType);
    visit("name", v.name);
    visit("valueText", v.valueText);
    visit("valueNumber", v.valueNumber);
    visit("unit", v.unit);
    visit("excerpt", v.excerpt);
    visit("sourcePath", v.sourcePath);
    visit("rawPayloadJSON", v.rawPayloadJSON);
}

template <class Filters, class Visit>
void visitFilterFields(Filters& v, Visit&& visit) {
    visit("sourceKinds", v.sourceKinds);
    visit("installationIDs", v.installationIDs);
    visit("conversationIDs", v.conversationIDs);
    visit("projectPaths", v.projectPaths);
    visit("models", v.models);
    visit("tools", v.tools);
    visit("skills", v.skills);
    // Not optional, so a filter object without includeHidden fails to decode.
    visit("includeHidden", v.includeHidden);
    visit("since", v.since);
    visit("until", v.until);
}

}  // namespace

void to_json(Json& j, AnalyticsFactType v) { encodeEnumText(j, v); }
void from_json(const Json& j, AnalyticsFactType& v) { decodeEnumText(j, v, "AnalyticsFactType"); }

void to_json(Json& j, const AnalyticsFact& v) {
    // Replacing j with a fresh object keeps keys from its earlier content from surviving.
    j = Json::object();
    visitFields(v, FactFieldWriter{j});
}

void from_json(const Json& j, AnalyticsFact& v) {
    // Checked up front so a non-object fails with the record's name instead of a per-key error.
    if (!j.is_object()) throw DecodingError("Expected a JSON object for AnalyticsFact.");
    visitFields(v, FactFieldReader{j});
}

void to_json(Json& j, const AnalyticsFilters& v) {
    j = Json::object();
    visitFilterFields(v, FactFieldWriter{j});
}

void from_json(const Json& j, AnalyticsFilters& v) {
    if (!j.is_object()) throw DecodingError("Expected a JSON object for AnalyticsFilters.");
    visitFilterFields(v, FactFieldReader{j});
}

}  // namespace tolva
