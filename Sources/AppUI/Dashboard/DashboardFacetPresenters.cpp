#include "AppUI/Dashboard/DashboardNumberFormat.h"
#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowBuilders.h"

namespace tolva::dashboard {
namespace {

constexpr const char* kFacetSymbol = "chart.bar.xaxis";

struct FacetTexts {
    const char* heading;
    const char* emptyTitle;
    const char* emptyDescription;
};

FacetTexts facetTexts(RetroSheetTab tab) {
    switch (tab) {
        case RetroSheetTab::tools:
            return {"Tools", "No tools detected",
                    "This set of conversations did not expose any structured tool usage in the imported "
                    "transcripts."};
        case RetroSheetTab::skills:
            return {"Skills", "No skills detected",
                    "No explicit skill references were recovered from the visible conversations."};
        default:
            return {
                "Models", "No models detected",
                "No model identifiers were recovered from the visible conversation metadata or transcript "
                "payloads."};
    }
}

const std::vector<RetroFacetSummary>& facetList(RetroSheetTab tab, const RetroSummary& s) {
    if (tab == RetroSheetTab::tools) return s.tools;
    if (tab == RetroSheetTab::skills) return s.skills;
    return s.models;
}

// A facet card; only a navigable one reacts to a click (and then its name is not selectable).
DashboardRow facetCard(const RetroFacetSummary& facet, bool navigable) {
    DashboardRow r = row(DashboardRowKind::facetCard, "facet:" + facet.id(), 0, facet.name);
    r.trailing = countLine(facet.conversationCount, "convo");
    r.navigable = navigable;
    r.selectable = !navigable;
    if (navigable) r.action = facet.name;
    return r;
}

}  // namespace

std::vector<DashboardRow> projectRows(const RetroSummary& s) {
    std::vector<DashboardRow> rows = {heading("Projects", 0)};
    if (s.projects.empty()) {
        rows.push_back(placeholder("No project paths detected", "folder.badge.questionmark",
                                   "These conversations do not currently expose a project path in their "
                                   "imported metadata.",
                                   kHeadingGap));
        return rows;
    }
    std::vector<DashboardRow> cards;
    cards.reserve(s.projects.size());
    for (const auto& project : s.projects) {
        DashboardRow r = row(DashboardRowKind::projectCard, "project:" + project.id(), 0, project.name);
        r.subtitle = countLine(project.conversationCount, "conversation");
        r.selectable = true;
        cards.push_back(std::move(r));
    }
    appendCards(rows, std::move(cards), kHeadingGap, kCardGap);
    return rows;
}

std::vector<DashboardRow> facetRows(RetroSheetTab tab, const RetroSummary& s) {
    const FacetTexts texts = facetTexts(tab);
    const auto& facets = facetList(tab, s);
    std::vector<DashboardRow> rows = {heading(texts.heading, 0)};
    if (facets.empty()) {
        rows.push_back(placeholder(texts.emptyTitle, kFacetSymbol, texts.emptyDescription, kHeadingGap));
        return rows;
    }
    std::vector<DashboardRow> cards;
    cards.reserve(facets.size());
    for (const auto& facet : facets) cards.push_back(facetCard(facet, tab == RetroSheetTab::skills));
    appendCards(rows, std::move(cards), kHeadingGap, kCardGap);
    return rows;
}

std::vector<DashboardRow> capabilityRows(const RetroSummary& s) {
    struct Surface {
        const char* title;
        const char* symbol;
        const char* description;
        const std::vector<RetroFacetSummary>& facets;
    };
    const Surface surfaces[] = {
        {"Commands", "terminal", "Shell commands and slash commands recovered from visible transcripts.",
         s.commands},
        {"Hooks", "bolt.horizontal", "Hook lifecycle events recovered from structured hook payloads.",
         s.hooks},
        {"MCP Servers", "server.rack", "MCP server usage inferred from invoked MCP tool names.", s.mcps},
        {"Plugins", "puzzlepiece.extension",
         "Plugin usage inferred by matching used skills, tools, commands, and MCP activity.", s.plugins},
        {"Connectors", "arrow.triangle.branch", "Linked-thread handoffs created through Tolva connectors.",
         s.connectors},
    };
    std::vector<DashboardRow> rows = {
        tiles("capabilities:tiles",
              {{"Commands", count(s.commands.size())},
               {"Hooks", count(s.hooks.size())},
               {"MCPs", count(s.mcps.size())},
               {"Plugins", count(s.plugins.size())},
               {"Connectors", count(s.connectors.size())}},
              0),
        explanation("Capability surfaces",
                    "This tab focuses on observed usage. Surfaces with zero detections are counted above and "
                    "omitted from the detailed list below.",
                    kBlockGap),
    };
    bool anySection = false;
    for (const Surface& surface : surfaces) {
        if (surface.facets.empty()) continue;
        anySection = true;
        DashboardRow header = row(DashboardRowKind::capabilityHeader,
                                  std::string("capability:") + surface.title, kBlockGap, surface.title);
        header.symbol = surface.symbol;
        header.detail = surface.description;
        header.color = DashboardColor::accent;
        rows.push_back(std::move(header));
        std::vector<DashboardRow> cards;
        for (const auto& facet : surface.facets) {
            DashboardRow card = facetCard(facet, false);
            card.key = std::string(surface.title) + ":" + card.key;
            cards.push_back(std::move(card));
        }
        appendCards(rows, std::move(cards), kHeadingGap, kCardGap);
    }
    if (!anySection) {
        rows.push_back(placeholder("No capability surfaces detected", "puzzlepiece.extension",
                                   "No commands, hooks, MCPs, plugins, or connectors were detected in the "
                                   "visible conversations.",
                                   kBlockGap));
    }
    return rows;
}

std::vector<DashboardRow> speedRows(const RetroSummary& s) {
    std::vector<DashboardRow> rows = {heading("Model Speed", 0)};
    if (s.modelSpeed.empty()) {
        rows.push_back(
            placeholder("No latency data available", "gauge.with.dots.needle.bottom.50percent",
                        "Latency and token throughput data was not found in the visible conversation "
                        "metadata.",
                        kHeadingGap));
        return rows;
    }
    std::vector<DashboardRow> cards;
    cards.reserve(s.modelSpeed.size());
    for (const auto& model : s.modelSpeed) {
        DashboardRow r = row(DashboardRowKind::speedCard, "speed:" + model.id(), 0, model.modelName);
        r.selectable = true;
        r.figures = {{"Tokens/s", formatNumber(model.outputTokensPerSecond)},
                     {"Avg latency", formatLatency(model.avgLatencyMS)},
                     {"Median latency", formatLatency(model.medianLatencyMS)},
                     {"Output tokens", formatNumber(model.totalOutputTokens)},
                     {"Conversations", count(model.conversationCount)}};
        cards.push_back(std::move(r));
    }
    appendCards(rows, std::move(cards), kHeadingGap, kCardGap);
    return rows;
}

}  // namespace tolva::dashboard
