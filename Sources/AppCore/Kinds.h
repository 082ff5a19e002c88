/*
 * Declares the closed enumerations shared across the app, each with an EnumText specialization
 * holding one raw text per case in declaration order. Also declares the presentation lookups for
 * sources, the conversions between connector and source kinds, and the JSON hooks. The conversions
 * work by name: ConnectorKind's five cases carry the same raw texts as the first five SourceKind
 * cases. Renaming a case on one side breaks sourceKind's unchecked lookup.
 */
#pragma once
// The closed vocabularies every subsystem exchanges. Raw text = case name; JSON form = one
// string with the raw text (decoding any other text throws DecodingError).
#include <string_view>
#include <vector>

#include "AppCore/EnumText.h"
#include "Platform/Json.h"

namespace tolva {

// The case order here is also the row order of the presentation table in Kinds.cpp, which is
// indexed by the enum's value. A case inserted or moved must be matched there and in the raw array
// below.
enum class SourceKind {
    codex,
    claude,
    gemini,
    copilot,
    opencode,
    conductor,
    goose,
    cline,
    rooCode,
    aider,
    chatgpt,
    claudeChats,
    cursor,
    claudeDesktop
};
// Each case has the same raw text as a SourceKind case, so a connector converts to its source by
// name.
enum class ConnectorKind { codex, claude, gemini, copilot, opencode };
enum class SourceAccessMode { readOnly, writable };
enum class SourceHealthStatus { healthy, degraded, unavailable };
enum class ConversationRole { user, assistant, system, tool, unknown };
enum class MessageContentKind { text, rawEvent };
enum class DiagnosticSeverity { info, warning, error };
enum class ConversationLinkKind { linkedSpawn, importedFromMarkdown };

template <>
struct EnumText<SourceKind> {
    // Holds 14 entries, one per SourceKind case in the same order. Adding a case means growing
    // this array and the presentation table together.
    static constexpr std::array<std::string_view, 14> raw = {
        "codex", "claude",  "gemini", "copilot", "opencode",    "conductor", "goose",
        "cline", "rooCode", "aider",  "chatgpt", "claudeChats", "cursor",    "claudeDesktop"};
};
template <>
struct EnumText<ConnectorKind> {
    static constexpr std::array<std::string_view, 5> raw = {"codex", "claude", "gemini", "copilot",
                                                            "opencode"};
};
template <>
struct EnumText<SourceAccessMode> {
    static constexpr std::array<std::string_view, 2> raw = {"readOnly", "writable"};
};
template <>
struct EnumText<SourceHealthStatus> {
    static constexpr std::array<std::string_view, 3> raw = {"healthy", "degraded", "unavailable"};
};
template <>
struct EnumText<ConversationRole> {
    static constexpr std::array<std::string_view, 5> raw = {"user", "assistant", "system", "tool", "unknown"};
};
template <>
struct EnumText<MessageContentKind> {
    static constexpr std::array<std::string_view, 2> raw = {"text", "rawEvent"};
};
template <>
struct EnumText<DiagnosticSeverity> {
    static constexpr std::array<std::string_view, 3> raw = {"info", "warning", "error"};
};
template <>
struct EnumText<ConversationLinkKind> {
    static constexpr std::array<std::string_view, 2> raw = {"linkedSpawn", "importedFromMarkdown"};
};

// Presentation data of a source.
std::string_view displayName(SourceKind kind);
std::string_view bundledIconName(SourceKind kind);
// For example, Cline and Roo Code both list "Visual Studio Code" and "Code"; the terminal tools
// such as Codex list none.
std::vector<std::string_view> appLookupNames(SourceKind kind);
// Comes from the presentation table: "terminal" for the command-line sources, "curlybraces" for
// Cline and Roo Code.
std::string_view fallbackSymbolName(SourceKind kind);

// Gives the display name of the source kind with the same raw text; for example,
// ConnectorKind::claude gives "Claude Code".
std::string_view displayName(ConnectorKind kind);
// The source kind of the same name.
SourceKind sourceKind(ConnectorKind kind);
// The connector kind of the same name; absent for the sources without a connector.
std::optional<ConnectorKind> connectorKind(SourceKind kind);

// JSON coding (nlohmann ADL hooks).
void to_json(Json& j, SourceKind v);
void from_json(const Json& j, SourceKind& v);
void to_json(Json& j, ConnectorKind v);
void from_json(const Json& j, ConnectorKind& v);
void to_json(Json& j, SourceAccessMode v);
void from_json(const Json& j, SourceAccessMode& v);
void to_json(Json& j, SourceHealthStatus v);
void from_json(const Json& j, SourceHealthStatus& v);
void to_json(Json& j, ConversationRole v);
void from_json(const Json& j, ConversationRole& v);
void to_json(Json& j, MessageContentKind v);
void from_json(const Json& j, MessageContentKind& v);
void to_json(Json& j, DiagnosticSeverity v);
void from_json(const Json& j, DiagnosticSeverity& v);
void to_json(Json& j, ConversationLinkKind v);
void from_json(const Json& j, ConversationLinkKind& v);

}  // namespace tolva
