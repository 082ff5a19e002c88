#include "AppUI/Skills/SkillsManagerDisplay.h"

#include "AppCore/EnumText.h"
#include "AppCore/JoinedText.h"
#include "Platform/UnicodeCharacters.h"

namespace tolva::skillsdisplay {
namespace {

constexpr std::size_t kHostCount = allCases<SkillHostKind>().size();

}  // namespace

std::string installationCountText(const SkillCrossToolStatus& status) {
    return std::to_string(status.installations.size()) + "/" + std::to_string(kHostCount);
}

std::string coverageText(const SkillCrossToolStatus& status) {
    return installationCountText(status) + " tools";
}

std::string hostDotTooltip(SkillHostKind host, bool installed) {
    return std::string(displayName(host)) + (installed ? ": installed" : ": not installed");
}

std::vector<SummaryMetric> summaryMetrics(const std::vector<SkillCrossToolStatus>& statuses,
                                          const std::vector<SkillRecord>& records) {
    std::vector<SummaryMetric> metrics = {{"Unique Skills", std::to_string(statuses.size())},
                                          {"Total Installs", std::to_string(records.size())}};
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        std::size_t count = 0;
        for (const SkillRecord& record : records) count += record.hostKind == host ? 1 : 0;
        if (count > 0) metrics.push_back({std::string(displayName(host)), std::to_string(count)});
    }
    return metrics;
}

CoverageCounts coverageCounts(const std::vector<SkillCrossToolStatus>& statuses) {
    CoverageCounts counts;
    for (const SkillCrossToolStatus& status : statuses) {
        const std::size_t hosts = status.installations.size();
        if (hosts == kHostCount) {
            ++counts.allTools;
        } else if (hosts >= 2) {
            ++counts.someTools;
        } else if (hosts == 1) {
            ++counts.oneTool;
        }
    }
    return counts;
}

std::string uninstallAllMessage(std::size_t installationCount) {
    return "This will remove all " + std::to_string(installationCount) +
           " skill installations across all tools. This cannot be undone.";
}

std::optional<std::string> versionChipText(const SkillCrossToolStatus& status) {
    const SkillRecord* primary = status.primaryRecord();
    if (!primary || !primary->version) return std::nullopt;
    return "v" + *primary->version;
}

std::vector<HostCard> hostCards(const SkillCrossToolStatus& status) {
    const SkillRecord* primary = status.primaryRecord();
    std::vector<HostCard> cards;
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        HostCard card;
        card.host = host;
        const auto own = status.installations.find(host);
        card.installed = own != status.installations.end();
        card.statusText = card.installed ? "Installed" : "Not installed";
        const SkillRecord* record = card.installed ? &own->second : primary;
        card.syntax = record ? skillInvocationSyntax(host, *record)
                             : skillInvocationSyntax(host, status.skillIdentifier());
        card.action = card.installed ? HostCard::Action::remove
                                     : (primary ? HostCard::Action::install : HostCard::Action::none);
        cards.push_back(std::move(card));
    }
    return cards;
}

std::vector<MetadataRow> metadataRows(const SkillRecord& record, const ZonedCalendar& calendar) {
    const SkillFrontmatter& front = record.frontmatter;
    std::vector<MetadataRow> rows = {{"Scope", text::capitalized(rawValue(record.scope))},
                                     {"Directory", record.directoryName}};
    if (front.allowedTools && !front.allowedTools->empty())
        rows.push_back({"Allowed Tools", joinedText(*front.allowedTools, ", ")});
    if (front.preambleTier) rows.push_back({"Preamble Tier", std::to_string(*front.preambleTier)});
    if (front.type) rows.push_back({"Type", *front.type});
    rows.push_back({"Path", record.sourcePath, true});
    rows.push_back({"Modified", calendar.abbreviatedDateTime(record.fileModifiedAt)});
    return rows;
}

}  // namespace tolva::skillsdisplay
