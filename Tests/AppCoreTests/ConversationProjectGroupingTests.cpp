#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "AppCore/ConversationProjectGrouping.h"
#include "Platform/PathText.h"

namespace tolva {
namespace {

namespace G = ConversationProjectGrouping;
using Strings = std::vector<std::string>;

constexpr double kHour = 3600;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

ConversationRecord projectConversation(std::string id, std::optional<std::string> projectPath, Date updatedAt,
                                       std::string title = "Title", Date createdAt = 0) {
    ConversationRecord c;
    c.stableID = std::move(id);
    c.projectPath = std::move(projectPath);
    c.updatedAt = updatedAt;
    c.createdAt = createdAt;
    c.title = std::move(title);
    return c;
}

Strings conversationIDs(const std::vector<ConversationRecord>& conversations) {
    Strings result;
    for (const auto& c : conversations) result.push_back(c.stableID);
    return result;
}

Strings keys(const std::vector<ConversationProjectGroup>& sections) {
    Strings result;
    for (const auto& s : sections) result.push_back(s.key);
    return result;
}

// The order of one section's conversations, as sections() gives it.
Strings orderedIDs(const std::vector<ConversationRecord>& conversations,
                   const std::set<std::string>& pinned = {}) {
    auto sections = G::sections(conversations, {}, pinned, {}, true);
    EXPECT_EQ(sections.size(), 1u);
    return sections.empty() ? Strings{} : conversationIDs(sections.front().conversations);
}

TEST(ConversationProjectGroupingTests, NormalizedProjectPath) {
    const std::string home = paths::processHomeDirectory();
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\n\t\u3000", std::nullopt},
        {"/work//alpha/./", "/work/alpha"},
        {"/work/alpha/", "/work/alpha"},
        {" /work/alpha\n", "/work/alpha"},
        {"/work/alpha/../beta", "/work/beta"},
        {"/", "/"},
        {"~", home},
        {"~/src", paths::join(home, "src")},
        {"unassigned", "unassigned"},
        {"a/../b", "a/../b"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(G::normalizedProjectPath(path), expected) << path.value_or("(absent)");
    }
    EXPECT_EQ(G::normalizedProjectPath(projectConversation("c", " /x/ ", 0)), "/x");
}

TEST(ConversationProjectGroupingTests, SectionKeysAndDefaultHeadings) {
    struct Case {
        std::optional<std::string> path;
        const char* key;
        const char* heading;
    };
    const Case cases[] = {
        {std::nullopt, "project:unassigned", "No Project Folder"},
        {"", "project:unassigned", "No Project Folder"},
        {"  \n", "project:unassigned", "No Project Folder"},
        {"unassigned", "project:unassigned", "unassigned"},
        {"/work//alpha/./", "project:/work/alpha", "alpha"},
        {"/", "project:/", "/"},
        {"relative/tool", "project:relative/tool", "tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("(absent)"));
        EXPECT_EQ(G::sectionKey(c.path), c.key);
        EXPECT_EQ(G::defaultDisplayName(c.path), c.heading);
        EXPECT_EQ(G::displayName(c.path, {}), c.heading);
    }
}

TEST(ConversationProjectGroupingTests, LabelsAreFoundUnderTheNormalisedPathAndShownTrimmed) {
    const std::map<std::string, std::string> labels = {
        {"/work/beta", "  Beta app \n"},
        {"/work/blank", " \t "},
        {"/work/gamma/", "Never found"},
        {"/work/caf\u00e9", "Cafe"},
    };
    EXPECT_EQ(G::displayName("/work/beta/", labels), "Beta app");
    EXPECT_EQ(G::displayName("/work/blank", labels), "blank");
    EXPECT_EQ(G::displayName("/work/gamma", labels), "gamma");
    EXPECT_EQ(G::displayName(std::nullopt, labels), "No Project Folder");
    // Canonically equivalent texts are the same path.
    EXPECT_EQ(G::displayName("/work/cafe\u0301", labels), "Cafe");
}

// Folders of the same name in different places: each heading takes the fewest last components of
// its folder that no other folder of that name ends in; a label stays as the user gave it.
TEST(ConversationProjectGroupingTests, SameNamedFoldersShowEnoughOfTheirPaths) {
    struct Case {
        std::vector<std::string> paths;
        Strings headings;  // in the order of `paths`
        std::map<std::string, std::string> labels = {};
    };
    const std::vector<Case> cases = {
        {{"/home/u/a/project", "/home/u/b/project", "/work/tool"}, {"a/project", "b/project", "tool"}},
        {{"/home/u/x/codemie-code", "/srv/x/codemie-code"}, {"u/x/codemie-code", "srv/x/codemie-code"}},
        {{"/a/x/app", "/b/x/app", "/c/y/app"}, {"a/x/app", "b/x/app", "y/app"}},
        {{"/project", "/home/project"}, {"/project", "home/project"}},
        {{"/x/project", "/y/x/project"}, {"/x/project", "y/x/project"}},
        {{"/a/site", "/b/project", "/c/project"},
         {"project", "b/project", "c/project"},
         {{"/a/site", "project"}}},
        {{"/a/one", "/b/two"}, {"Same", "Same"}, {{"/a/one", "Same"}, {"/b/two", "Same"}}},
    };
    for (const Case& c : cases) {
        std::vector<ConversationRecord> conversations;
        for (std::size_t i = 0; i < c.paths.size(); ++i)
            conversations.push_back(
                projectConversation("c" + std::to_string(i), c.paths[i], 100.0 - double(i)));
        conversations.push_back(projectConversation("none", std::nullopt, 0));
        std::map<std::string, std::string> headings;
        for (const auto& section : G::sections(conversations, c.labels, {}, {}, true))
            headings[section.projectPath.value_or("")] = section.displayName;
        Strings shown;
        for (const std::string& path : c.paths) shown.push_back(headings[path]);
        EXPECT_EQ(shown, c.headings) << c.paths.front();
        EXPECT_EQ(headings[""], "No Project Folder");
    }
}

class WorkedExample : public ::testing::Test {
protected:
    std::vector<ConversationRecord> conversations = {
        projectConversation("c1", "/work/alpha", 10 * kHour),
        projectConversation("c2", "/work/alpha/", 13 * kHour),
        projectConversation("c3", "/work/beta", 12 * kHour),
        projectConversation("c4", std::nullopt, 11 * kHour),
        projectConversation("c5", "/work/gamma", 9 * kHour),
        projectConversation("c6", "   ", 8 * kHour),
    };
    std::map<std::string, std::string> labels = {{"/work/beta", " Beta app "}};
    Strings preferred = {"project:/work/gamma", "project:/work/old", "project:/work/alpha",
                         "project:/work/gamma"};

    std::vector<ConversationProjectGroup> build(bool surface,
                                                const std::set<std::string>& pinned = {}) const {
        return G::sections(conversations, labels, pinned, preferred, surface);
    }
};

TEST_F(WorkedExample, SurfacedSectionsComeFirstThenTheListedOnes) {
    auto sections = build(true);
    EXPECT_EQ(keys(sections), (Strings{"project:/work/beta", "project:unassigned", "project:/work/gamma",
                                       "project:/work/alpha"}));
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(conversationIDs(sections[0].conversations), Strings{"c3"});
    EXPECT_EQ(conversationIDs(sections[1].conversations), (Strings{"c4", "c6"}));
    EXPECT_EQ(conversationIDs(sections[3].conversations), (Strings{"c2", "c1"}));
    EXPECT_EQ(sections[0].displayName, "Beta app");
    EXPECT_EQ(sections[1].displayName, "No Project Folder");
    EXPECT_EQ(sections[1].projectPath, std::nullopt);
    EXPECT_EQ(sections[2].displayName, "gamma");
    EXPECT_EQ(sections[3].displayName, "alpha");
    EXPECT_EQ(sections[3].projectPath, "/work/alpha");
    EXPECT_EQ(sections[3].id(), "project:/work/alpha");
}

TEST_F(WorkedExample, WithoutSurfacingListedSectionsLeadAndTheRestFollowByRecency) {
    EXPECT_EQ(keys(build(false)), (Strings{"project:/work/gamma", "project:/work/alpha", "project:/work/beta",
                                           "project:unassigned"}));
}

TEST_F(WorkedExample, APinnedConversationHeadsItsSectionButDoesNotMoveIt) {
    conversations[0].projectPath = "/work/alpha/./";
    auto sections = build(true, {"c1", "no-such-conversation"});
    EXPECT_EQ(keys(sections), keys(build(true)));
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(conversationIDs(sections[3].conversations), (Strings{"c1", "c2"}));
    EXPECT_EQ(sections[3].projectPath, "/work/alpha");

    preferred.clear();  // sections then follow their most recent conversation, c2 at 13:00 first
    EXPECT_EQ(keys(build(true, {"c1"})), (Strings{"project:/work/alpha", "project:/work/beta",
                                                  "project:unassigned", "project:/work/gamma"}));
}

TEST(ConversationProjectGroupingTests, RelativeUnassignedSharesTheSectionWithoutAFolder) {
    auto sections =
        G::sections({projectConversation("a", std::nullopt, 1), projectConversation("b", "unassigned", 2)},
                    {}, {}, {}, true);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].key, "project:unassigned");
    EXPECT_EQ(conversationIDs(sections[0].conversations), (Strings{"b", "a"}));
    EXPECT_EQ(sections[0].projectPath, "unassigned");  // from the conversation that sorts first
    EXPECT_EQ(sections[0].displayName, "unassigned");
}

TEST(ConversationProjectGroupingTests, CanonicallyEquivalentPathsAndKeysMatch) {
    auto sections = G::sections(
        {projectConversation("nfc", "/w/caf\u00e9", 2), projectConversation("nfd", "/w/cafe\u0301", 1),
         projectConversation("other", "/w/zeta", 3)},
        {}, {}, {"project:/w/cafe\u0301"}, false);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(conversationIDs(sections[0].conversations), (Strings{"nfc", "nfd"}));
    EXPECT_EQ(conversationIDs(sections[1].conversations), Strings{"other"});
}

TEST(ConversationProjectGroupingTests, TiesOnDatesAreBrokenByTitles) {
    // Titles equal but for case keep their input order, in either input order.
    EXPECT_EQ(
        orderedIDs({projectConversation("2", "/p", 5, "notes"), projectConversation("1", "/p", 5, "Notes")}),
        (Strings{"2", "1"}));
    EXPECT_EQ(
        orderedIDs({projectConversation("1", "/p", 5, "Notes"), projectConversation("2", "/p", 5, "notes")}),
        (Strings{"1", "2"}));
    // Exactly equal titles go by stableID, in either input order.
    EXPECT_EQ(
        orderedIDs({projectConversation("b", "/p", 5, "Same"), projectConversation("a", "/p", 5, "Same")}),
        (Strings{"a", "b"}));
    // Different titles in the locale's case-insensitive order; createdAt decides before titles.
    EXPECT_EQ(
        orderedIDs({projectConversation("1", "/p", 5, "beta"), projectConversation("2", "/p", 5, "Alpha"),
                    projectConversation("3", "/p", 5, "zulu", 9)}),
        (Strings{"3", "2", "1"}));
    // Exactly equal titles among case variants: ids decide within the places those titles hold.
    EXPECT_EQ(orderedIDs({projectConversation("3", "/p", 5, "a"), projectConversation("1", "/p", 5, "A"),
                          projectConversation("2", "/p", 5, "a")}),
              (Strings{"2", "1", "3"}));
}

// The whole list, across projects, in the order of each section: pinned first, then recency, then
// titles as above.
TEST(ConversationProjectGroupingTests, SortedConversationsPutPinsFirstAcrossProjects) {
    auto sorted = G::sortedConversations(
        {projectConversation("new", "/a", 9 * kHour), projectConversation("old", "/b", kHour),
         projectConversation("2", "/a", 5, "notes"), projectConversation("1", "/b", 5, "Notes"),
         projectConversation("pinned", std::nullopt, -kHour)},
        {"pinned", "old"});
    EXPECT_EQ(conversationIDs(sorted), (Strings{"old", "pinned", "new", "2", "1"}));
    EXPECT_TRUE(G::sortedConversations({}, {"x"}).empty());
}

TEST(ConversationProjectGroupingTests, NonFiniteDatesSortAfterEveryRealDate) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(orderedIDs({projectConversation("nan", "/p", kNaN), projectConversation("old", "/p", -1e12),
                          projectConversation("inf", "/p", inf), projectConversation("new", "/p", 5)}),
              (Strings{"new", "old", "inf", "nan"}));  // the two non-finite ones tie; ids decide
    auto sections = G::sections(
        {projectConversation("broken", "/a", kNaN), projectConversation("fine", "/b", 1)}, {}, {}, {}, true);
    EXPECT_EQ(keys(sections), (Strings{"project:/b", "project:/a"}));
}

