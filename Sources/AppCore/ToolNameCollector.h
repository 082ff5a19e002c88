#pragma once
// Which tools, hooks and MCP servers a conversation used, read from the blob lines and the
// messages' JSON by generic walks (no source format is known here). Internal to the fact
// extractor; each result is a distinct-name list in the current locale's case-insensitive order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactExtractionSupport.h"

namespace tolva::ToolNameCollector {

// Tool names of tool calls and "tool_name"/"toolName" members anywhere; "Tool Message" when a
// tool-role message comes before any tool name was found.
std::vector<std::string> extractTools(const FactExtraction::ParsedConversation& parsed);
// The server names of the "mcp__<server>__<tool>" names among `tools`.
std::vector<std::string> extractMCPs(const std::vector<std::string>& tools);
// Names of hook-progress records.
std::vector<std::string> extractHooks(const FactExtraction::ParsedConversation& parsed);

// The server part of "mcp__<server>__<tool>"; absent for any other name or an empty server.
std::optional<std::string> extractMCPServerName(std::string_view toolName);

}  // namespace tolva::ToolNameCollector
