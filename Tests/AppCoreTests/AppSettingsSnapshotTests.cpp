#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AppCore/AppSettingsSnapshot.h"
#include "Platform/Error.h"
#include "Platform/Json.h"

namespace tolva {
namespace {

const char* const kAllKeys[] = {
    "codexBinaryPath",
    "claudeBinaryPath",
    "geminiBinaryPath",
    "copilotBinaryPath",
    "opencodeBinaryPath",
    "customRoots",
    "pinnedConversationIDs",
    "archivedConversationIDs",
    "archivedProjectPaths",
    "projectFolderLabels",
    "projectGroupOrder",
    "sidebarWidth",
    "enableCursorBeta",
    "enableClaudeDesktopBeta",
    "showHiddenConversations",
    "groupConversationsByProject",
    "enableConversationReplies",
    "lastUsedConnector",
    "seedContextCharacterBudget",
    "anthropicAPIKey",
};

AppSettingsSnapshot populated() {
    AppSettingsSnapshot s;
    s.codexBinaryPath = "/opt/bin/codex";
    s.claudeBinaryPath = "";
    s.geminiBinaryPath = "gemini-beta";
    s.copilotBinaryPath = "/usr/local/bin/copilot";
    s.opencodeBinaryPath = "oc";
    s.customRoots = {{"claude", " ~/claude-alt "}, {"notASource", "/x"}};
    s.pinnedConversationIDs = {"codex:1", "claude:2"};
    s.archivedConversationIDs = {"goose:3"};
    s.archivedProjectPaths = {"/work/old"};
    s.projectFolderLabels = {{"/work/beta", "Beta app"}};
    s.projectGroupOrder = {"project:/work/gamma", "project:unassigned", "project:/work/alpha"};
    s.sidebarWidth = 281.5;
    s.enableCursorBeta = false;
    s.enableClaudeDesktopBeta = false;
    s.showHiddenConversations = true;
    s.groupConversationsByProject = false;
    s.enableConversationReplies = true;
    s.lastUsedConnector = ConnectorKind::opencode;
    s.seedContextCharacterBudget = -4;
    s.anthropicAPIKey = "sk-ant-test/\"quoted\"";
    return s;
}

std::optional<AppSettingsSnapshot> decodeObject(const Json& object) {
    return AppSettingsSnapshot::decode(object.dump());
}

TEST(AppSettingsSnapshotTests, EncodingWritesAllTwentyKeysInDeclarationOrder) {
    std::string text = AppSettingsSnapshot().encode();
    auto parsed = parseJsonDocument(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size(), 20u);
    std::size_t previous = 0;
    for (const char* key : kAllKeys) {
        std::size_t at = text.find(std::string("\"") + key + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GE(at, previous) << key;
        previous = at;
    }
    EXPECT_EQ((*parsed)["anthropicAPIKey"], "");
    EXPECT_EQ((*parsed)["lastUsedConnector"], "codex");
    EXPECT_EQ((*parsed)["customRoots"], Json::object());
    EXPECT_EQ((*parsed)["pinnedConversationIDs"], Json::array());
    EXPECT_NE(text.find("\"sidebarWidth\":360,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"seedContextCharacterBudget\":12000,"), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos) << "compact: " << text;
    EXPECT_EQ(AppSettingsSnapshot::decode(text), AppSettingsSnapshot());
}

TEST(AppSettingsSnapshotTests, EveryFieldRoundTrips) {
    AppSettingsSnapshot original = populated();
    EXPECT_EQ(AppSettingsSnapshot::decode(original.encode()), original);

    original.seedContextCharacterBudget = std::numeric_limits<std::int64_t>::min();
    original.sidebarWidth = 1e-7;
    EXPECT_EQ(AppSettingsSnapshot::decode(original.encode()), original);
}

TEST(AppSettingsSnapshotTests, AbsentOrNullKeysTakeTheirDefaults) {
    EXPECT_EQ(AppSettingsSnapshot::decode("{}"), AppSettingsSnapshot());

    auto widthOnly = AppSettingsSnapshot::decode(R"({"sidebarWidth":280})");
    AppSettingsSnapshot expected;
    expected.sidebarWidth = 280;
    EXPECT_EQ(widthOnly, expected);

    // Every key null over a fully populated set of values: all defaults.
    Json allNull = Json::object();
    for (const char* key : kAllKeys) allNull[key] = nullptr;
    EXPECT_EQ(decodeObject(allNull), AppSettingsSnapshot());

    // Unknown keys are ignored.
    EXPECT_EQ(AppSettingsSnapshot::decode(R"({"version":3,"theme":"dark"})"), AppSettingsSnapshot());
}

// One value of the wrong type costs only its own key, which keeps its default and is named.
TEST(AppSettingsSnapshotTests, AValueOfTheWrongTypeKeepsItsDefaultAlone) {
    const std::pair<const char*, Json> cases[] = {
        {"lastUsedConnector", "cursor"},
        {"lastUsedConnector", "Codex"},
        {"lastUsedConnector", 0},
        {"enableCursorBeta", "true"},
        {"enableCursorBeta", 1},
        {"codexBinaryPath", 5},
        {"customRoots", Json{{"codex", 1}}},
        {"customRoots", Json::array()},
        {"projectFolderLabels", "labels"},
        {"pinnedConversationIDs", Json{"a", 1}},
        {"pinnedConversationIDs", Json{{"a", "b"}}},
        {"projectGroupOrder", "project:/x"},
        {"sidebarWidth", "360"},
        {"seedContextCharacterBudget", 12000.5},
        {"seedContextCharacterBudget", "12000"},
        {"seedContextCharacterBudget", 9223372036854775808ull},
        {"seedContextCharacterBudget", 1e19},
        {"anthropicAPIKey", false},
    };
    for (const auto& [key, value] : cases) {
        Json object = Json::parse(populated().encode());
        object[key] = value;
        const auto decoding = AppSettingsSnapshot::decodeKeys(object.dump());
        ASSERT_TRUE(decoding) << object.dump();
        object.erase(key);
        EXPECT_EQ(decoding->snapshot, decodeObject(object)) << "only " << key << " keeps its default";
        EXPECT_EQ(decoding->rejectedKeys, std::vector<std::string>{key});
        EXPECT_EQ(decodeObject(object), decoding->snapshot);
    }
    for (const char* text : {"[]", "\"{}\"", "3", "null", "{", "", "{\"sidebarWidth\":1e400}"}) {
        EXPECT_EQ(AppSettingsSnapshot::decode(text), std::nullopt) << text;
        EXPECT_FALSE(AppSettingsSnapshot::decodeKeys(text).has_value()) << text;
    }
    const auto whole = AppSettingsSnapshot::decodeKeys(populated().encode());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->rejectedKeys.empty());
}

TEST(AppSettingsSnapshotTests, BudgetTakesWholeNumbersInRangeAndSetsCollapseDuplicates) {
    auto whole = AppSettingsSnapshot::decode(R"({"seedContextCharacterBudget":8000.0})");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->seedContextCharacterBudget, 8000);
    auto largest = AppSettingsSnapshot::decode(R"({"seedContextCharacterBudget":9223372036854775807})");
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->seedContextCharacterBudget, std::numeric_limits<std::int64_t>::max());

