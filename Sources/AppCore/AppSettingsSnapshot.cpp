#include "AppCore/AppSettingsSnapshot.h"

#include <charconv>
#include <cmath>

#include "AppCore/JsonWholeNumber.h"
#include "Platform/Error.h"
#include "Platform/Json.h"

namespace tolva {
namespace {

// Writes one JSON object compactly, keys in the order they are written.
class ObjectWriter {
public:
    void text(const char* key, std::string_view value) {
        beginMember(key);
        appendJsonString(out_, value);
    }

    void number(const char* key, double value) {
        beginMember(key);
        appendJsonNumber(out_, value);
    }

    void integer(const char* key, std::int64_t value) {
        beginMember(key);
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }

    void boolean(const char* key, bool value) {
        beginMember(key);
        out_ += value ? "true" : "false";
    }

    template <class Strings>
    void textArray(const char* key, const Strings& values) {
        beginMember(key);
        out_ += '[';
        bool first = true;
        for (const std::string& value : values) {
            if (!first) out_ += ',';
            first = false;
            appendJsonString(out_, value);
        }
        out_ += ']';
    }

    void textMap(const char* key, const std::map<std::string, std::string>& values) {
        beginMember(key);
        out_ += '{';
        bool first = true;
        for (const auto& [name, value] : values) {
            if (!first) out_ += ',';
            first = false;
            appendJsonString(out_, name);
            out_ += ':';
            appendJsonString(out_, value);
        }
        out_ += '}';
    }

    std::string finish() {
        out_ += '}';
        return std::move(out_);
    }

private:
    void beginMember(const char* key) {
        out_ += out_.empty() ? '{' : ',';
        appendJsonString(out_, key);
        out_ += ':';
    }

    std::string out_;
};

// Reads the settings keys: an absent or null key leaves the field at its default; a value of any
// other type throws DecodingError, which fails the whole decode.
class SettingsReader {
public:
    explicit SettingsReader(const Json& object) : object_(object) {}

    template <class Field>
    void read(const char* key, Field& field) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return;
        assign(*it, field, key);
    }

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
};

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
    w.text("codexBinaryPath", codexBinaryPath);
    w.text("claudeBinaryPath", claudeBinaryPath);
    w.text("geminiBinaryPath", geminiBinaryPath);
    w.text("copilotBinaryPath", copilotBinaryPath);
    w.text("opencodeBinaryPath", opencodeBinaryPath);
    w.textMap("customRoots", customRoots);
    w.textArray("pinnedConversationIDs", pinnedConversationIDs);
    w.textArray("archivedConversationIDs", archivedConversationIDs);
    w.textArray("archivedProjectPaths", archivedProjectPaths);
    w.textMap("projectFolderLabels", projectFolderLabels);
    w.textArray("projectGroupOrder", projectGroupOrder);
    w.number("sidebarWidth", sidebarWidth);
    w.boolean("enableCursorBeta", enableCursorBeta);
    w.boolean("enableClaudeDesktopBeta", enableClaudeDesktopBeta);
    w.boolean("showHiddenConversations", showHiddenConversations);
    w.boolean("groupConversationsByProject", groupConversationsByProject);
    w.boolean("enableConversationReplies", enableConversationReplies);
    w.text("lastUsedConnector", rawValue(lastUsedConnector));
    w.integer("seedContextCharacterBudget", seedContextCharacterBudget);
    w.text("anthropicAPIKey", anthropicAPIKey);
    return w.finish();
}

std::optional<AppSettingsSnapshot> AppSettingsSnapshot::decode(std::string_view json) {
    auto document = parseJsonDocument(json);
    if (!document || !document->is_object()) return std::nullopt;
    SettingsReader r(*document);
    AppSettingsSnapshot s;
    try {
        r.read("codexBinaryPath", s.codexBinaryPath);
        r.read("claudeBinaryPath", s.claudeBinaryPath);
        r.read("geminiBinaryPath", s.geminiBinaryPath);
        r.read("copilotBinaryPath", s.copilotBinaryPath);
        r.read("opencodeBinaryPath", s.opencodeBinaryPath);
        r.read("customRoots", s.customRoots);
        r.read("pinnedConversationIDs", s.pinnedConversationIDs);
        r.read("archivedConversationIDs", s.archivedConversationIDs);
        r.read("archivedProjectPaths", s.archivedProjectPaths);
        r.read("projectFolderLabels", s.projectFolderLabels);
        r.read("projectGroupOrder", s.projectGroupOrder);
        r.read("sidebarWidth", s.sidebarWidth);
        r.read("enableCursorBeta", s.enableCursorBeta);
        r.read("enableClaudeDesktopBeta", s.enableClaudeDesktopBeta);
        r.read("showHiddenConversations", s.showHiddenConversations);
        r.read("groupConversationsByProject", s.groupConversationsByProject);
        r.read("enableConversationReplies", s.enableConversationReplies);
        r.read("lastUsedConnector", s.lastUsedConnector);
        r.read("seedContextCharacterBudget", s.seedContextCharacterBudget);
        r.read("anthropicAPIKey", s.anthropicAPIKey);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    return s;
}

}  // namespace tolva
