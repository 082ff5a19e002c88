#include "AppCore/ToolNameCollector.h"

#include <set>

#include "Platform/UnicodeText.h"

namespace tolva::ToolNameCollector {
namespace {

using FactExtraction::firstNonEmptyString;
using FactExtraction::ParsedConversation;
using FactExtraction::stringMember;

constexpr std::string_view kToolMessagePlaceholder = "Tool Message";
constexpr std::string_view kMCPPrefix = "mcp__";
constexpr std::string_view kMCPSeparator = "__";

bool isToolCallType(const Json& object) {
    const std::string* type = stringMember(object, "type");
    if (!type) return false;
    const std::string lower = FactExtraction::lowercased(*type);
    return lower == "tool_use" || lower == "function_call" || lower == "tool_call";
}

void addToolNames(const Json& object, std::set<std::string>& names) {
    if (isToolCallType(object)) {
        if (auto name = firstNonEmptyString(object, {"name", "tool_name", "toolName"})) names.insert(std::move(*name));
    }
    if (auto name = firstNonEmptyString(object, {"tool_name", "toolName"})) names.insert(std::move(*name));
}

std::string normalizeHookName(std::string_view name) {
    return std::string(FactExtraction::trimQuotes(text::trimmed(name)));
}

void addHookName(const Json& object, std::set<std::string>& names) {
    const std::string* type = stringMember(object, "type");
    const std::string kind = FactExtraction::canonicalIdentifier(type ? *type : std::string());
    if (kind != "hookprogress" && kind != "hook_progress") return;
    auto name = firstNonEmptyString(object, {"hookName", "hook_name"});
    if (!name) name = firstNonEmptyString(object, {"hookEvent", "hook_event"});
    if (name) names.insert(normalizeHookName(*name));
}

}  // namespace

std::vector<std::string> extractTools(const ParsedConversation& parsed) {
    std::set<std::string> names;
    const auto walk = [&](const Json& value) {
        FactExtraction::forEachObject(parsed, value, 0,
                                      [&](const Json& object, int) { addToolNames(object, names); });
    };
    FactExtraction::scanMessagesAndBlobs(parsed, walk, [&](const MessageRecord& message) {
        if (message.role == ConversationRole::tool && names.empty()) names.insert(std::string(kToolMessagePlaceholder));
    });
    return FactExtraction::sortedNames(names);
}

std::optional<std::string> extractMCPServerName(std::string_view toolName) {
    if (!toolName.starts_with(kMCPPrefix)) return std::nullopt;
    const std::string_view rest = toolName.substr(kMCPPrefix.size());
    const std::size_t separator = rest.find(kMCPSeparator);
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    return std::string(rest.substr(0, separator));
}

std::vector<std::string> extractMCPs(const std::vector<std::string>& tools) {
    std::set<std::string> servers;
    for (const std::string& tool : tools) {
        if (auto server = extractMCPServerName(tool)) servers.insert(std::move(*server));
    }
    return FactExtraction::sortedNames(servers);
}

std::vector<std::string> extractHooks(const ParsedConversation& parsed) {
    std::set<std::string> names;
    const auto walk = [&](const Json& value) {
        FactExtraction::forEachObject(parsed, value, 0, [&](const Json& object, int) { addHookName(object, names); });
    };
    FactExtraction::scanMessagesAndBlobs(parsed, walk, [](const MessageRecord&) {});
    return FactExtraction::sortedNames(names);
}

}  // namespace tolva::ToolNameCollector
