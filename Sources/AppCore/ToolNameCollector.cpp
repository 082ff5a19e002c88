/*
 * Gathers the tool, MCP server and hook names a conversation used. ToolUsageCollector::collect
 * visits every object of a JSON value, embedded documents included, and records tool and hook
 * names. It also notes whether a tool came from a blob line or else the earliest message index
 * that named one. addMessages counts messages and notes the first tool-role one. finish uses these
 * positions to decide whether to add a placeholder tool, then derives MCP servers from the tool
 * names and returns sorted lists. extractToolUsage drives this over a parsed conversation: blob
 * lines first, then each message's raw and metadata JSON.
 */
#include "AppCore/ToolNameCollector.h"

#include <algorithm>
#include <set>

#include "Platform/UnicodeText.h"

namespace tolva::ToolNameCollector {
namespace {

using FactExtraction::EmbeddedDocuments;
using FactExtraction::firstNonEmptyString;
using FactExtraction::ParsedBlob;
using FactExtraction::ParsedConversation;
using FactExtraction::ParsedMessage;
using FactExtraction::stringMember;

constexpr std::string_view kToolMessagePlaceholder = "Tool Message";
constexpr std::string_view kMCPPrefix = "mcp__";
constexpr std::string_view kMCPSeparator = "__";

// Matching is case-insensitive through lowercased; a missing type never matches.
bool isToolCallType(const std::string* type) {
    if (!type) return false;
    const std::string lower = FactExtraction::lowercased(*type);
    return lower == "tool_use" || lower == "function_call" || lower == "tool_call";
}

// `type` is the object's "type" text, if any. Says whether the object named a tool.
bool addToolNames(const Json& object, const std::string* type, std::set<std::string>& names) {
    bool found = false;
    if (isToolCallType(type)) {
        if (auto name = firstNonEmptyString(object, {"name", "tool_name", "toolName"})) {
            names.insert(std::move(*name));
            found = true;
        }
    }
    if (auto name = firstNonEmptyString(object, {"tool_name", "toolName"})) {
        names.insert(std::move(*name));
        found = true;
    }
    return found;
}

std::string normalizeHookName(std::string_view name) {
    return std::string(FactExtraction::trimQuotes(text::trimmed(name)));
}

// Only a hook-progress type is accepted. The hook name keys win over the hook event keys, and the
// result is trimmed of whitespace, then passed through trimQuotes.
void addHookName(const Json& object, const std::string* type, std::set<std::string>& names) {
    const FactExtraction::CanonicalKey canonical(type ? std::string_view(*type) : std::string_view());
    const std::string_view kind = canonical.view();
    if (kind != "hookprogress" && kind != "hook_progress") return;
    auto name = firstNonEmptyString(object, {"hookName", "hook_name"});
    if (!name) name = firstNonEmptyString(object, {"hookEvent", "hook_event"});
    if (name) names.insert(normalizeHookName(*name));
}

}  // namespace

// Example: "mcp__github__create_issue" gives "github". "mcp__solo" has no second separator, and
// "mcp____x" has an empty server part, so both give nothing.
std::optional<std::string> extractMCPServerName(std::string_view toolName) {
    if (!toolName.starts_with(kMCPPrefix)) return std::nullopt;
    const std::string_view rest = toolName.substr(kMCPPrefix.size());
    const std::size_t separator = rest.find(kMCPSeparator);
    if (separator == std::string_view::npos || separator == 0) return std::nullopt;
    return std::string(rest.substr(0, separator));
}

void ToolUsageCollector::collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded,
                                 std::optional<std::size_t> messageIndex, int depth) {
    bool found = false;
    FactExtraction::forEachObject(embedded, value, depth, [&](const Json& object, int) {
        const std::string* type = stringMember(object, "type");
        // Placing `|| found` after the call keeps addToolNames running on every object, not just
        // until the first name is found.
        found = addToolNames(object, type, tools_) || found;
        addHookName(object, type, hooks_);
    });
    if (!found) return;
    // A tool named outside any message (a blob line) is recorded as a flag; otherwise the smallest
    // message index that named one is kept.
    if (!messageIndex) {
        toolsBeforeMessages_ = true;
    } else {
        firstMessageWithTool_ = std::min(firstMessageWithTool_, *messageIndex);
    }
}

// Sets are merged, the flags combined with or, and the earliest indexes kept. The message counts
// are not added: the larger one is taken, so both collectors' indexes are read as positions in one
// message list.
void ToolUsageCollector::absorb(ToolUsageCollector&& other) {
    tools_.merge(other.tools_);
    hooks_.merge(other.hooks_);
    toolsBeforeMessages_ = toolsBeforeMessages_ || other.toolsBeforeMessages_;
    firstMessageWithTool_ = std::min(firstMessageWithTool_, other.firstMessageWithTool_);
    firstToolRoleMessage_ = std::min(firstToolRoleMessage_, other.firstToolRoleMessage_);
    messagesAdded_ = std::max(messagesAdded_, other.messagesAdded_);
}

// messagesAdded_ doubles as each message's index, so it keeps counting across calls.
void ToolUsageCollector::addMessages(const std::vector<const MessageRecord*>& messages) {
    for (const MessageRecord* message : messages) {
        if (message->role == ConversationRole::tool)
            firstToolRoleMessage_ = std::min(firstToolRoleMessage_, messagesAdded_);
        ++messagesAdded_;
    }
}

// Example: no tool named in the blob lines, the first tool-role message at index 2, and the first
// message naming a tool at 5 gives 2 < 5, so the placeholder is added.
ToolUsage ToolUsageCollector::finish() && {
    // The placeholder stands for a tool-role message met while no name had been found: none in the
    // blob lines nor in the JSON of that message or any before it.
    if (!toolsBeforeMessages_ && firstToolRoleMessage_ < firstMessageWithTool_)
        tools_.insert(std::string(kToolMessagePlaceholder));
    std::set<std::string> servers;
    for (const std::string& tool : tools_) {
        if (auto server = extractMCPServerName(tool)) servers.insert(std::move(*server));
    }
    return {FactExtraction::sortedNames(tools_), FactExtraction::sortedNames(servers),
            FactExtraction::sortedNames(hooks_)};
}

// The indexes passed to collect must be the positions of the same messages in this list, or the
// placeholder test compares unrelated numbers.
ToolUsage ToolUsageCollector::finish(const std::vector<const MessageRecord*>& messages) && {
    addMessages(messages);
    return std::move(*this).finish();
}

ToolUsage extractToolUsage(const ParsedConversation& parsed) {
    ToolUsageCollector collector;
    EmbeddedDocuments& embedded = parsed.embedded();
    for (const ParsedBlob& blob : parsed.blobs()) {
        for (const Json& line : blob.lines) collector.collect(line, embedded, std::nullopt);
    }
    std::vector<const MessageRecord*> messages;
    // messages.size() is read before push_back, so the index given to collect is the message's own
    // position, the one finish(messages) will count.
    for (const ParsedMessage& message : parsed.messages()) {
        if (message.raw) collector.collect(*message.raw, embedded, messages.size());
        if (message.metadata) collector.collect(*message.metadata, embedded, messages.size());
        messages.push_back(message.record);
    }
    return std::move(collector).finish(messages);
}

}  // namespace tolva::ToolNameCollector
