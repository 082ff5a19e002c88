/*
 * Tests SkillScanService::scanAll, which reads each host's skills folders under a home, plus the
 * Claude plugins file, into SkillRecords. It also tests buildCrossToolStatuses, which groups
 * records by canonical identifier. Fixture tests write files into a temporary home and scan with a
 * runtime environment rooted there. Results are compared in order, so host order and order within
 * a host are part of the contract.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>

#include "Skills/SkillScanService.h"
#include "SkillsTests/SkillTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::makeRecord;
using testing::skillText;
using testing::TemporaryDirectory;

// Reduces records to their ids so the scan order can be compared as one list.
std::vector<std::string> idsOf(const std::vector<SkillRecord>& records) {
    std::vector<std::string> ids;
    for (const SkillRecord& record : records) ids.push_back(record.id());
    return ids;
}

class SkillScanServiceTests : public ::testing::Test {
protected:
    std::vector<SkillRecord> scan() const {
        return SkillScanService::scanAll(AppRuntimeEnvironment(home.path()));
    }
    void writePlugins(const std::string& json) const {
        // Writes the plugin index at the fixed location the scan reads under the home.
        home.write(".claude/plugins/installed_plugins.json", json);
    }

    TemporaryDirectory home;
};

TEST_F(SkillScanServiceTests, FindsSkillFoldersOfEveryHostInHostOrder) {
    home.write(".gemini/skills/zeta/SKILL.md", skillText("zeta"));
    home.write(".claude/skills/b-skill/SKILL.md", skillText("b"));
    home.write(".claude/skills/a-skill/SKILL.md", skillText("a"));
    home.write(".config/opencode/skill/my-skill/SKILL.md", skillText("old"));
    home.write(".config/opencode/skills/my-skill/SKILL.md", skillText("new"));
    home.write("Library/Application Support/Claude/skills/app/SKILL.md", "No front matter.");
    home.write(".config/Claude/skills/desk/SKILL.md", "No front matter.");
    home.write("elsewhere/linked/SKILL.md", skillText("linked"));
    testing::makeLink(home.path() / "elsewhere/linked", home.path() / ".cursor/skills/linked");

    // Hosts come in this fixed order, and folders sort by name within one host, so a-skill
    // precedes b-skill though written later. Both opencode skill and skills folders are scanned,
    // giving the same id twice. Claude app skills come from two places, a linked folder is
    // followed, and text without front matter still counts.
    EXPECT_EQ(idsOf(scan()),
              (std::vector<std::string>{"claudeCode:a-skill", "claudeCode:b-skill", "claudeApp:app",
                                        "claudeApp:desk", "cursor:linked", "openCode:my-skill",
                                        "openCode:my-skill", "geminiCLI:zeta"}));
}

TEST_F(SkillScanServiceTests, PassesOverWhatIsNotASkillFolder) {
    home.write(".claude/skills/.hidden/SKILL.md", skillText("hidden"));
    home.write(".claude/skills/SKILL.md", skillText("loose"));
    home.write(".claude/skills/no-skill-file/README.md", "x");
    home.write(".claude/skills/not-utf8/SKILL.md", "---\nname: \xFF\n---\n");
    home.write(".claude/skills/skill-is-folder/SKILL.md/inner", "x");
    home.write(".claude/skills/kept/SKILL.md", skillText("kept"));
    home.write(".codex/skills", "a file where the folder should be");
    fs::create_directories(home.path() / ".cursor/skills/piped");
    ASSERT_EQ(::mkfifo((home.path() / ".cursor/skills/piped/SKILL.md").c_str(), 0600), 0);
    testing::makeLink(home.path() / "nowhere", home.path() / ".goose/skills");

    // Skipped: a dot folder, a loose SKILL.md, a folder without one, non-UTF-8 text, a SKILL.md
    // that is a folder or a FIFO, a skills path that is a file, and a dangling link as the skills
    // root.
    EXPECT_EQ(idsOf(scan()), std::vector<std::string>{"claudeCode:kept"});
}

TEST_F(SkillScanServiceTests, BuildsTheRecordFromTheFileAndItsFolder) {
    const fs::path file = home.write(".codex/skills/pdf-tools/SKILL.md",
                                     "---\ndescription: Reads PDFs\nversion: 2.1\n---\n\n# /pdf\n");
    // The second timeval is the modification time, 1700000000 s plus 500000 µs, so fileModifiedAt
    // must keep the fraction as 1700000000.5.
    const struct timeval times[2] = {{1700000000, 0}, {1700000000, 500000}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
    home.write(".codex/skills/pdf-OCR/SKILL.md", "Plain body");

    const std::vector<SkillRecord> records = scan();
    ASSERT_EQ(records.size(), 2u);
    const SkillRecord& ocr = records[0];
    // Without a front matter name, the display name comes from the folder: dashes become spaces,
    // and each word is capitalised with the rest lowered, so pdf-OCR gives Pdf Ocr.
    EXPECT_EQ(ocr.name, "Pdf Ocr");
    EXPECT_EQ(ocr.skillDescription, "");
    EXPECT_EQ(ocr.bodyMarkdown, "Plain body");
    const SkillRecord& tools = records[1];
    EXPECT_EQ(tools.directoryName, "pdf-tools");
    EXPECT_EQ(tools.name, "Pdf Tools");
    EXPECT_EQ(tools.skillDescription, "Reads PDFs");
    EXPECT_EQ(tools.version, "2.1");
    EXPECT_EQ(tools.sourcePath, file.string());
    EXPECT_EQ(tools.scope, SkillScope::global);
    EXPECT_EQ(tools.hostKind, SkillHostKind::codex);
    EXPECT_EQ(tools.bodyMarkdown, "# /pdf");
    EXPECT_DOUBLE_EQ(tools.fileModifiedAt, 1700000000.5);
    // Skills found in host folders carry no package owner; only plugin entries can set one.
    EXPECT_EQ(tools.npmPackageOwner, std::nullopt);
}

TEST_F(SkillScanServiceTests, AnEmptyQuotedNameGivesAnEmptyDisplayName) {
    home.write(".codex/skills/named-folder/SKILL.md", "---\nname: \"\"\n---\n");
    const std::vector<SkillRecord> records = scan();
    ASSERT_EQ(records.size(), 1u);
    // An empty quoted name counts as set, so there is no fallback to the folder name.
    EXPECT_EQ(records[0].name, "");
}

TEST_F(SkillScanServiceTests, PluginSkillsComeLastWithTheirOwners) {
    home.write(".claude/skills/own/SKILL.md", skillText("own"));
    const fs::path linter = home.write("plugins-cache/linter/1.4.0/SKILL.md", skillText("linter"));
    home.write("plugins-cache/bare/SKILL.md", skillText("bare"));
    home.write("plugins-cache/scoped/SKILL.md", skillText("scoped"));
    const std::string cache = home.string() + "/plugins-cache/";
    // Within acme@market, entries with a missing folder, no installPath or a non-string path add
    // nothing, while the valid one still counts. The mixed@x and object@x keys add no records
    // either, given the total of four.
    writePlugins(R"({"version": 2, "plugins": {
        "acme@market": [{"installPath": ")" +
                 cache + R"(linter/1.4.0", "scope": "user"},
                        {"installPath": ")" +
                 cache + R"(missing"}, {"other": 1}, {"installPath": 7}],
        "bare": [{"installPath": ")" +
                 cache + R"(bare/"}],
        "@scoped": [{"installPath": ")" +
                 cache + R"(scoped"}],
        "mixed@x": [{"installPath": ")" +
                 cache + R"(bare"}, 3],
        "object@x": {"installPath": ")" +
                 cache + R"(bare"}}})");

    const std::vector<SkillRecord> records = scan();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].id(), "claudeCode:own");
    std::vector<std::pair<std::string, std::optional<std::string>>> plugins;
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].scope, SkillScope::pluginInstalled);
        EXPECT_EQ(records[i].hostKind, SkillHostKind::claudeCode);
        plugins.emplace_back(records[i].directoryName, records[i].npmPackageOwner);
    }
    // Only the order among plugin records is left open, so they are sorted before comparing.
    std::sort(plugins.begin(), plugins.end());
    EXPECT_EQ(plugins, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                           {"1.4.0", "acme"}, {"bare", std::nullopt}, {"scoped", ""}}));
    const auto versioned =
        std::find_if(records.begin(), records.end(), [](auto& r) { return r.directoryName == "1.4.0"; });
    EXPECT_EQ(versioned->sourcePath, linter.string());
    // The plugin folder 1.4.0 is version-like, so its identifier comes from the front matter name.
    EXPECT_EQ(versioned->canonicalIdentifier(), "linter");
}

TEST_F(SkillScanServiceTests, AMalformedPluginsFileGivesNoPluginSkills) {
    home.write("cache/p/SKILL.md", skillText("p"));
    const std::string entry = R"([{"installPath": ")" + home.string() + R"(/cache/p"}])";
    // Invalid JSON, a top-level array, plugins given as an array, no plugins key, or a truncated
    // object each give no plugin records.
    for (const std::string& json :
         {std::string("not json"), "[" + entry + "]", R"({"plugins": )" + entry + "}",
          R"({"other": {"p@x": )" + entry + "}}", R"({"plugins": {"p@x": )" + entry + "}"}) {
        writePlugins(json);
        EXPECT_TRUE(scan().empty()) << json;
    }
    // An escaped NUL inside installPath makes the entry unusable.
    writePlugins(R"({"plugins": {"p@x": [{"installPath": ")" + home.string() + R"(/cache/p\u0000/etc"}]}})");
    EXPECT_TRUE(scan().empty());
    writePlugins(R"({"plugins": {"p@x": )" + entry + "}}");
    // The same entry in a well-formed file yields one record, showing the empty results above came
    // from file shape alone.
    EXPECT_EQ(scan().size(), 1u);
}

TEST(SkillCrossToolStatusBuildTests, GroupsByIdentifierAndSortsByInstallationsThenName) {
    std::vector<SkillRecord> records = {
        makeRecord(SkillHostKind::codex, "tidy", "Codex Tidy"),
        makeRecord(SkillHostKind::cursor, "tidy"),
        makeRecord(SkillHostKind::goose, "beta"),
        makeRecord(SkillHostKind::goose, "Alpha"),
        makeRecord(SkillHostKind::claudeCode, "1.0.0", "tidy"),
    };
    records[4].name = "Claude Tidy";
    SkillRecord plugin = makeRecord(SkillHostKind::claudeCode, "tidy", "Plugin Tidy");
    plugin.scope = SkillScope::pluginInstalled;
    records.push_back(plugin);

    // Four tidy records group under one identifier, including the 1.0.0 folder through its front
    // matter name. Claude Code appears twice there, and the plugin record takes that host's slot
    // and gives the group its display name. Groups sort by installation count, then name, so tidy
    // with three hosts leads Alpha and beta.
    const std::vector<SkillCrossToolStatus> statuses = SkillScanService::buildCrossToolStatuses(records);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].id, "tidy");
    EXPECT_EQ(statuses[0].name, "Plugin Tidy");
    EXPECT_EQ(statuses[0].installedHostKinds(),
              (std::vector{SkillHostKind::claudeCode, SkillHostKind::codex, SkillHostKind::cursor}));
    EXPECT_EQ(statuses[0].installations.at(SkillHostKind::claudeCode).scope, SkillScope::pluginInstalled);
    EXPECT_EQ(statuses[0].usageCount, std::nullopt);
    EXPECT_EQ(statuses[1].id, "Alpha");
    EXPECT_EQ(statuses[2].id, "beta");

    const std::vector<SkillCrossToolStatus> codexFirst =
        SkillScanService::buildCrossToolStatuses({records[0], records[1]});
    // Without a plugin record, the display name comes from the first record in input order.
    EXPECT_EQ(codexFirst[0].name, "Codex Tidy");
}

}  // namespace
}  // namespace tolva