    auto duplicated = AppSettingsSnapshot::decode(
        R"({"pinnedConversationIDs":["a","b","a"],"projectGroupOrder":["k","k"],"customRoots":null})");
    ASSERT_TRUE(duplicated);
    EXPECT_EQ(duplicated->pinnedConversationIDs, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(duplicated->projectGroupOrder, (std::vector<std::string>{"k", "k"}));  // a list keeps repeats
    EXPECT_TRUE(duplicated->customRoots.empty());
}

TEST(AppSettingsSnapshotTests, EncodingRefusesANonFiniteWidth) {
    AppSettingsSnapshot s;
    for (double width : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        s.sidebarWidth = width;
        EXPECT_THROW(s.encode(), Error);
    }
}

TEST(AppSettingsSnapshotTests, RootOverrideMatchesTheRawTextExactly) {
    AppSettingsSnapshot s;
    s.customRoots = {{"claude", "  /alt/claude  "}, {"Codex", "/alt/codex"}, {"unknown", "/x"}};
    EXPECT_EQ(s.rootOverride(SourceKind::claude), "  /alt/claude  ");
    EXPECT_EQ(s.rootOverride(SourceKind::codex), std::nullopt);
    EXPECT_EQ(s.rootOverride(SourceKind::gemini), std::nullopt);
    EXPECT_EQ(s.customRoots.size(), 3u);
}

TEST(AppSettingsSnapshotTests, EqualityComparesListsInOrderAndSetsAsSets) {
    AppSettingsSnapshot a, b;
    a.projectGroupOrder = {"x", "y"};
    b.projectGroupOrder = {"y", "x"};
    EXPECT_NE(a, b);
    b.projectGroupOrder = a.projectGroupOrder;
    a.pinnedConversationIDs.insert("1");
    a.pinnedConversationIDs.insert("2");
    b.pinnedConversationIDs.insert("2");
    b.pinnedConversationIDs.insert("1");
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace tolva