// Random lists full of ties, case variants and non-finite dates: the result must be a
// permutation of the input that keeps every documented ordering rule.
TEST(ConversationProjectGroupingTests, RandomListsKeepEveryOrderingRule) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> dates = {kNaN, inf, -inf, 1, 2, 3};
    const Strings titles = {"a", "A", "b", "B", "", "a"};
    const std::vector<std::optional<std::string>> paths = {std::nullopt, "/x",         "/x/",
                                                           "/y",         "unassigned", "/z"};
    auto order = [](double d) { return std::isfinite(d) ? d : -inf; };

    std::mt19937 random(20240601);
    for (int round = 0; round < 40; ++round) {
        std::vector<ConversationRecord> input;
        std::set<std::string> pinned;
        for (int i = 0; i < 60; ++i) {
            std::string id = "id" + std::to_string(random() % 1000) + "-" + std::to_string(i);
            input.push_back(
                projectConversation(id, paths[random() % paths.size()], dates[random() % dates.size()],
                                    titles[random() % titles.size()], dates[random() % dates.size()]));
            if (random() % 4 == 0) pinned.insert(id);
        }
        Strings preferred = {"project:/y", "project:/nowhere", "project:/y"};
        auto sections = G::sections(input, {}, pinned, preferred, round % 2 == 0);

        std::multiset<std::string> seen;
        std::set<std::string> sectionKeys;
        for (const auto& section : sections) {
            EXPECT_TRUE(sectionKeys.insert(section.key).second) << section.key;
            const auto& list = section.conversations;
            ASSERT_FALSE(list.empty());
            for (std::size_t i = 0; i < list.size(); ++i) {
                seen.insert(list[i].stableID);
                if (i == 0) continue;
                const auto &a = list[i - 1], &b = list[i];
                bool aPinned = pinned.contains(a.stableID), bPinned = pinned.contains(b.stableID);
                ASSERT_GE(aPinned, bPinned);
                if (aPinned != bPinned) continue;
                ASSERT_GE(order(a.updatedAt), order(b.updatedAt));
                if (order(a.updatedAt) != order(b.updatedAt)) continue;
                ASSERT_GE(order(a.createdAt), order(b.createdAt));
            }
            for (std::size_t i = 0; i < list.size(); ++i) {
                for (std::size_t j = i + 1; j < list.size(); ++j) {
                    const auto &a = list[i], &b = list[j];
                    bool tied = pinned.contains(a.stableID) == pinned.contains(b.stableID) &&
                                order(a.updatedAt) == order(b.updatedAt) &&
                                order(a.createdAt) == order(b.createdAt) && a.title == b.title;
                    if (tied) {
                        EXPECT_LT(a.stableID, b.stableID);
                    }
                }
            }
        }
        Strings inputIDs = conversationIDs(input);
        EXPECT_EQ(seen, std::multiset<std::string>(inputIDs.begin(), inputIDs.end()));
        if (round % 2 != 0 && sectionKeys.contains("project:/y")) {
            EXPECT_EQ(sections.front().key, "project:/y");
        }
        if (round % 2 == 0 && sectionKeys.contains("project:/y")) {
            EXPECT_EQ(sections.back().key, "project:/y");
        }
    }
}

