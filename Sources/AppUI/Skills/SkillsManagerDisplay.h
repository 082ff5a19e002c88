#pragma once
// What the skills manager's views show of the skills, as plain values: the sidebar's coverage
// texts and dot tooltips, the overview's figures and confirmation message, and a skill detail's
// chips, host cards and metadata rows. Pure functions of their inputs; no Qt.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/SkillHostKind.h"
#include "Platform/ZonedCalendar.h"
#include "Skills/SkillCrossToolStatus.h"
#include "Skills/SkillRecord.h"

namespace tolva::skillsdisplay {

// "3/8": the hosts that have the skill, of all eight.
std::string installationCountText(const SkillCrossToolStatus& status);
// "3/8 tools", the detail's coverage chip while a host lacks the skill.
std::string coverageText(const SkillCrossToolStatus& status);
// "Codex: installed", "Codex: not installed".
std::string hostDotTooltip(SkillHostKind host, bool installed);

struct SummaryMetric {
    std::string title;
    std::string value;  // a plain decimal integer
    bool operator==(const SummaryMetric&) const = default;
};
// "Unique Skills" (statuses), "Total Installs" (records), then one figure per host that has
// records, in host order.
std::vector<SummaryMetric> summaryMetrics(const std::vector<SkillCrossToolStatus>& statuses,
                                          const std::vector<SkillRecord>& records);

struct CoverageCounts {
    int allTools = 0;   // in every host
    int someTools = 0;  // in two or more, not all
    int oneTool = 0;
    bool operator==(const CoverageCounts&) const = default;
};
CoverageCounts coverageCounts(const std::vector<SkillCrossToolStatus>& statuses);

// "This will remove all <n> skill installations across all tools. This cannot be undone."
std::string uninstallAllMessage(std::size_t installationCount);

// The detail's chips: "v" + the primary record's version as stored; the npm owner verbatim.
std::optional<std::string> versionChipText(const SkillCrossToolStatus& status);

struct HostCard {
    enum class Action { none, install, remove };
    SkillHostKind host = SkillHostKind::claudeCode;
    bool installed = false;
    std::string statusText;  // "Installed" or "Not installed"
    // How the skill is invoked there: from the host's own record, else the primary record, else
    // the skill's identifier.
    std::string syntax;
    Action action = Action::none;  // remove the host's copy, or install the primary record
    bool operator==(const HostCard&) const = default;
};
// One card per host, in host order, installed or not.
std::vector<HostCard> hostCards(const SkillCrossToolStatus& status);

struct MetadataRow {
    std::string label;
    std::string value;
    bool isPath = false;  // the SKILL.md path, which reveals the file
    bool operator==(const MetadataRow&) const = default;
};
// Scope (its raw text capitalised: "Plugininstalled"), Directory, Allowed Tools (when given and
// not empty), Preamble Tier (when given), Type (when given, also empty), Path, Modified (the
// calendar's abbreviated date and short time).
std::vector<MetadataRow> metadataRows(const SkillRecord& record, const ZonedCalendar& calendar);

}  // namespace tolva::skillsdisplay
