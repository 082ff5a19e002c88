/*
 * Derives what a view shows for one skill from its per-host records. `installations` is a
 * `std::map` keyed by `SkillHostKind`, so every "first record" here means first in host order.
 * Each method only reads `installations` and `id`.
 */
#include "Skills/SkillCrossToolStatus.h"

#include "Skills/Internal/WebAddress.h"

namespace tolva {
namespace {

bool isGitHubAddress(const std::optional<std::string>& address) {
    if (!address) return false;
    const std::optional<std::string> host = webaddress::httpHost(*address);
    return host && webaddress::isInDomain(*host, kGitHubWebDomain);
}

}  // namespace

// `installedHostKinds` and `missingHostKinds` walk the same host list, so together they name each
// host exactly once.
std::vector<SkillHostKind> SkillCrossToolStatus::installedHostKinds() const {
    std::vector<SkillHostKind> hosts;
    for (SkillHostKind host : allCases<SkillHostKind>())
        if (installations.contains(host)) hosts.push_back(host);
    return hosts;
}

std::vector<SkillHostKind> SkillCrossToolStatus::missingHostKinds() const {
    std::vector<SkillHostKind> hosts;
    for (SkillHostKind host : allCases<SkillHostKind>())
        if (!installations.contains(host)) hosts.push_back(host);
    return hosts;
}

// The pointer stays valid until that map entry is erased.
const SkillRecord* SkillCrossToolStatus::primaryRecord() const {
    // Claude Code is the first host, so the map's first entry is its record when it has one.
    return installations.empty() ? nullptr : &installations.begin()->second;
}

std::string SkillCrossToolStatus::skillIdentifier() const {
    const SkillRecord* primary = primaryRecord();
    return primary ? primary->canonicalIdentifier() : id;
}

// Two passes: the first looks only for the preferred connector, and the second takes any runnable
// host. If the preferred connector runs no installed host, the first host with any connector wins.
std::optional<SkillHostKind> SkillCrossToolStatus::preferredRunnableHost(
    std::optional<ConnectorKind> preferredConnector) const {
    if (preferredConnector) {
        for (const auto& [host, record] : installations)
            if (runnableConnectorKind(host) == preferredConnector) return host;
    }
    for (const auto& [host, record] : installations)
        if (runnableConnectorKind(host)) return host;
    return std::nullopt;
}

std::optional<std::string> SkillCrossToolStatus::gitHubURL() const {
    const SkillRecord* primary = primaryRecord();
    if (!primary) return std::nullopt;
    // `repository` is tried before `homepage`. A non-GitHub `repository` does not stop a GitHub
    // `homepage` from being returned.
    for (const auto* link : {&primary->frontmatter.repository, &primary->frontmatter.homepage})
        if (isGitHubAddress(*link)) return *link;
    return std::nullopt;
}

// A plugin owner on any record wins over the primary record's author.
std::optional<std::string> SkillCrossToolStatus::npmPackageOwner() const {
    for (const auto& [host, record] : installations)
        if (record.npmPackageOwner) return record.npmPackageOwner;
    const SkillRecord* primary = primaryRecord();
    return primary ? primary->frontmatter.author : std::nullopt;
}

std::optional<std::string> SkillCrossToolStatus::skillDirectoryURL() const {
    const std::string identifier = skillIdentifier();
    // Encoded dots still read as a dot segment to a browser, which would leave the skills page.
    if (identifier.empty() || identifier == "." || identifier == "..") return std::nullopt;
    return std::string(kSkillDirectoryBaseAddress) + "/skills/" +
           webaddress::percentEncodedPathSegment(identifier);
}

}  // namespace tolva
