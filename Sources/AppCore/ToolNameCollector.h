#pragma once
// Which tools, hooks and MCP servers a conversation used, read from the blob lines and the
// messages' JSON by one generic walk (no source format is known here). Internal to the fact
// extractor; each list holds distinct names in the current locale's case-insensitive order.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactExtraction.h"

namespace tolva::ToolNameCollector {

struct ToolUsage {
    // Names of tool calls and "tool_name"/"toolName" members anywhere; "Tool Message" when a
    // tool-role message comes before any tool name was found.
    std::vector<std::string> tools;
    // The servers of the "mcp__<server>__<tool>" names among the tools.
    std::vector<std::string> mcps;
    // Names of hook-progress records.
    std::vector<std::string> hooks;
};

ToolUsage extractToolUsage(const FactExtraction::ParsedConversation& parsed);

// The same walk one JSON value at a time, in any order.
class ToolUsageCollector {
public:
    // Adds the names in a blob line (no `messageIndex`) or in the JSON of the message at
    // `messageIndex` of the conversation's list. `depth` counts the containers enclosing the value
    // (an element of a document's array is at 1).
    void collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded,
                 std::optional<std::size_t> messageIndex, int depth = 0);
    // Takes in what another collector of the same conversation found (the messages added to
    // either being the conversation's list).
    void absorb(ToolUsageCollector&& other);
    // Notes the roles of the conversation's next messages (in list order, in as many pieces as
    // needed): only the place of the first tool-role message is kept.
    void addMessages(const std::vector<const MessageRecord*>& messages);
    // The lists, the placeholder decided over the messages added.
    ToolUsage finish() &&;
    // addMessages of the conversation's whole list, then finish.
    ToolUsage finish(const std::vector<const MessageRecord*>& messages) &&;

private:
    std::set<std::string> tools_, hooks_;
    bool toolsBeforeMessages_ = false;  // a blob line named a tool
    std::size_t firstMessageWithTool_ = static_cast<std::size_t>(-1);
    std::size_t messagesAdded_ = 0;
    std::size_t firstToolRoleMessage_ = static_cast<std::size_t>(-1);
};

// The server part of "mcp__<server>__<tool>"; absent for any other name or an empty server.
std::optional<std::string> extractMCPServerName(std::string_view toolName);

}  // namespace tolva::ToolNameCollector
