/*
 * Maps each source kind to its presentation data through a table indexed by the enum's value.
 * Converts between connector and source kinds by their raw text, and defines the JSON hooks for
 * every vocabulary enum. The table rows must stay in the order of SourceKind's cases because
 * presentation() indexes the table by static_cast. A new case needs a new row and a larger array
 * bound.
 */
#include "AppCore/Kinds.h"

#include <array>

#include "AppCore/EnumJson.h"

namespace tolva {
namespace {

struct SourcePresentation {
    std::string_view displayName;
    std::string_view iconName;
    std::vector<std::string_view> appNames;
    std::string_view symbol;
};

// Built on first call as a function-local static and kept for the program's life. appLookupNames
// returns a copy of a row's vector.
const std::array<SourcePresentation, 14>& presentations() {
    static const std::array<SourcePresentation, 14> table = {{
        {"Codex", "codex", {}, "terminal"},
        {"Claude Code", "claude_code", {}, "terminal"},
        {"Gemini CLI", "gemini", {}, "terminal"},
        {"GitHub Copilot CLI", "copilot", {}, "terminal"},
        {"OpenCode", "opencode", {}, "terminal"},
        {"Conductor", "conductor", {}, "terminal"},
        {"Goose", "goose", {"Goose"}, "bird"},
        {"Cline", "cline", {"Visual Studio Code", "Code"}, "curlybraces"},
        {"Roo Code", "roo_code", {"Visual Studio Code", "Code"}, "curlybraces"},
        {"Aider", "aider", {}, "terminal"},
        {"ChatGPT", "chatgpt", {"ChatGPT"}, "bubble.left.and.bubble.right"},
        {"Claude Chats", "claude_chats", {"Claude"}, "bubble.left.and.text.bubble.right"},
        {"Cursor", "cursor", {"Cursor"}, "cursorarrow.motionlines.click"},
        {"Claude Desktop", "claude_desktop", {"Claude"}, "bubble.left.and.text.bubble.right"},
    }};
    return table;
}

const SourcePresentation& presentation(SourceKind kind) {
    return presentations()[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view displayName(SourceKind kind) { return presentation(kind).displayName; }
std::string_view bundledIconName(SourceKind kind) { return presentation(kind).iconName; }
std::vector<std::string_view> appLookupNames(SourceKind kind) { return presentation(kind).appNames; }
std::string_view fallbackSymbolName(SourceKind kind) { return presentation(kind).symbol; }

std::string_view displayName(ConnectorKind kind) { return displayName(sourceKind(kind)); }

// Dereferences without a check. Every ConnectorKind raw text ("codex" through "opencode") is also
// a SourceKind raw text, so the lookup by name finds a case.
SourceKind sourceKind(ConnectorKind kind) { return *enumFromRaw<SourceKind>(rawValue(kind)); }

// Only the sources whose raw text is also a ConnectorKind case give a value; goose or cursor, for
// example, give none.
std::optional<ConnectorKind> connectorKind(SourceKind kind) {
    return enumFromRaw<ConnectorKind>(rawValue(kind));
}

// Defines one to_json/from_json pair per enum. #Type turns the enum's name into text (for example
// "SourceKind"), which is passed to decodeEnumText.
#define TOLVA_ENUM_JSON(Type)                               \
    void to_json(Json& j, Type v) { encodeEnumText(j, v); } \
    void from_json(const Json& j, Type& v) { decodeEnumText(j, v, #Type); }

TOLVA_ENUM_JSON(SourceKind)
TOLVA_ENUM_JSON(ConnectorKind)
TOLVA_ENUM_JSON(SourceAccessMode)
TOLVA_ENUM_JSON(SourceHealthStatus)
TOLVA_ENUM_JSON(ConversationRole)
TOLVA_ENUM_JSON(MessageContentKind)
TOLVA_ENUM_JSON(DiagnosticSeverity)
TOLVA_ENUM_JSON(ConversationLinkKind)

#undef TOLVA_ENUM_JSON

}  // namespace tolva