TEST(ConversationProjectGroupingTests, EmptyListGivesNoSections) {
    EXPECT_TRUE(G::sections({}, {}, {"x"}, {"project:/x"}, true).empty());
    EXPECT_TRUE(G::sections({}, {}, {}, {}, false).empty());
}

TEST(ConversationProjectGroupingTests, PreviewRows) {
    ConversationProjectGroup group{"project:/p", "p", "/p", {}};
    for (int i = 0; i < 7; ++i)
        group.conversations.push_back(projectConversation(std::to_string(i), "/p", i));
    struct Case {
        std::int64_t limit;
        bool showingAll;
        std::size_t visible;
        std::int64_t hidden;
    };
    const Case cases[] = {
        {5, false, 5, 2},   {7, false, 7, 0},
        {100, false, 7, 0}, {0, false, 0, 7},
        {-3, false, 0, 7},  {0, true, 7, 7},
        {5, true, 7, 2},    {std::numeric_limits<std::int64_t>::min(), false, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << (c.showingAll ? " showing all" : ""));
        auto visible = G::visibleConversations(group, c.limit, c.showingAll);
        ASSERT_EQ(visible.size(), c.visible);
        if (!visible.empty()) {
            EXPECT_EQ(visible.front().stableID, "0");
        }
        EXPECT_EQ(G::hiddenConversationCount(group, c.limit), c.hidden);
    }
    EXPECT_EQ(G::defaultConversationPreviewLimit, 5);
}

