/*
 * Tests the view of one skill across all the hosts that have it installed. Which hosts have it and
 * which lack it is reported in the host enum's order. It also covers which record counts as
 * primary and which installed host can run the skill for a given connector. It checks the owner
 * and the links drawn from the records' metadata. The GitHub link accepts only an http or https
 * address whose host is that domain or one of its subdomains.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Skills/SkillCrossToolStatus.h"
#include "SkillsTests/SkillTestSupport.h"

namespace tolva {
namespace {

using testing::makeRecord;

SkillCrossToolStatus statusIn(std::initializer_list<SkillHostKind> hosts,
                              const std::string& folder = "tidy") {
    SkillCrossToolStatus status;
    status.id = folder;
    // insert_or_assign means a host listed twice keeps only its last record.
    for (SkillHostKind host : hosts) status.installations.insert_or_assign(host, makeRecord(host, folder));
    return status;
}

TEST(SkillCrossToolStatusTests, InstalledAndMissingHostsFollowHostOrder) {
    const SkillCrossToolStatus status = statusIn({SkillHostKind::geminiCLI, SkillHostKind::claudeApp});
    // Installed hosts come back in host order, not in the order they were given.
    EXPECT_EQ(status.installedHostKinds(), (std::vector{SkillHostKind::claudeApp, SkillHostKind::geminiCLI}));
    EXPECT_EQ(status.missingHostKinds(),
              (std::vector{SkillHostKind::claudeCode, SkillHostKind::chatgpt, SkillHostKind::codex,
                           SkillHostKind::cursor, SkillHostKind::openCode, SkillHostKind::goose}));
}

TEST(SkillCrossToolStatusTests, PrimaryRecordIsClaudeCodesElseTheFirstInHostOrder) {
    SkillCrossToolStatus status = statusIn({SkillHostKind::goose, SkillHostKind::codex});
    ASSERT_NE(status.primaryRecord(), nullptr);
    // Without the favoured host, the primary record is the first installed host in host order.
    // Adding the favoured host makes it primary at once.
    EXPECT_EQ(status.primaryRecord()->hostKind, SkillHostKind::codex);
    status.installations.insert_or_assign(SkillHostKind::claudeCode,
                                          makeRecord(SkillHostKind::claudeCode, "1.0", "tidy"));
    EXPECT_EQ(status.primaryRecord()->hostKind, SkillHostKind::claudeCode);
    EXPECT_EQ(status.skillIdentifier(), "tidy");

    SkillCrossToolStatus empty;
    empty.id = "orphan";
    EXPECT_EQ(empty.primaryRecord(), nullptr);
    // With no records, the identifier falls back to the status id and both metadata lookups give
    // nullopt.
    EXPECT_EQ(empty.skillIdentifier(), "orphan");
    EXPECT_EQ(empty.gitHubURL(), std::nullopt);
    EXPECT_EQ(empty.npmPackageOwner(), std::nullopt);
}

TEST(SkillCrossToolStatusTests, PreferredRunnableHostTriesThePreferredConnectorThenAnyRunnableHost) {
    const SkillCrossToolStatus cursorOnly = statusIn({SkillHostKind::cursor});
    for (auto connector : {std::optional<ConnectorKind>(), std::optional(ConnectorKind::claude)})
        EXPECT_EQ(cursorOnly.preferredRunnableHost(connector), std::nullopt);

    const SkillCrossToolStatus both = statusIn({SkillHostKind::codex, SkillHostKind::geminiCLI});
    EXPECT_EQ(both.preferredRunnableHost(ConnectorKind::gemini), SkillHostKind::geminiCLI);
    // The connector's own host wins when it is installed. Otherwise the first runnable host in
    // host order is picked, skipping any host ahead of it that cannot run skills.
    EXPECT_EQ(both.preferredRunnableHost(ConnectorKind::claude), SkillHostKind::codex);
    EXPECT_EQ(both.preferredRunnableHost(std::nullopt), SkillHostKind::codex);
    EXPECT_EQ(statusIn({SkillHostKind::cursor, SkillHostKind::openCode})
                  .preferredRunnableHost(ConnectorKind::copilot),
              SkillHostKind::openCode);
}

TEST(SkillCrossToolStatusTests, GitHubLinkNeedsHttpOrHttpsAndAHostOnGitHubsDomain) {
    struct Case {
        const char* address;
        bool accepted;
    };
    // The scheme is matched ignoring case, and a numeric port or a user part is allowed. Refused
    // are lookalike hosts and the domain appearing only in the user part, path or query. Also
    // refused are a backslash before @, other schemes, and scp-style or scheme-less text. Spaces,
    // a percent-encoded dot, a bad port, a trailing dot and an empty host are refused too.
    const Case cases[] = {
        {"https://github.com/acme/tidy", true},
        {"http://github.com/acme/tidy", true},
        {"HTTPS://GitHub.COM/acme/tidy", true},
        {"https://gist.github.com/acme/1", true},
        {"https://github.com:443/acme", true},
        {"https://user@github.com/acme", true},
        {"https://github.com", true},
        {"https://github.com.evil.example/acme", false},
        {"https://evilgithub.com/acme", false},
        {"https://github.com@evil.example/acme", false},
        {"https://evil.example\\@github.com/acme", false},
        {"https://evil.example/github.com", false},
        {"https://evil.example?github.com", false},
        {"javascript://github.com/%0Aalert(1)", false},
        {"file://github.com/etc/passwd", false},
        {"ssh://git@github.com/acme/tidy", false},
        {"git@github.com:acme/tidy.git", false},
        {"github.com/acme/tidy", false},
        {"https:github.com/acme", false},
        {" https://github.com/acme", false},
        {"https://github.com/acme tidy", false},
        {"https://github%2Ecom/acme", false},
        {"https://github.com:x/acme", false},
        {"https://github.com./acme", false},
        {"https:///github.com", false},
    };
    for (const Case& c : cases) {
        SkillCrossToolStatus status = statusIn({SkillHostKind::codex});
        // Each case starts from a fresh status whose only record carries the address as its
        // repository.
        status.installations.at(SkillHostKind::codex).frontmatter.repository = c.address;
        EXPECT_EQ(status.gitHubURL().has_value(), c.accepted) << c.address;
    }
}

TEST(SkillCrossToolStatusTests, GitHubLinkPrefersTheRepositoryAndFallsBackToTheHomepage) {
    SkillCrossToolStatus status = statusIn({SkillHostKind::codex});
    SkillFrontmatter& frontmatter = status.installations.at(SkillHostKind::codex).frontmatter;
    frontmatter.repository = "https://gitlab.example/acme/tidy";
    frontmatter.homepage = "https://github.com/acme/tidy";
    // A repository on another site is passed over for a GitHub homepage, but a GitHub repository
    // wins over the homepage.
    EXPECT_EQ(status.gitHubURL(), "https://github.com/acme/tidy");
    frontmatter.repository = "https://github.com/acme/tidy-repo";
    EXPECT_EQ(status.gitHubURL(), "https://github.com/acme/tidy-repo");
}

TEST(SkillCrossToolStatusTests, OwnerIsTheFirstPluginOwnerElseThePrimaryAuthor) {
    SkillCrossToolStatus status = statusIn({SkillHostKind::claudeCode, SkillHostKind::codex});
    status.installations.at(SkillHostKind::claudeCode).frontmatter.author = "Al";
    EXPECT_EQ(status.npmPackageOwner(), "Al");
    status.installations.at(SkillHostKind::codex).npmPackageOwner = "acme";
    // Once any record carries a package owner, it outranks the primary record's author, even when
    // that record is not primary.
    EXPECT_EQ(status.npmPackageOwner(), "acme");
}

TEST(SkillCrossToolStatusTests, DirectoryAddressPercentEncodesTheIdentifier) {
    EXPECT_EQ(statusIn({SkillHostKind::codex}, "tidy").skillDirectoryURL(), "https://skills.sh/skills/tidy");
    EXPECT_EQ(statusIn({SkillHostKind::codex}, "a b/../c?d#e").skillDirectoryURL(),
              "https://skills.sh/skills/a%20b%2F..%2Fc%3Fd%23e");
    EXPECT_EQ(statusIn({SkillHostKind::codex}, "caf\u00E9~v1.2_x-y").skillDirectoryURL(),
              "https://skills.sh/skills/caf%C3%A9~v1.2_x-y");
    // An identifier of ".." gives no address instead of being encoded, and a status with no
    // records gives none either.
    EXPECT_EQ(statusIn({SkillHostKind::codex}, "..").skillDirectoryURL(), std::nullopt);
    SkillCrossToolStatus noRecords;
    EXPECT_EQ(noRecords.skillDirectoryURL(), std::nullopt);
}

}  // namespace
}  // namespace tolva
