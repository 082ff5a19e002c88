#include "AppCore/AppSettingsSnapshot.h"

#include <cmath>

#include "AppCore/JsonWholeNumber.h"
#include "Platform/Error.h"
#include "Platform/Json.h"

namespace tolva {
namespace {

// Writes one JSON object compactly, its keys in the order they are written (the settings file
// lists them in declaration order; nothing reads that order).
class ObjectWriter {
public:
    template <class Snapshot>
    using Ref = const Snapshot&;

    void operator()(const char* key, const Json& value) {
        out_ += out_.empty() ? '{' : ',';
        appendJsonString(out_, key);
        out_ += ':';
        out_ += writeJsonCompact(value);
    }

    std::string finish() {
        out_ += out_.empty() ? "{}" : "}";
        return std::move(out_);
    }

private:
    std::string out_;
};

// Reads the settings keys one by one: an absent or null key leaves the field at its default, and so
// does a value of any other type, whose key is noted; the other keys are read all the same.
class SettingsReader {
public:
    template <class Snapshot>
    using Ref = Snapshot&;

    explicit SettingsReader(const Json& object) : object_(object) {}

    template <class Field>
    void operator()(const char* key, Field& field) {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return;
        // A value is read into a copy, so that one that fails halfway leaves the default whole.
        Field read = field;
        try {
            assign(*it, read, key);
        } catch (const DecodingError&) {
            rejectedKeys_.emplace_back(key);
            return;
        }
        field = std::move(read);
    }

    std::vector<std::string> takeRejectedKeys() { return std::move(rejectedKeys_); }

private:
    [[noreturn]] static void mismatch(const char* key) {
        throw DecodingError(std::string("The setting \"") + key + "\" has a value of the wrong type.");
    }

    static void assign(const Json& value, std::string& field, const char* key) {
        if (!value.is_string()) mismatch(key);
        field = value.get<std::string>();
    }

    static void assign(const Json& value, double& field, const char* key) {
        if (!value.is_number()) mismatch(key);
        field = value.get<double>();
    }

    static void assign(const Json& value, bool& field, const char* key) {
        if (!value.is_boolean()) mismatch(key);
        field = value.get<bool>();
    }

    static void assign(const Json& value, std::int64_t& field, const char* key) {
        auto whole = jsonWholeInt64(value);
        if (!whole) mismatch(key);
        field = *whole;
    }

    static void assign(const Json& value, ConnectorKind& field, const char*) { from_json(value, field); }

    static void assign(const Json& value, std::map<std::string, std::string>& field, const char* key) {
        if (!value.is_object()) mismatch(key);
        std::map<std::string, std::string> result;
        for (const auto& [name, member] : value.items()) {
            if (!member.is_string()) mismatch(key);
            result[name] = member.get<std::string>();
        }
        field = std::move(result);
    }

    template <class Strings>
    static void assign(const Json& value, Strings& field, const char* key) {
        if (!value.is_array()) mismatch(key);
        Strings result;
        for (const Json& element : value) {
            if (!element.is_string()) mismatch(key);
            result.insert(result.end(), element.get<std::string>());
        }
        field = std::move(result);
    }

    const Json& object_;
    std::vector<std::string> rejectedKeys_;
};

// The settings in declaration order, named once for both directions of the coding.
template <class V>
void settingsFields(V& v, typename V::template Ref<AppSettingsSnapshot> s) {
    v("codexBinaryPath", s.codexBinaryPath);
    v("claudeBinaryPath", s.claudeBinaryPath);
    v("geminiBinaryPath", s.geminiBinaryPath);
    v("copilotBinaryPath", s.copilotBinaryPath);
    v("opencodeBinaryPath", s.opencodeBinaryPath);
    v("customRoots", s.customRoots);
    v("pinnedConversationIDs", s.pinnedConversationIDs);
    v("archivedConversationIDs", s.archivedConversationIDs);
    v("archivedProjectPaths", s.archivedProjectPaths);
    v("projectFolderLabels", s.projectFolderLabels);
    v("projectGroupOrder", s.projectGroupOrder);
    v("sidebarWidth", s.sidebarWidth);
    v("enableCursorBeta", s.enableCursorBeta);
    v("enableClaudeDesktopBeta", s.enableClaudeDesktopBeta);
    v("showHiddenConversations", s.showHiddenConversations);
    v("groupConversationsByProject", s.groupConversationsByProject);
    v("enableConversationReplies", s.enableConversationReplies);
    v("lastUsedConnector", s.lastUsedConnector);
    v("seedContextCharacterBudget", s.seedContextCharacterBudget);
    v("anthropicAPIKey", s.anthropicAPIKey);
}

}  // namespace

std::optional<std::string> AppSettingsSnapshot::rootOverride(SourceKind kind) const {
    auto it = customRoots.find(std::string(rawValue(kind)));
    if (it == customRoots.end()) return std::nullopt;
    return it->second;
}

std::string AppSettingsSnapshot::encode() const {
    if (!std::isfinite(sidebarWidth)) {
        throw Error("The settings cannot be saved: the sidebar width is not a finite number.");
    }
    ObjectWriter w;
    settingsFields(w, *this);
    return w.finish();
}

std::optional<AppSettingsSnapshot::Decoding> AppSettingsSnapshot::decodeKeys(std::string_view json) {
    auto document = parseJsonDocument(json);
    if (!document || !document->is_object()) return std::nullopt;
    SettingsReader reader(*document);
    Decoding decoding;
    settingsFields(reader, decoding.snapshot);
    decoding.rejectedKeys = reader.takeRejectedKeys();
    return decoding;
}

std::optional<AppSettingsSnapshot> AppSettingsSnapshot::decode(std::string_view json) {
    auto decoding = decodeKeys(json);
    if (!decoding) return std::nullopt;
    return std::move(decoding->snapshot);
}

}  // namespace tolva
