/*
 * Tests that usage sections match tallied observations, each a name, a conversation count and an
 * optional last-use date, to discovered items through a canonicalizing function, giving used rows,
 * unused rows and a summary. They also cover the used-only form, the fixed connector items and the
 * whole report built from a home folder. The helpers render values as JSON text and build items
 * whose aliases include their canonical identifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryQueries/Internal/UsageInventory.h"
#include "LibraryQueries/TolvaDateCoding.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace CS = CapabilityScanner;
namespace UI = UsageInventory;

// Every expectation compares this rendering's exact text, with keys in alphabetical order and
// slashes escaped.
std::string render(const JSONValue& value) { return JSONRendering::render(value, false); }
std::string render(const JSONValue::Array& rows) { return render(JSONValue(rows)); }
std::string render(const JSONValue::Object& object) { return render(JSONValue(object)); }

// The canonical identifier, derived from the name, is always among the aliases; since aliases is a
// set, naming it again adds nothing.
DiscoveredUsageItem item(std::string name, std::string source, std::set<std::string> aliases = {}) {
    std::string canonical = CS::canonicalUsageIdentifier(name);
    aliases.insert(canonical);
    return {std::move(name), std::move(canonical), std::move(source), std::move(aliases)};
}

TEST(UsageInventoryTests, UsedRowsTakeTheSourceOfTheFirstItemWithTheirIdentifier) {
    const Date when = 1700000000.5;
    const std::string whenText = TolvaDateCoding::string(when);
    // Trace: "deploy" and "Deploy" both reach the item Deploy and take its source, deploy-mirror
    // loses "deploy" to it, and ghost matches nothing.
    const UsageSection section = UI::buildUsageSection(
        {{"deploy", 1, when}, {"Deploy", 2, std::nullopt}, {"ghost", 1, when}},
        {
            item("Deploy", "~/.claude/skills/Deploy/SKILL.md"),
            item("deploy-mirror", "~/mirror", {"deploy"}),  // a later holder of the alias loses
            item("zeta", "~/z"),
            item("Alpha", "~/a"),
        },
        CS::canonicalUsageIdentifier);
    // Rows run by count, highest first, then by name. Undated rows lack last_used, and ghost, with
    // no item, lacks source.
    EXPECT_EQ(render(section.used),
              "[{\"conversation_count\":2,\"name\":\"Deploy\",\"source\":\"~\\/.claude\\/skills\\/Deploy\\/"
              "SKILL.md\","
              "\"status\":\"used\"},"
              "{\"conversation_count\":1,\"last_used\":\"" +
                  whenText +
                  "\",\"name\":\"deploy\",\"source\":\"~\\/.claude\\/skills\\/Deploy\\/"
                  "SKILL.md\",\"status\":\"used\"},"
                  "{\"conversation_count\":1,\"last_used\":\"" +
                  whenText + "\",\"name\":\"ghost\",\"status\":\"used\"}]");
    // deploy-mirror shares the used identifier "deploy", so it is not unused either.
    EXPECT_EQ(render(section.unused),
              "[{\"name\":\"Alpha\",\"source\":\"~\\/a\",\"status\":\"unused\"},"
              "{\"name\":\"zeta\",\"source\":\"~\\/z\",\"status\":\"unused\"}]");
    // The counts are independent: four items, three observations including ghost, and two items
    // that no used identifier reached.
    EXPECT_EQ(render(section.summary), "{\"total_available\":4,\"unused_count\":2,\"used_count\":3}");
}

// The row keeps the observed name in full, though it matched the item PreToolUse.
TEST(UsageInventoryTests, HookNamesMatchByTheirFirstPiece) {
    const UsageSection section =
        UI::buildUsageSection({{"PreToolUse:Bash", 1, std::nullopt}},
                              {item("PreToolUse", "~/.claude/settings.json")}, CS::canonicalHookIdentifier);
    EXPECT_EQ(
        render(section.used),
        "[{\"conversation_count\":1,\"name\":\"PreToolUse:Bash\",\"source\":\"~\\/.claude\\/settings.json\","
        "\"status\":\"used\"}]");
    EXPECT_TRUE(section.unused.empty());
}

// With no items the summary holds used_count alone, and the tie at 3 between Bash and edit is
// settled by name.
TEST(UsageInventoryTests, UsedOnlyRowsByCountThenName) {
    const UsageSection section = UI::buildUsedOnlyUsageSection(
        {{"edit", 3, std::nullopt}, {"Read", 5, std::nullopt}, {"Bash", 3, std::nullopt}});
    EXPECT_EQ(render(section.jsonValue()),
              "{\"summary\":{\"used_count\":3},\"unused\":[],\"used\":["
              "{\"conversation_count\":5,\"name\":\"Read\",\"status\":\"used\"},"
              "{\"conversation_count\":3,\"name\":\"Bash\",\"status\":\"used\"},"
              "{\"conversation_count\":3,\"name\":\"edit\",\"status\":\"used\"}]}");
}

// Joining display and canonical names lets one vector comparison check both, along with the
// aliases and the order; every source must be "tolva".
TEST(UsageInventoryTests, ConnectorItemsAreTheFiveKinds) {
    std::vector<std::pair<std::string, std::set<std::string>>> items;
    for (const DiscoveredUsageItem& connector : UI::connectorItems()) {
        EXPECT_EQ(connector.source, "tolva");
        items.emplace_back(connector.displayName + "/" + connector.canonicalName, connector.aliases);
    }
    const std::vector<std::pair<std::string, std::set<std::string>>> expected = {
        {"Codex/codex", {"codex"}},
        {"Claude Code/claude", {"claude", "claude code"}},
        {"Gemini CLI/gemini", {"gemini", "gemini cli"}},
        {"GitHub Copilot CLI/copilot", {"copilot", "github copilot cli"}},
        {"OpenCode/opencode", {"opencode"}},
    };
    EXPECT_EQ(items, expected);
}

// An empty SKILL.md is enough for the skill to be found, and its source is written with "~" for
// the home.
TEST(UsageInventoryTests, NothingUsedLeavesEverythingOnDiskUnused) {
    testing::TemporaryDirectory home;
    home.write(".claude/skills/deploy/SKILL.md", "");
    const JSONValue data = UI::data(UsageTally(), {}, home.path(), {});

    const JSONValue::Object& entities = *data.member("entities")->objectValue();
    EXPECT_EQ(render(entities.at("skills")),
              "{\"summary\":{\"total_available\":1,\"unused_count\":1,\"used_count\":0},\"unused\":["
              "{\"name\":\"deploy\",\"source\":\"~\\/.claude\\/skills\\/deploy\\/"
              "SKILL.md\",\"status\":\"unused\"}],"
              "\"used\":[]}");
    EXPECT_EQ(*data.member("summary"), *entities.at("skills").member("summary"));
    EXPECT_EQ(*data.member("unused_skills"), *entities.at("skills").member("unused"));
    EXPECT_EQ(*data.member("used_skills"), JSONValue(JSONValue::Array{}));
    // The five connectors are always available, so with no links all five count as unused.
    EXPECT_EQ(render(*entities.at("connectors").member("summary")),
              "{\"total_available\":5,\"unused_count\":5,\"used_count\":0}");
    EXPECT_EQ(render(entities.at("tools")), "{\"summary\":{\"used_count\":0},\"unused\":[],\"used\":[]}");
    for (const char* empty : {"commands", "hooks", "mcps", "plugins"}) {
        EXPECT_EQ(render(entities.at(empty)),
                  "{\"summary\":{\"total_available\":0,\"unused_count\":0,\"used_count\":0},\"unused\":[],"
                  "\"used\":[]}")
            << empty;
    }
    // The report must have exactly four top-level members and seven entity kinds, so any extra key
    // fails.
    EXPECT_EQ(data.objectValue()->size(), 4u);
    EXPECT_EQ(entities.size(), 7u);
}

}  // namespace
}  // namespace tolva
