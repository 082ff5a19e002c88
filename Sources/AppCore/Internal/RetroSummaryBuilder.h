#pragma once
// A retro report from conversations held in memory, without the library: counts of conversations,
// messages and projects, and per model, tool, skill, command, hook and MCP server the number of
// conversations that used it (from the facts the extractor derives). Billing, speed, quality,
// plugins, connectors and daily activity stay empty. Pure and stateless.
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/RetroSummary.h"

namespace tolva::RetroSummaryBuilder {

// Extracts every input's facts once; the cost is that of the extraction.
RetroSummary build(const std::vector<RetroConversationInput>& inputs);

// The report's own project key: trimmed and without trailing "/" (a lone "/" stays); absent for
// an absent or blank path. Case is kept, no tilde is expanded and the disk is not consulted.
std::optional<std::string> normalizedProjectPath(const std::optional<std::string>& path);

}  // namespace tolva::RetroSummaryBuilder