TEST(ConversationProjectGroupingTests, PairwiseRecencyComparison) {
    struct Case {
        ConversationRecord a, b;
        bool aFirst, bFirst;
    };
    const Case cases[] = {
        {projectConversation("x", {}, 2), projectConversation("y", {}, 1), true, false},
        {projectConversation("x", {}, 1, "T", 5), projectConversation("y", {}, 1, "T", 4), true, false},
        {projectConversation("y", {}, 1, "Same"), projectConversation("x", {}, 1, "Same"), false, true},
        {projectConversation("x", {}, 1, "Same"), projectConversation("x", {}, 1, "Same"), false, false},
        {projectConversation("x", {}, 1, "notes"), projectConversation("y", {}, 1, "Notes"), false, false},
        {projectConversation("x", {}, 1, "apple"), projectConversation("y", {}, 1, "Banana"), true, false},
        {projectConversation("x", {}, kNaN), projectConversation("y", {}, 1), false, true},
        {projectConversation("x", {}, kNaN, "a"), projectConversation("y", {}, kNaN, "b"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.stableID + " " + c.a.title + " / " + c.b.stableID + " " + c.b.title);
        EXPECT_EQ(G::compareConversationsByRecency(c.a, c.b), c.aFirst);
        EXPECT_EQ(G::compareConversationsByRecency(c.b, c.a), c.bFirst);
    }
}

}  // namespace
}  // namespace tolva
