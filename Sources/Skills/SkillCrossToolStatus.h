#pragma once
// One skill across all hosts: its records keyed by host, and what the skills manager shows of it
// (where it is installed and missing, which host can run it, its links). Built by a scan; not
// compared (views tell statuses apart by `id`).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppCore/SkillHostKind.h"
#include "Skills/SkillRecord.h"

namespace tolva {

// GitHub's public web domain: a front-matter link is a GitHub link when its host is this or one of
// its subdomains.
inline constexpr std::string_view kGitHubWebDomain = "github.com";
// The web skills directory whose page "/skills/<identifier>" a status links to, and its short name.
inline constexpr std::string_view kSkillDirectoryBaseAddress = "https://skills.sh";
inline constexpr std::string_view kSkillDirectoryShortName = "skills.sh";

struct SkillCrossToolStatus {
    std::string id;  // the canonical identifier its records share
    std::string name;
    std::string skillDescription;
    // At most one record per host; iterated in host order, which fixes every "first record" below.
    std::map<SkillHostKind, SkillRecord> installations;
    std::optional<std::int64_t> usageCount;  // never set by a scan

    // The hosts that have / lack the skill, in host order.
    std::vector<SkillHostKind> installedHostKinds() const;
    std::vector<SkillHostKind> missingHostKinds() const;

    // Claude Code's record, else the first in host order; null without records. Points into
    // `installations`.
    const SkillRecord* primaryRecord() const;
    // The primary record's canonical identifier, else `id`.
    std::string skillIdentifier() const;

    // The first installed host (host order) run by the preferred connector; failing that the first
    // installed host run by any connector; absent when no installed host is runnable.
    std::optional<SkillHostKind> preferredRunnableHost(std::optional<ConnectorKind> preferredConnector) const;

    // The primary record's front-matter `repository`, else `homepage`, whichever first is an http or
    // https address on GitHub's domain (kGitHubWebDomain or a subdomain); absent otherwise.
    std::optional<std::string> gitHubURL() const;
    // The first record's plugin owner (host order), else the primary record's front-matter author.
    std::optional<std::string> npmPackageOwner() const;
    // kSkillDirectoryBaseAddress + "/skills/" + the percent-encoded `skillIdentifier()`; absent when
    // the identifier is empty, "." or "..".
    std::optional<std::string> skillDirectoryURL() const;
};

}  // namespace tolva
