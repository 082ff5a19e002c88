#include "ShotReports.h"

#include <cmath>
#include <stdexcept>

#include "Platform/Calendar.h"

namespace tolva::shots {
namespace {

// Wednesday, 18 June 2025, mid-afternoon in New York.
const Date kNow = 1750273200;

ZonedCalendar shotCalendar() { return ZonedCalendar("en_US", "America/New_York"); }

// Nothing opens from a picture.
class NoActions final : public AnalysisActions {
public:
    void setRetroTimeRange(RetroTimeRange) override {}
    void runDeepAnalysis() override {}
    void setAnthropicAPIKey(const std::string&) override {}
    void showSkill(const std::string&) override {}
    void dismissRetro() override {}
    void selectConversation(const std::string&) override {}
    void openFile(const std::string&) override {}
};

// About fourteen months of days: busy weekdays, quiet weekends, a holiday break, some days off.
std::vector<RetroDailyActivity> dailyActivity() {
    const ZonedCalendar calendar = shotCalendar();
    std::vector<RetroDailyActivity> days;
    const Date today = calendar.startOfDay(kNow).value_or(kNow);
    unsigned seed = 7;
    for (int back = 430; back >= 0; --back) {
        const Date day = calendar.addingDays(today, -back).value_or(today);
        seed = seed * 1103515245u + 12345u;
        const int noise = static_cast<int>((seed >> 16) % 7);
        const int weekday = calendar.weekday(day);
        const bool weekend = weekday == 1 || weekday == 7;
        const bool holiday = back > 170 && back < 185;
        int count = weekend ? noise / 3 : 1 + noise + (back < 120 ? 3 : 0);
        if (holiday || noise == 6) count = 0;
        if (count > 0) days.push_back({day, count, count * 31 + noise * 5});
    }
    return days;
}

RetroQualitySummary localQuality() {
    RetroQualitySummary q;
    q.flaggedConversations = {
        {"claude:7f3a",
         "Migrate the billing webhooks to the new queue",
         SourceKind::claude,
         "/home/dana/src/billing-service",
         7,
         5,
         14,
         12,
         {"User repeated the same request 3 times", "Tests failed after each edit",
          "\"this is still broken\""},
         std::nullopt},
        {"codex:19c2",
         "Fix flaky dashboard test",
         SourceKind::codex,
         "/home/dana/src/web-dashboard",
         5,
         6,
         9,
         11,
         {"Same error after 4 attempts", "Reverted changes twice"},
         std::nullopt},
        {"claude:a0b4",
         "Terraform plan keeps recreating the bucket",
         SourceKind::claude,
         "/home/dana/src/infra/terraform",
         6,
         4,
         11,
         10,
         {"\"why did you delete that\"", "Plan output ignored"},
         std::nullopt},
        {"gemini:5521",
         "Explain the pipeline backfill failure",
         SourceKind::gemini,
         "/home/dana/src/data-pipeline",
         4,
         5,
         6,
         9,
         {"Stack trace pasted twice"},
         std::nullopt},
        {"claudeChats:e8d1",
         "Rewrite the onboarding email",
         SourceKind::claudeChats,
         std::nullopt,
         5,
         0,
         7,
         5,
         {},
         std::nullopt},
    };
    q.bySourceKind = {{"claude", 241, 2, 0.0083, 2.1}, {"codex", 131, 1, 0.0076, 1.8},
                      {"gemini", 38, 1, 0.026, 2.4},   {"claudeChats", 22, 1, 0.045, 1.2},
                      {"cursor", 19, 0, 0, 0.9},       {"aider", 12, 0, 0, 0.7}};
    q.byModel = {{"claude-sonnet-4-5", 212, 2, 0.0094, 2.2},
                 {"gpt-5-codex", 131, 1, 0.0076, 1.8},
                 {"claude-opus-4-1", 64, 0, 0, 1.1},
                 {"gemini-2.5-pro", 38, 1, 0.026, 2.4}};
    q.bySkill = {{"code-review", 22, 3, 0.136, 3.9},
                 {"frontend-design", 7, 2, 0.286, 4.4},
                 {"webapp-testing", 3, 2, 0.667, 6.1}};
    q.byProject = {{"/home/dana/src/billing-service", 88, 1, 0.011, 2.3},
                   {"/home/dana/src/web-dashboard", 67, 1, 0.015, 2.0},
                   {"/home/dana/src/infra/terraform", 41, 1, 0.024, 2.6},
                   {"/home/dana/src/data-pipeline", 25, 1, 0.04, 2.9}};
    q.overallFlagRate = 5.0 / 486.0;
    return q;
}

RetroQualitySummary deepQuality() {
    RetroQualitySummary q = localQuality();
    q.isDeepAnalysis = true;
    const char* categories[] = {"wrong_approach", "repeated_errors", "ignoring_instructions", "tool_failure",
                                "none"};
    for (std::size_t i = 0; i < q.flaggedConversations.size(); ++i) {
        auto& score = q.flaggedConversations[i];
        score.issueCategory = categories[i];
        score.topSignals = {i == 0 ? "The assistant kept editing the old queue client instead of the new one."
                                   : "The same failure came back after every fix."};
    }
    q.overallFlagRate = 0.118;
    q.bySourceKind = {{"claude", 241, 31, 0.129, 5.2},
                      {"codex", 131, 12, 0.092, 4.1},
                      {"gemini", 38, 9, 0.237, 6.0},
                      {"claudeChats", 22, 3, 0.136, 3.3},
                      {"cursor", 19, 2, 0.105, 3.9}};
    q.recommendations = {
        {"rec-1", RecommendationType::editInstructions, "Document the queue migration in CLAUDE.md",
         "Three conversations in billing-service edited the retired queue client. Naming the new client and "
         "the "
         "migration guide in the project instructions would steer the assistant to it.",
         "Open CLAUDE.md", "/home/dana/src/billing-service/CLAUDE.md",
         "## Queues\n\nThe old `LegacyQueueClient` is retired. Use `EventBus.publish` from "
         "`src/events/bus.ts` for "
         "every webhook.\nRun `npm run test:webhooks` after changing a handler.\n",
         3},
        {"rec-2", RecommendationType::addSkill, "Add a Terraform plan review skill",
         "Plans that recreate resources were applied without a second look twice this month.", "View skills",
         std::nullopt, std::nullopt, 2},
        {"rec-3", RecommendationType::switchModel, "Use a larger model for flaky test hunts",
         "Conversations about intermittent failures resolved faster with claude-opus-4-1 than with smaller "
         "models.",
         "Compare models", "claude-opus-4-1", std::nullopt, 1},
        {"rec-4", RecommendationType::rewritePrompt, "State the expected output up front",
         "Requests that described the desired result in the first message needed half as many turns.",
         "Suggested prompt", std::nullopt,
         "Goal: make `test_dashboard_loads` pass reliably.\nConstraints: do not change the fixture data.\n"
         "Done when: the test passes 20 runs in a row.",
         1},
    };
    return q;
}

RetroSummary realisticReport() {
    RetroSummary s;
    s.conversationCount = 486;
    s.messageCount = 21873;
    s.projectCount = 9;
    s.unassignedConversationCount = 23;
    s.projects = {{"/home/dana/src/tolva", 142},        {"/home/dana/src/billing-service", 88},
                  {"/home/dana/src/web-dashboard", 67}, {"/home/dana/src/infra/terraform", 41},
                  {"/home/dana/src/mobile-app", 38},    {"/home/dana/notes", 27},
                  {"/home/dana/src/data-pipeline", 25}, {"/home/dana/src/cli-tools", 21},
                  {"/home/dana/src/docs-site", 14}};
    s.models = {{"claude-sonnet-4-5", 212}, {"gpt-5-codex", 131}, {"claude-opus-4-1", 64},
                {"gemini-2.5-pro", 38},     {"gpt-4.1", 19},      {"claude-3-5-haiku", 9}};
    s.tools = {{"Bash", 301},    {"Read", 288},     {"Edit", 251},       {"Grep", 190},     {"shell", 130},
               {"Write", 122},   {"Glob", 98},      {"apply_patch", 96}, {"TodoWrite", 77}, {"read_file", 40},
               {"WebFetch", 31}, {"WebSearch", 17}, {"NotebookEdit", 2}};
    s.skills = {{"code-review", 22}, {"pdf", 9}, {"frontend-design", 7}, {"tolva", 5}, {"webapp-testing", 3}};
    s.commands = {{"git status", 180}, {"npm test", 77},  {"cargo build", 41}, {"/compact", 33},
                  {"pytest -q", 28},   {"make lint", 19}, {"/review", 12}};
    s.hooks = {{"PreToolUse", 44}, {"PostToolUse", 40}, {"Stop", 12}, {"SessionStart", 8}};
    s.mcps = {{"github", 31}, {"linear", 12}, {"sentry", 6}, {"playwright", 4}};
    s.plugins = {{"code-review", 22}, {"frontend-design", 7}};
    s.connectors = {{"codex", 6}, {"claude", 3}};
    s.modelSpeed = {{"claude-sonnet-4-5", 198, 1412380, 6840, 4210, 61.4},
                    {"gpt-5-codex", 117, 988214, 9120, 7480, 48.2},
                    {"claude-opus-4-1", 60, 402117, 12650, 9930, 29.7},
                    {"gemini-2.5-pro", 35, 251902, 5310, 3870, 87.5},
                    {"claude-3-5-haiku", 9, 14290, 850, 640, 142}};
    s.totalInputTokens = 48392115;
    s.totalOutputTokens = 3118904;
    s.totalCostUSD = 12.84;
    s.totalEstimatedCostUSD = 412.67;
    s.subscriptions = {
        {SourceKind::claude, 241, {"claude-sonnet-4-5", "claude-opus-4-1", "claude-3-5-haiku"}},
        {SourceKind::codex, 131, {"gpt-5-codex"}},
        {SourceKind::gemini, 38, {"gemini-2.5-pro"}},
        {SourceKind::claudeChats, 22, {}},
        {SourceKind::cursor, 19, {"gpt-4.1"}},
        {SourceKind::opencode, 1, {"gpt-4.1"}}};
    s.modelUsage = {{"claude-opus-4-1", 64, 9120455, 402117, 0, 167.0},
                    {"claude-sonnet-4-5", 212, 27510390, 1412380, 0, 103.72},
                    {"gpt-5-codex", 131, 9350112, 988214, 0, 21.57},
                    {"gemini-2.5-pro", 38, 2101588, 251902, 8.6, 5.15},
                    {"gpt-4.1", 19, 295280, 49921, 4.24, 0},
                    {"claude-3-5-haiku", 9, 14290, 14370, 0, 0.0042}};
    s.projectUsage = {
        {"/home/dana/src/tolva",
         142,
         15230876,
         981230,
         0,
         141.08,
         {"claude-sonnet-4-5", "claude-opus-4-1", "gpt-5-codex"}},
        {"/home/dana/src/billing-service",
         88,
         11084320,
         690112,
         3.1,
         96.55,
         {"claude-sonnet-4-5", "gpt-5-codex", "gemini-2.5-pro", "claude-opus-4-1", "gpt-4.1",
          "claude-3-5-haiku"}},
        {"/home/dana/src/web-dashboard", 67, 7209981, 510433, 0, 58.9, {"gpt-5-codex", "claude-sonnet-4-5"}},
        {"/home/dana/src/infra/terraform", 41, 4120660, 221980, 9.74, 0, {"gemini-2.5-pro", "gpt-4.1"}},
        {"/home/dana/notes", 27, 980112, 88400, 0, 0, {}}};
    s.quality = localQuality();
    s.dailyActivity = dailyActivity();
    return s;
}

struct Scenario {
    std::optional<RetroSummary> report;
    RetroTimeRange range = RetroTimeRange::thirtyDays;
    bool isPreparing = false;
    double progress = 1;
    std::string status = "Retro ready";
    dashboard::DeepAnalysisState deepAnalysis{false, 0, std::nullopt, true};
};

Scenario scenario(const std::string& name) {
    Scenario s;
    if (name == "empty") {
        s.report = RetroSummary{};
        s.report->quality = RetroQualitySummary{};
        s.range = RetroTimeRange::sevenDays;
    } else if (name == "loading") {
        s.isPreparing = true;
        s.progress = 0.16;
        s.status = "Loading conversations…";
    } else if (name == "refreshing") {
        s.report = realisticReport();
        s.isPreparing = true;
        s.progress = 0.68;
        s.status = "Analyzing projects, models, tools, skills, and capabilities…";
    } else if (name == "all-time") {
        s.report = realisticReport();
        s.range = RetroTimeRange::allTime;
    } else if (name == "needs-key") {
        s.report = realisticReport();
        s.deepAnalysis = {false, 0, "No API key found. Enter your Anthropic API key to run deep analysis.",
                          false};
    } else if (name == "running") {
        s.report = realisticReport();
        s.deepAnalysis = {true, 0.42, std::nullopt, true};
    } else if (name == "deep") {
        s.report = realisticReport();
        s.report->quality = deepQuality();
    } else if (name == "realistic") {
        s.report = realisticReport();
    } else {
        throw std::runtime_error("no report scenario " + name);
    }
    return s;
}

}  // namespace

std::unique_ptr<AnalysisDashboard> shotDashboard(const std::string& name) {
    static NoActions actions;
    const Scenario s = scenario(name);
    auto dashboard = std::make_unique<AnalysisDashboard>(
        AnalysisDashboardServices{std::make_shared<FixedClock>(kNow), shotCalendar});
    dashboard->setActions(&actions);
    dashboard->setTimeRange(s.range);
    dashboard->setLoadState(s.isPreparing, s.progress, s.status);
    dashboard->setDeepAnalysisState(s.deepAnalysis);
    dashboard->setSummary(s.report);
    return dashboard;
}

}  // namespace tolva::shots
