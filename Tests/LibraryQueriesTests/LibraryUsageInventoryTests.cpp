/*
 * Tests the usage inventory query, which sets the capability files found under the home folder and
 * the selected conversations' project folders against the facts and links recorded for those
 * conversations. The fixture stores five claude conversations and one codex conversation: one has
 * a project folder, one is hidden and has its own folder. Each test writes files into the
 * temporary home, adds facts at chosen times and links, then runs `analyzeUsage`. It compares each
 * section's used and unused rows as flat strings. The first test also checks that forcing the
 * query into parts renders exactly the same JSON.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LibraryQueries/Internal/ParallelScan.h"
#include "QueryLibraryFixture.h"

namespace tolva {
namespace {

using testing::QueryLibrary;
using Rows = std::vector<std::string>;

// Each row as "name count source" (count and source only where present).
Rows rows(const JSONValue& section, const std::string& key) {
    // Flattens each row into one string so a whole section compares as one vector; rows without a
    // count or source just omit that part.
    Rows out;
    for (const JSONValue& row : *section.member(key)->arrayValue()) {
        std::string text = *row.member("name")->stringValue();
        if (const JSONValue* count = row.member("conversation_count"))
            text += " " + std::to_string(int(*count->numberValue()));
        if (const JSONValue* source = row.member("source")) text += " " + *source->stringValue();
        out.push_back(text);
    }
    return out;
}

class LibraryUsageInventoryTest : public ::testing::Test {
protected:
    // Four visible claude conversations c1–c4 share one installation, but only c1 has a project
    // folder. Facts are added per test, so c3 and c4 stay without usage unless a test inserts
    // some.
    LibraryUsageInventoryTest() {
        const std::string project = (home() / "work/app").string();
        const SourceInstallation installation = testing::makeInstallation("inst");
        ConversationRecord c1 = testing::makeConversation("c1", installation);
        // The trailing slash is kept on purpose: the tests still expect c1's folder to be scanned
        // and its local skill listed as "~/work/app/...".
        c1.projectPath = project + "/";
        ConversationRecord c2 = testing::makeConversation("c2", installation);
        ConversationRecord hidden = testing::makeConversation("hidden", installation);
        // A hidden conversation with its own project folder; the first test expects neither its
        // skill fact nor its folder's skill to appear.
        hidden.isHidden = true;
        hidden.projectPath = (home() / "secret").string();
        // The only codex conversation, in a separate installation, so source-kind filters can
        // select or drop it.
        ConversationRecord other =
            testing::makeConversation("other", testing::makeInstallation("inst2", SourceKind::codex));
        library.store(
            testing::makeBatch(installation, {c1, c2, hidden, testing::makeConversation("c3", installation),
                                              testing::makeConversation("c4", installation)}));
        library.store(testing::makeBatch(testing::makeInstallation("inst2", SourceKind::codex), {other}));
    }

    // The temporary home. Every written path, and the "~/" prefix in expected sources, is relative
    // to it.
    std::filesystem::path home() const { return library.environment().homeDirectory; }
    // Creates missing parent folders first. The default empty content is enough, because the tests
    // expect an empty SKILL.md to be listed by its folder name.
    void write(const std::string& relative, const std::string& content = "") {
        const std::filesystem::path path = home() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
    }
    void link(const std::string& source, const std::string& linked, ConnectorKind kind, Date createdAt) {
        ConversationLink l;
        // The id is built from the two ends, e.g. "c1->c9", so each pair saved here gets its own
        // row.
        l.id = source + "->" + linked;
        l.sourceConversationID = source;
        l.linkedConversationID = linked;
        l.connectorKind = kind;
        l.createdAt = createdAt;
        library.db().saveConversationLink(l);
    }

    QueryLibrary library;
};

TEST_F(LibraryUsageInventoryTest, UsedAndUnusedCapabilitiesOfTheSelectedConversations) {
    write(".claude/skills/Deploy/SKILL.md");
    write(".claude/skills/unused-skill/SKILL.md");
    write(".codex/skills/Deploy/SKILL.md");  // the Claude Code folder registered it first
    write(".codex/commands/ship.md");
    // Declares two hooks and allows a github MCP tool. The expected rows draw the hook PreToolUse,
    // the unused hook Stop and the used MCP github from this file.
    write(
        ".claude/settings.json",
        R"({"hooks": {"PreToolUse": [], "Stop": []}, "permissions": {"allow": ["mcp__github__create_issue"]}})");
    // Malformed settings that the query must tolerate: the test still expects no warnings.
    write(".claude/settings.local.json", "{not json");
    // Names an MCP server and a plugin that no selected conversation uses, so both are expected as
    // unused rows sourced from this file.
    write(".codex/config.toml", "[mcp_servers.linear]\n[plugins.review-skill]\n");
    // The plugin "superpowers@tools" is expected as used through the skill fact
    // "superpowers:brainstorm".
    write(".claude/plugins/installed_plugins.json", R"({"plugins": {"superpowers@tools": {}}})");
    write("work/app/.claude/skills/local/SKILL.md");
    write("secret/.claude/skills/hidden-project/SKILL.md");  // only a hidden conversation's folder

    using Type = AnalyticsFactType;
    library.insertFact("c1", Type::skill, "Deploy", 100);  // exactly at `since`
    library.insertFact("c2", Type::skill, "Deploy", 150);
    library.insertFact("c2", Type::skill, "superpowers:brainstorm", 150);
    library.insertFact("c1", Type::tool, "mcp__linear__create_issue", 200);  // exactly at `until`
    // A second use of the same tool in the same conversation. The expected count stays 1, because
    // rows count conversations, not uses.
    library.insertFact("c1", Type::tool, "mcp__linear__create_issue", 150);
    library.insertFact("c2", Type::tool, "Read", 150);
    library.insertFact("c2", Type::hook, "PreToolUse:Bash", 150);
    library.insertFact("c2", Type::command, "ship", 150);
    library.insertFact("c1", Type::mcp, "github", 150);
    // Just past `until` and just before `since`, so neither "late" nor "early" may appear
    // anywhere.
    library.insertFact("c1", Type::skill, "late", 200.001);
    library.insertFact("c1", Type::tool, "early", 99.999);
    library.insertFact("hidden", Type::skill, "hidden-skill", 150);
    library.insertFact("other", Type::skill, "other-source", 150);
    link("other", "c1", ConnectorKind::claude, 5);  // an unselected source still counts
    // Two codex links from the same conversation give "Codex 1": one conversation, not two links.
    link("c1", "c9", ConnectorKind::codex, 10);
    link("c1", "c8", ConnectorKind::codex, 20);
    link("other", "c7", ConnectorKind::gemini, 30);  // touches no selected conversation

    AnalyticsFilters filters;
    // Selecting only claude drops "other" from the selection, while its link into c1 still counts
    // for the Claude Code connector.
    filters.sourceKinds = {SourceKind::claude};
    filters.since = 100;
    filters.until = 200;
    const TolvaQueryResult result = library.service().analyzeUsage(filters, home());
    EXPECT_TRUE(result.warnings.empty());
    const JSONValue& data = result.data;
    const JSONValue& entities = *data.member("entities");

    // Deploy's count of 2 comes from c1 at 100 and c2 at 150. Its source is the claude copy, not
    // the codex one. The plugin skill has no file, so its row has no source.
    EXPECT_EQ(rows(data, "used_skills"),
              (Rows{"Deploy 2 ~/.claude/skills/Deploy/SKILL.md", "superpowers:brainstorm 1"}));
    EXPECT_EQ(rows(data, "unused_skills"),
              (Rows{"local ~/work/app/.claude/skills/local/SKILL.md", "ship ~/.codex/commands/ship.md",
                    "unused-skill ~/.claude/skills/unused-skill/SKILL.md"}));
    // 4 available is the three unused rows plus Deploy. The used count of 2 includes the row that
    // has no file.
    EXPECT_EQ(JSONRendering::render(*data.member("summary"), false),
              "{\"total_available\":4,\"unused_count\":3,\"used_count\":2}");

    const JSONValue& commands = *entities.member("commands");
    EXPECT_EQ(rows(commands, "used"), (Rows{"ship 1 ~/.codex/commands/ship.md"}));
    EXPECT_EQ(rows(commands, "unused"), Rows{});
    const JSONValue& hooks = *entities.member("hooks");
    EXPECT_EQ(rows(hooks, "used"), (Rows{"PreToolUse:Bash 1 ~/.claude/settings.json"}));
    EXPECT_EQ(rows(hooks, "unused"), (Rows{"Stop ~/.claude/settings.json"}));
    const JSONValue& mcps = *entities.member("mcps");
    EXPECT_EQ(rows(mcps, "used"), (Rows{"github 1 ~/.claude/settings.json"}));
    EXPECT_EQ(rows(mcps, "unused"), (Rows{"linear ~/.codex/config.toml"}));
    const JSONValue& plugins = *entities.member("plugins");
    EXPECT_EQ(rows(plugins, "used"), (Rows{"superpowers@tools 1 ~/.claude/plugins/installed_plugins.json"}));
    EXPECT_EQ(rows(plugins, "unused"), (Rows{"review-skill ~/.codex/config.toml"}));
    const JSONValue& connectors = *entities.member("connectors");
    // Connector rows carry "tolva" as their source. Links are the only inputs shown for the
    // connector section.
    EXPECT_EQ(rows(connectors, "used"), (Rows{"Claude Code 1 tolva", "Codex 1 tolva"}));
    // The gemini link touches only "other", so Gemini CLI stays unused next to the two kinds that
    // have no link at all.
    EXPECT_EQ(rows(connectors, "unused"),
              (Rows{"Gemini CLI tolva", "GitHub Copilot CLI tolva", "OpenCode tolva"}));
    const JSONValue& tools = *entities.member("tools");
    EXPECT_EQ(rows(tools, "used"), (Rows{"mcp__linear__create_issue 1", "Read 1"}));
    EXPECT_EQ(JSONRendering::render(*tools.member("summary"), false), "{\"used_count\":2}");

    // The first used tool's last use is the fact at `until` = 200, which beats the one at 150; 200
    // seconds after the epoch renders as 00:03:20.
    const JSONValue& lastUsed = *(*tools.member("used")->arrayValue())[0].member("last_used");
    EXPECT_EQ(*lastUsed.stringValue(), "1970-01-01T00:03:20.000Z");

    // Read in parts as a large library is, the answer is the same.
    forcePartCountForTesting(3);
    const TolvaQueryResult inParts = library.service().analyzeUsage(filters, home());
    // Restores the default before any assertion, so a failure cannot leave the part count forced
    // for later tests.
    forcePartCountForTesting(0);
    EXPECT_EQ(JSONRendering::render(inParts.data, false), JSONRendering::render(data, false));
}

// Only `since` is set. There is no source filter, so c1 stays selected even though its only fact,
// at 50, falls before the window.
TEST_F(LibraryUsageInventoryTest, AWindowWithoutFactsStillScansTheSelectedProjectFolders) {
    write("work/app/.claude/skills/local/SKILL.md");
    library.insertFact("c1", AnalyticsFactType::skill, "local", 50);
    AnalyticsFilters filters;
    filters.since = 1000;
    const JSONValue data = library.service().analyzeUsage(filters, home()).data;
    EXPECT_EQ(rows(data, "used_skills"), Rows{});
    // The local skill is still listed, as unused, because c1's project folder is scanned
    // regardless of facts.
    EXPECT_EQ(rows(data, "unused_skills"), (Rows{"local ~/work/app/.claude/skills/local/SKILL.md"}));
}

TEST_F(LibraryUsageInventoryTest, ASmallSelectionReadsOnlyItsOwnFacts) {
    write(".claude/skills/Deploy/SKILL.md");
    library.insertFact("c2", AnalyticsFactType::skill, "Deploy", 10);
    library.insertFact("c1", AnalyticsFactType::skill, "Deploy", 20);
    library.insertFact("c2", AnalyticsFactType::tool, "Read", 30);
    library.insertFact("c2", AnalyticsFactType::tool, "Read", 40);
    library.insertFact("c3", AnalyticsFactType::tool, "Edit", 50);
    AnalyticsFilters filters;
    // Selecting by id leaves out c1's Deploy fact and c3's Edit fact.
    filters.conversationIDs = {"c2"};
    const JSONValue data = library.service().analyzeUsage(filters, home()).data;
    EXPECT_EQ(rows(data, "used_skills"), (Rows{"Deploy 1 ~/.claude/skills/Deploy/SKILL.md"}));
    // c2's two Read facts still count as one conversation.
    EXPECT_EQ(rows(*data.member("entities")->member("tools"), "used"), (Rows{"Read 1"}));
}

TEST_F(LibraryUsageInventoryTest, NoSelectedConversationUsesNothingAndScansOnlyTheHomeFolder) {
    write("work/app/.claude/skills/local/SKILL.md");
    write(".claude/skills/global/SKILL.md");
    library.insertFact("c1", AnalyticsFactType::tool, "Read", 50);
    link("c1", "c2", ConnectorKind::codex, 10);
    AnalyticsFilters filters;
    // No stored conversation is gemini, so nothing is selected and c1's project folder is not
    // scanned.
    filters.sourceKinds = {SourceKind::gemini};
    const JSONValue data = library.service().analyzeUsage(filters, home()).data;
    EXPECT_EQ(rows(data, "used_skills"), Rows{});
    EXPECT_EQ(rows(data, "unused_skills"), (Rows{"global ~/.claude/skills/global/SKILL.md"}));
    const JSONValue& entities = *data.member("entities");
    EXPECT_EQ(rows(*entities.member("connectors"), "used"), Rows{});
    // All five connector kinds are unused. The link from c1 does not count, because c1 is not
    // selected.
    EXPECT_EQ(rows(*entities.member("connectors"), "unused").size(), 5u);
    // With nothing used, the tools section still renders all three keys, with empty arrays and a
    // zero count.
    EXPECT_EQ(JSONRendering::render(*entities.member("tools"), false),
              "{\"summary\":{\"used_count\":0},\"unused\":[],\"used\":[]}");
}

}  // namespace
}  // namespace tolva
