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

bool isToolCallType(const std::string* type) {
    if (!type) return false;
    const std::string lower = FactExtraction::lowercased(*type);
    return lower == "tool_use" || lower == "function_call" || lower == "tool_call";
}

// `type` is the object's "type" text, if any.
void addToolNames(const Json& object, const std::string* type, std::set<std::string>& names) {
    if (isToolCallType(type)) {
        if (auto name = firstNonEmptyString(object, {"name", "tool_name", "toolName"}))
            names.insert(std::move(*name));
    }
    if (auto name = firstNonEmptyString(object, {"tool_name", "toolName"})) names.insert(std::move(*name));
}

std::string normalizeHookName(std::string_view name) {
    return std::string(FactExtraction::trimQuotes(text::trimmed(name)));
}

void addHookName(const Json& object, const std::string* type, std::set<std::string>& names) {
    const FactExtraction::CanonicalKey canonical(type ? std::string_view(*type) : std::string_view());
    const std::string_view kind = canonical.view();
    if (kind != "hookprogress" && kind != "hook_progress") return;
    auto name = firstNonEmptyString(object, {"hookName", "hook_name"});
    if (!name) name = firstNonEmptyString(object, {"hookEvent", "hook_event"});
    if (name) names.insert(normalizeHookName(*name));
}

}  // namespace

std::optional<std::string> extractMCPServerName(std::string_view toolName) {
    if (!toolName.starts_with(kMCPPrefix)) return std::nullopt;
    const std::string_view rest = toolName.substr(kMCPPrefix.size());
    const std::size_t separator = rest.find(kMCPSeparator);
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    return std::string(rest.substr(0, separator));
}

ToolUsage extractToolUsage(const ParsedConversation& parsed) {
    std::set<std::string> tools, hooks;
    const auto walk = [&](const Json& value) {
        FactExtraction::forEachObject(parsed, value, 0, [&](const Json& object, int) {
            const std::string* type = stringMember(object, "type");
            addToolNames(object, type, tools);
            addHookName(object, type, hooks);
        });
    };
    FactExtraction::scanMessagesAndBlobs(parsed, walk, [&](const MessageRecord& message) {
        if (message.role == ConversationRole::tool && tools.empty())
            tools.insert(std::string(kToolMessagePlaceholder));
    });

    std::set<std::string> servers;
    for (const std::string& tool : tools) {
        if (auto server = extractMCPServerName(tool)) servers.insert(std::move(*server));
    }
    return {FactExtraction::sortedNames(tools), FactExtraction::sortedNames(servers),
            FactExtraction::sortedNames(hooks)};
}

}  // namespace tolva::ToolNameCollector
