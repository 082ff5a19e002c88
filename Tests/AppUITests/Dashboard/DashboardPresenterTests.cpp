/*
 * Checks the presenters that turn a RetroSummary into an ordered list of DashboardRow values for
 * each retro sheet tab: overview, projects, facets, capabilities, speed, billing and quality. Each
 * test fills only the summary fields it cares about, calls one row builder, and compares kinds,
 * titles, figure texts, symbols and flags with expected sequences. The helpers flatten rows into
 * kinds, titles of one kind, or "title=value" strings, so a whole layout compares in one
 * assertion. Quality rows also take a breakdown dimension and a deep-analysis state, which choose
 * the breakdown content and the face of the deep-analysis block.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Theme/SymbolIcons.h"

namespace tolva::dashboard {
namespace {

using RowKind = DashboardRowKind;

// Asserting the whole kind sequence makes an extra, missing or reordered row fail even when the
// contents look right.
std::vector<RowKind> kinds(const std::vector<DashboardRow>& rows) {
    std::vector<RowKind> result;
    for (const auto& row : rows) result.push_back(row.kind);
    return result;
}

// Keeps row order, so the result also checks the order in which sections of that kind appear.
std::vector<std::string> titles(const std::vector<DashboardRow>& rows, RowKind kind) {
    std::vector<std::string> result;
    for (const auto& row : rows) {
        if (row.kind == kind) result.push_back(row.title);
    }
    return result;
}

// A tile titled Projects with value 4 becomes "Projects=4".
std::vector<std::string> figureTexts(const DashboardRow& row) {
    std::vector<std::string> result;
    for (const auto& figure : row.figures) result.push_back(figure.title + "=" + figure.value);
    return result;
}

// The quality part here has a 0.237 overall rate and two source-kind entries: the first has 3 of
// 12 flagged at a 0.25 rate, and the second has none flagged. Several quality tests reuse it.
RetroQualitySummary localQuality() {
    RetroQualitySummary q;
    q.overallFlagRate = 0.237;
    q.bySourceKind = {{"claude", 12, 3, 0.25, 4}, {"codex", 5, 0, 0, 0}};
    return q;
}

TEST(DashboardPresenterTests, RetroSheetTabsHaveTitlesBadgesAndLabels) {
    RetroSummary s;
    s.projectCount = 3;
    s.projects = {{"/a", 1}};  // the badge is the count, not the list
    s.models = {{"m1", 1}, {"m2", 1}, {"m3", 1}, {"m4", 1}};
    s.commands = {{"ls", 1}, {"git", 1}};
    s.hooks = {{"PreToolUse", 1}};
    s.plugins = {{"p1", 1}, {"p2", 1}, {"p3", 1}};
    s.connectors = {{"codex", 1}};
    std::vector<std::string> seen;
    // Walks kRetroSheetTabs in declared order, so the expected list also fixes the tab order.
    // "Capabilities, 7" sums commands, hooks, MCPs, plugins and connectors: 2+1+0+3+1.
    for (RetroSheetTab tab : kRetroSheetTabs) seen.push_back(accessibilityLabel(tab, s));
    EXPECT_EQ(seen, (std::vector<std::string>{"Overview", "Projects, 3", "Models, 4", "Tools, 0", "Skills, 0",
                                              "Capabilities, 7", "Speed, 0", "Billing", "Quality"}));
    // An empty summary still gives the projects tab a badge of 0, whereas billing has no badge at
    // all.
    EXPECT_EQ(badge(RetroSheetTab::projects, RetroSummary{}), 0);
    EXPECT_EQ(badge(RetroSheetTab::billing, s), std::nullopt);
    EXPECT_EQ(title(RetroSheetTab::capabilities), "Capabilities");
}

TEST(DashboardPresenterTests, OverviewShowsTwelveTilesAndFlaggedOnlyWithAQualityPart) {
    RetroSummary s;
    s.conversationCount = 12345;
    s.messageCount = 98765;
    s.projectCount = 4;
    s.models = {{"a", 1}, {"b", 2}};
    s.unassignedConversationCount = 0;
    // Without a quality part there are twelve tiles, and every count the summary leaves empty
    // shows as 0 rather than being dropped.
    auto rows = overviewRows(s, true);
    ASSERT_EQ(kinds(rows), std::vector<RowKind>{RowKind::tiles});  // no days: no activity panel
    EXPECT_EQ(figureTexts(rows[0]),
              (std::vector<std::string>{"Conversations=12345", "Messages=98765", "Projects=4", "Models=2",
                                        "Tools=0", "Skills=0", "Commands=0", "Hooks=0", "MCPs=0", "Plugins=0",
                                        "Connectors=0", "No Project=0"}));
    // An empty quality part is enough to add a thirteenth tile, Flagged=0. One day of activity
    // adds the activity row 20 points below the tiles.
    s.quality = RetroQualitySummary{};
    s.dailyActivity = {{0, 1, 1}};
    rows = overviewRows(s, true);
    EXPECT_EQ(kinds(rows), (std::vector<RowKind>{RowKind::tiles, RowKind::activity}));
    EXPECT_EQ(rows[0].figures.size(), 13u);
    EXPECT_EQ(figureTexts(rows[0]).back(), "Flagged=0");
    EXPECT_EQ(rows[1].spacingBefore, 20);
    // The boolean argument alone hides the activity panel, even with days present.
    EXPECT_EQ(kinds(overviewRows(s, false)), std::vector<RowKind>{RowKind::tiles});  // e.g. seven days
}

TEST(DashboardPresenterTests, ProjectAndFacetTabsListEveryRowOrTheirPlaceholder) {
    RetroSummary s;
    // An empty project list gives a heading followed by a placeholder with its own symbol.
    auto rows = projectRows(s);
    EXPECT_EQ(kinds(rows), (std::vector<RowKind>{RowKind::heading, RowKind::placeholder}));
    EXPECT_EQ(rows[1].title, "No project paths detected");
    EXPECT_EQ(rows[1].symbol, "folder.badge.questionmark");
    for (RetroSheetTab tab : {RetroSheetTab::models, RetroSheetTab::tools, RetroSheetTab::skills}) {
        rows = facetRows(tab, s);
        EXPECT_EQ(kinds(rows), (std::vector<RowKind>{RowKind::heading, RowKind::placeholder}));
        EXPECT_EQ(rows[0].title, title(tab));
        EXPECT_EQ(rows[1].symbol, "chart.bar.xaxis");
    }
    EXPECT_EQ(facetRows(RetroSheetTab::tools, s)[1].title, "No tools detected");

    // Paths that differ only in case stay separate rows in input order, and a zero count is still
    // listed.
    s.projects = {{"/work/App", 1}, {"/work/app", 0}, {"/srv/api", 7}};
    rows = projectRows(s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].subtitle, "1 conversation");
    EXPECT_EQ(rows[2].subtitle, "0 conversations");
    EXPECT_EQ(rows[3].subtitle, "7 conversations");
    EXPECT_TRUE(rows[1].selectable);
    // The first project row sits 12 points below the heading, and later rows sit 10 apart.
    EXPECT_EQ(rows[1].spacingBefore, 12);
    EXPECT_EQ(rows[2].spacingBefore, 10);

    // Skill rows navigate using their displayed name, while tool rows are only selectable and
    // carry no action.
    s.skills = {{"Code-Review", 3}, {"pdf", 1}};
    s.tools = {{"Bash", 3}};
    rows = facetRows(RetroSheetTab::skills, s);
    EXPECT_EQ(rows[1].trailing, "3 convos");
    EXPECT_EQ(rows[2].trailing, "1 convo");
    EXPECT_TRUE(rows[1].navigable);
    EXPECT_FALSE(rows[1].selectable);
    EXPECT_EQ(rows[1].action, "Code-Review");  // the name as shown, not lower-cased
    rows = facetRows(RetroSheetTab::tools, s);
    EXPECT_FALSE(rows[1].navigable);
    EXPECT_TRUE(rows[1].selectable);
    EXPECT_EQ(rows[1].action, std::nullopt);
}

TEST(DashboardPresenterTests, CapabilitiesCountNamesAndListOnlySurfacesWithDetections) {
    RetroSummary s;
    // With nothing detected, the tab shows the five zero tiles, the explanation card and a
    // placeholder.
    auto rows = capabilityRows(s);
    EXPECT_EQ(kinds(rows),
              (std::vector<RowKind>{RowKind::tiles, RowKind::explanationCard, RowKind::placeholder}));
    EXPECT_EQ(figureTexts(rows[0]),
              (std::vector<std::string>{"Commands=0", "Hooks=0", "MCPs=0", "Plugins=0", "Connectors=0"}));
    EXPECT_EQ(rows[2].title, "No capability surfaces detected");

    // One detected connector replaces the placeholder with a header and a facet card for that
    // surface.
    s.connectors = {{"codex", 40}};
    rows = capabilityRows(s);
    EXPECT_EQ(kinds(rows), (std::vector<RowKind>{RowKind::tiles, RowKind::explanationCard,
                                                 RowKind::capabilityHeader, RowKind::facetCard}));
    EXPECT_EQ(rows[2].title, "Connectors");
    EXPECT_EQ(rows[2].symbol, "arrow.triangle.branch");

    s.mcps = {{"github", 40}, {"linear", 2}, {"sentry", 1}};  // three names in forty conversations
    s.commands = {{"git status", 1}};
    rows = capabilityRows(s);
    // The MCP tile counts distinct names (3), not the 40+2+1 conversations.
    EXPECT_EQ(figureTexts(rows[0])[2], "MCPs=3");
    // Headers appear only for non-empty surfaces, in a fixed order with Commands before MCP
    // Servers and Connectors; the empty hooks and plugins get none.
    EXPECT_EQ(titles(rows, RowKind::capabilityHeader),
              (std::vector<std::string>{"Commands", "MCP Servers", "Connectors"}));
    // rows[3] is the facet card under the Commands header; these cards are not navigable.
    EXPECT_FALSE(rows[3].navigable);
}

TEST(DashboardPresenterTests, SpeedCardsFormatEachFigureByItself) {
    RetroSummary s;
    auto rows = speedRows(s);
    EXPECT_EQ(kinds(rows), (std::vector<RowKind>{RowKind::heading, RowKind::placeholder}));
    EXPECT_EQ(rows[1].symbol, "gauge.with.dots.needle.bottom.50percent");
    // Each figure uses its own formatter. The 42.5 tokens/s stays 42.5, an average latency of 1400
    // ms shows as 1.4s, a median of 850 shows as 850ms, and 12000 output tokens show as 12.0K.
    s.modelSpeed = {{"claude-sonnet-4", 9, 12000, 1400, 850, 42.5}, {"gpt-5", 2, 0, 0, 0, 0}};
    rows = speedRows(s);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(figureTexts(rows[1]),
              (std::vector<std::string>{"Tokens/s=42.5", "Avg latency=1.4s", "Median latency=850ms",
                                        "Output tokens=12.0K", "Conversations=9"}));
    // A model with all-zero figures still gets a card, with its latencies shown as 0ms.
    EXPECT_EQ(figureTexts(rows[2]),
              (std::vector<std::string>{"Tokens/s=0", "Avg latency=0ms", "Median latency=0ms",
                                        "Output tokens=0", "Conversations=2"}));
}

TEST(DashboardPresenterTests, BillingMarksEstimatesAndExplainsCostsOrTheirAbsence) {
    RetroSummary empty;
    // rows[1] is the token tiles row; with no cost, no cost tile is added.
    auto rows = billingRows(empty);
    EXPECT_EQ(figureTexts(rows[1]),
              (std::vector<std::string>{"Input Tokens=0", "Output Tokens=0", "Total Tokens=0"}));
    // Each empty section adds a note, in the order subscriptions, models, projects.
    EXPECT_EQ(titles(rows, RowKind::note),
              (std::vector<std::string>{
                  "No subscriptions detected from conversation sources.",
                  "No token or cost data detected in the visible conversations.",
                  "No project-level token or cost data detected in the visible conversations."}));
    EXPECT_EQ(titles(rows, RowKind::explanationCard), std::vector<std::string>{"About billing data"});

    // The explanation card follows input tokens alone: ten input tokens remove it, while ten
    // output tokens with no input keep it.
    RetroSummary inputOnly;
    inputOnly.totalInputTokens = 10;
    EXPECT_TRUE(titles(billingRows(inputOnly), RowKind::explanationCard).empty());
    RetroSummary outputOnly;
    outputOnly.totalOutputTokens = 10;
    EXPECT_EQ(titles(billingRows(outputOnly), RowKind::explanationCard),
              std::vector<std::string>{"About billing data"});

    RetroSummary s;
    s.totalInputTokens = 1234567;
    s.totalOutputTokens = 89000;
    s.totalCostUSD = 3.1;
    // A subscription without models gets an empty detail; models are joined with a comma and a
    // space.
    s.subscriptions = {{SourceKind::claudeChats, 1, {}}, {SourceKind::codex, 4, {"gpt-5", "o3"}}};
    // Worked cases: a positive estimate takes the trailing text with a ~ prefix, and a reported
    // cost then moves to the subtitle as "Reported $2.50". A reported cost on its own shows
    // without ~. With neither, the trailing text stays empty.
    s.modelUsage = {{"estimated", 1, 1, 1, 0, 0.004},
                    {"reported", 1, 1, 1, 2.5, 0},
                    {"both", 1, 1, 1, 2.5, 3},
                    {"none", 1, 1, 1, 0, 0}};
    // The project's 12.4 appears as ~$12.40 on a usage card after the model cards, with its models
    // listed in the detail.
    s.projectUsage = {{"/work/app", 2, 500, 20, 0, 12.4, {"a", "b", "c"}}};
    rows = billingRows(s);
    // 1234567 input tokens print as 1.2M and 89000 output tokens as 89.0K. Their sum, 1323567,
    // prints as 1.3M, and the reported 3.1 becomes $3.10.
    EXPECT_EQ(figureTexts(rows[1]), (std::vector<std::string>{"Input Tokens=1.2M", "Output Tokens=89.0K",
                                                              "Total Tokens=1.3M", "Reported Cost=$3.10"}));
    std::vector<std::string> subscriptions, models;
    for (const auto& row : rows) {
        if (row.kind == RowKind::subscriptionCard)
            subscriptions.push_back(row.title + "|" + row.subtitle + "|" + row.detail);
        if (row.kind == RowKind::usageCard)
            models.push_back(row.title + "|" + row.trailing + "|" + row.subtitle);
    }
    EXPECT_EQ(subscriptions, (std::vector<std::string>{"Claude Chats|1 conversation|",
                                                       "Codex|4 conversations|Models: gpt-5, o3"}));
    EXPECT_EQ(models,
              (std::vector<std::string>{"estimated|~$0.0040|", "reported|$2.50|",
                                        "both|~$3.00|Reported $2.50", "none||", "/work/app|~$12.40|"}));
    // With estimates present, the list ends with the estimated-cost explanation.
    EXPECT_EQ(rows.back().title, "About estimated cost");
    const auto project =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.key == "project:/work/app"; });
    ASSERT_NE(project, rows.end());
    EXPECT_EQ(project->detail, "Models: a, b, c");
    EXPECT_TRUE(project->selectable);

    RetroSummary estimated;
    estimated.totalEstimatedCostUSD = 0.0042;
    // An estimate alone adds an "Est. API Cost" tile as the last figure; below a cent it gets four
    // decimals and the ~ prefix.
    EXPECT_EQ(figureTexts(billingRows(estimated)[1]).back(), "Est. API Cost=~$0.0042");
}

TEST(DashboardPresenterTests, QualityShowsAPlaceholderWithoutItsPart) {
    RetroSummary s;
    s.conversationCount = 3;
    // Without a quality part the tab is one placeholder, even though conversations are counted.
    const auto rows = qualityRows(s, QualityBreakdownDimension::sourceKind, {});
    ASSERT_EQ(kinds(rows), std::vector<RowKind>{RowKind::placeholder});
    EXPECT_EQ(rows[0].title, "Quality analysis unavailable");
    EXPECT_EQ(rows[0].detail, "No conversations found to analyze.");
}

TEST(DashboardPresenterTests, QualityTilesBreakdownAndBlocks) {
    RetroSummary s;
    s.conversationCount = 17;
    s.quality = localQuality();
    // The flag rate 0.237 shows as 24%, and Total Analyzed takes conversationCount, 17.
    auto rows = qualityRows(s, QualityBreakdownDimension::sourceKind, {});
    EXPECT_EQ(kinds(rows),
              (std::vector<RowKind>{RowKind::tiles, RowKind::deepAnalysis, RowKind::breakdownHeader,
                                    RowKind::breakdownRow, RowKind::breakdownRow}));
    EXPECT_EQ(figureTexts(rows[0]),
              (std::vector<std::string>{"Flagged=0", "Flag Rate=24%", "Total Analyzed=17"}));
    EXPECT_EQ(rows[3].subtitle, "3 of 12 flagged");
    EXPECT_EQ(rows[3].trailing, "25%");
    // Rate 0.25 colours the row orange, while the zero-rate row is success.
    EXPECT_EQ(rows[3].color, DashboardColor::systemOrange);
    EXPECT_EQ(rows[4].barWidth, 2);  // a rate of 0 still shows a mark
    EXPECT_EQ(rows[4].color, DashboardColor::success);

    // Switching the dimension moves the segmented header's selection to index 2. With no entries
    // for skills, a note replaces the breakdown rows.
    rows = qualityRows(s, QualityBreakdownDimension::skill, {});
    EXPECT_EQ(rows[2].selectedIndex, 2);
    EXPECT_EQ(rows[3].kind, RowKind::note);
    EXPECT_EQ(rows[3].title, "No data for this dimension.");

    // Recommendations only for deep results; flagged conversations whenever there are some.
    s.quality->recommendations = {
        {"r1", RecommendationType::addSkill, "Add a skill", "Because.", "Open", {}, {}, 1}};
    s.quality->flaggedConversations = {
        {"c1", "Fix the build", SourceKind::claudeChats, {}, 7, 3, 2, 10, {"a", "b", "c"}, "wrong_approach"}};
    EXPECT_TRUE(titles(qualityRows(s, QualityBreakdownDimension::sourceKind, {}), RowKind::heading) ==
                std::vector<std::string>{"Flagged Conversations"});
    s.quality->isDeepAnalysis = true;
    rows = qualityRows(s, QualityBreakdownDimension::sourceKind, {});
    EXPECT_EQ(titles(rows, RowKind::heading),
              (std::vector<std::string>{"Recommendations", "Flagged Conversations"}));
    // For c1, 7 and 3 become F:7 and E:3, the signals a, b, c are joined with middle dots,
    // wrong_approach becomes Wrong Approach, and the id becomes the action.
    const DashboardRow& flagged = rows.back();
    EXPECT_EQ(flagged.kind, RowKind::flaggedCard);
    EXPECT_EQ(flagged.badge, "claudeChats");  // the raw value, not the display name
    EXPECT_EQ(flagged.subtitle, "Wrong Approach");
    EXPECT_EQ(flagged.detail, "a · b · c");
    EXPECT_EQ(flagged.trailing, "F:7");
    EXPECT_EQ(flagged.value, "E:3");
    EXPECT_EQ(flagged.action, "c1");
}

TEST(DashboardPresenterTests, FlagRateColoursAndBarsStayInTheirBands) {
    struct Case {
        double rate;
        DashboardColor color;
        double bar;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked bars: 0.05 × 60 = 3 and 0.25 × 60 = 15. Widths are raised to at least 2 and capped at
    // 60. NaN gets the 2-point minimum but is coloured red, as is infinity.
    const Case cases[] = {
        {0, DashboardColor::success, 2},
        {0.05, DashboardColor::success, 3},
        {0.1, DashboardColor::systemYellow, 6},
        {0.25, DashboardColor::systemOrange, 15},
        {0.5, DashboardColor::systemRed, 30},
        {1, DashboardColor::systemRed, 60},
        // A bad rate never overruns or breaks the 60-point track.
        {1.7, DashboardColor::systemRed, 60},
        {-0.3, DashboardColor::success, 2},
        {nan, DashboardColor::systemRed, 2},
        {std::numeric_limits<double>::infinity(), DashboardColor::systemRed, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flagRateColor(c.rate), c.color) << c.rate;
        EXPECT_DOUBLE_EQ(flagRateBarWidth(c.rate), c.bar) << c.rate;
    }
}

TEST(DashboardPresenterTests, FlaggedCardsLeaveOutEmptyCategoriesAndSignals) {
    RetroSummary s;
    s.quality = localQuality();
    // A category of "none", a missing category and an empty signal list all leave their text
    // empty.
    s.quality->flaggedConversations = {
        {"c1", "A", SourceKind::codex, {}, 9, 0, 1, 9, {}, "none"},
        {"c2", "B", SourceKind::codex, {}, 4, 4, 1, 8, {"x"}, std::nullopt},
        {"c3", "C", SourceKind::codex, {}, 4, 4, 1, 8, {}, "ignoring_instructions"}};
    const auto rows = qualityRows(s, QualityBreakdownDimension::sourceKind, {});
    std::vector<std::string> cards;
    for (const auto& row : rows) {
        if (row.kind == RowKind::flaggedCard)
            cards.push_back(row.subtitle + "|" + row.detail + "|" + row.trailing + row.value);
    }
    // Each entry is subtitle|detail|trailing, with value appended directly.
    EXPECT_EQ(cards, (std::vector<std::string>{"||F:9E:0", "|x|F:4E:4", "Ignoring Instructions||F:4E:4"}));
    // Underscores become spaces and each word is capitalised with the rest lower-cased, accented
    // letters included.
    EXPECT_EQ(issueCategoryText("MIXED_case words"), "Mixed Case Words");
    EXPECT_EQ(issueCategoryText("écart_total"), "Écart Total");
}

TEST(DashboardPresenterTests, RecommendationsCarryTheirIconColourAndActions) {
    EXPECT_EQ(recommendationIcon(RecommendationType::editInstructions), "pencil.circle");
    EXPECT_EQ(recommendationIcon(RecommendationType::addSkill), "plus.circle");
    EXPECT_EQ(recommendationIcon(RecommendationType::removeSkill), "minus.circle");
    EXPECT_EQ(recommendationIcon(RecommendationType::switchModel), "arrow.triangle.2.circlepath");
    EXPECT_EQ(recommendationIcon(RecommendationType::switchTool), "wrench");
    EXPECT_EQ(recommendationIcon(RecommendationType::rewritePrompt), "doc.text");
    // Every severity other than 2 and 3, including 0 and negatives, falls back to yellow.
    for (std::int64_t severity : {1, 0, 4, -2})
        EXPECT_EQ(recommendationColor(severity), DashboardColor::systemYellow);
    EXPECT_EQ(recommendationColor(2), DashboardColor::systemOrange);
    EXPECT_EQ(recommendationColor(3), DashboardColor::systemRed);

    RetroSummary s;
    s.quality = localQuality();
    s.quality->isDeepAnalysis = true;
    s.quality->recommendations = {
        {"bare", RecommendationType::switchModel, "T", "D", "Switch", std::nullopt, std::nullopt, 2},
        {"both", RecommendationType::editInstructions, "T", "D", "Open CLAUDE.md", "/w/CLAUDE.md",
         "Be brief.", 3}};
    const auto rows = qualityRows(s, QualityBreakdownDimension::sourceKind, {});
    std::vector<const DashboardRow*> cards;
    for (const auto& row : rows) {
        if (row.kind == RowKind::recommendation) cards.push_back(&row);
    }
    ASSERT_EQ(cards.size(), 2u);
    // A recommendation with no path or draft gives a card with no action or draft content, and
    // severity 2 colours it orange.
    EXPECT_EQ(cards[0]->action, std::nullopt);
    EXPECT_EQ(cards[0]->draftContent, std::nullopt);
    EXPECT_EQ(cards[0]->color, DashboardColor::systemOrange);
    // The button label becomes the trailing text, the path becomes the action, and the draft is
    // carried through.
    EXPECT_EQ(cards[1]->trailing, "Open CLAUDE.md");
    EXPECT_EQ(cards[1]->action, "/w/CLAUDE.md");
    EXPECT_EQ(cards[1]->draftContent, "Be brief.");
}

TEST(DashboardPresenterTests, TheDeepAnalysisBlockHasThreeFaces) {
    RetroSummary s;
    s.quality = localQuality();
    // Returns the deep-analysis row built for the given state, or a default row if the builder
    // produced none.
    const auto deepRow = [&](const DeepAnalysisState& state) {
        for (const auto& row : qualityRows(s, QualityBreakdownDimension::sourceKind, state)) {
            if (row.kind == RowKind::deepAnalysis) return row;
        }
        return DashboardRow{};
    };
    // A default state gives the start face with no key row and an empty message.
    DashboardRow ready = deepRow({});
    EXPECT_EQ(ready.face, DeepAnalysisFace::start);
    EXPECT_FALSE(ready.showsKeyRow);
    EXPECT_EQ(ready.detail, "");

    const std::string noKey = "No API key found. Enter your Anthropic API key to run deep analysis.";
    // A message with no stored key shows the key row under the entry title, and a stored key turns
    // it into the replace title.
    DashboardRow needsKey = deepRow({false, 0, noKey, false});
    EXPECT_TRUE(needsKey.showsKeyRow);
    EXPECT_EQ(needsKey.subtitle, "Anthropic API Key");
    EXPECT_EQ(needsKey.detail, noKey);
    // A stored key that the service rejected can be replaced.
    DashboardRow failedWithKey = deepRow({false, 0, "The request failed.", true});
    EXPECT_TRUE(failedWithKey.showsKeyRow);
    EXPECT_EQ(failedWithKey.subtitle, "Replace the Anthropic API Key");
    EXPECT_EQ(failedWithKey.detail, "The request failed.");

    // A running state shows the start-to-finish progress exactly as given, here 0.4.
    DashboardRow running = deepRow({true, 0.4, std::nullopt, true});
    EXPECT_EQ(running.face, DeepAnalysisFace::running);
    EXPECT_DOUBLE_EQ(running.progress, 0.4);

    s.quality->isDeepAnalysis = true;
    // Once the quality part is a deep result, the complete face takes precedence over a running
    // state and a key message.
    EXPECT_EQ(deepRow({true, 0.4, noKey, false}).face, DeepAnalysisFace::complete);
}

TEST(DashboardPresenterTests, EverySymbolTheRowsNameHasADrawing) {
    RetroSummary s;
    std::vector<DashboardRow> rows;
    // Gathers symbols from the empty-tab placeholders and from every capability header once each
    // surface has an entry. Fixed symbols and every recommendation icon are added, and a drawing
    // is required for each.
    for (const auto& tabRows : {projectRows(s), facetRows(RetroSheetTab::models, s), capabilityRows(s),
                                speedRows(s), qualityRows(s, QualityBreakdownDimension::model, {})})
        rows.insert(rows.end(), tabRows.begin(), tabRows.end());
    // The chained assignment gives all five surfaces one entry, so every capability header
    // appears.
    s.commands = s.hooks = s.mcps = s.plugins = s.connectors = {{"x", 1}};
    for (const auto& row : capabilityRows(s)) rows.push_back(row);
    std::vector<std::string> symbols = {"sparkles", "checkmark.circle.fill", "chevron.right"};
    for (auto type : allCases<RecommendationType>()) symbols.push_back(recommendationIcon(type));
    for (const auto& row : rows) {
        if (!row.symbol.empty()) symbols.push_back(row.symbol);
    }
    for (const auto& symbol : symbols) EXPECT_TRUE(symbolSVG(symbol)) << symbol;
}

}  // namespace
}  // namespace tolva::dashboard
