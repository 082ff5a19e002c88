#include "AppCore/JoinedText.h"
#include "AppUI/Dashboard/DashboardNumberFormat.h"
#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowBuilders.h"

namespace tolva::dashboard {
namespace {

std::string modelsLine(const std::vector<std::string>& names) {
    return names.empty() ? std::string() : "Models: " + joinedText(names, ", ");
}

DashboardRow usageCard(std::string key, const std::string& name, std::int64_t conversations, double input,
                       double output, double reported, double estimated) {
    DashboardRow r = row(DashboardRowKind::usageCard, std::move(key), 0, name);
    r.trailing = displayedCost(estimated, reported);
    r.subtitle = reportedCostLine(estimated, reported);
    r.figures = {{"Input tokens", formatNumber(input)},
                 {"Output tokens", formatNumber(output)},
                 {"Conversations", count(conversations)}};
    return r;
}

// A heading and its cards, or the line that says there are none.
void appendSection(std::vector<DashboardRow>& rows, const char* title, std::vector<DashboardRow> cards,
                   const char* emptyLine) {
    rows.push_back(heading(title, kBlockGap));
    if (cards.empty()) {
        rows.push_back(row(DashboardRowKind::note, std::string("note:") + title, kHeadingGap, emptyLine));
        return;
    }
    appendCards(rows, std::move(cards), kHeadingGap, kCardGap);
}

}  // namespace

std::string displayedCost(double estimatedUSD, double reportedUSD) {
    if (estimatedUSD > 0) return "~" + formatCost(estimatedUSD);
    if (reportedUSD > 0) return formatCost(reportedUSD);
    return {};
}

std::string reportedCostLine(double estimatedUSD, double reportedUSD) {
    if (estimatedUSD > 0 && reportedUSD > 0) return "Reported " + formatCost(reportedUSD);
    return {};
}

std::vector<DashboardRow> billingRows(const RetroSummary& s) {
    std::vector<DashboardFigure> totals = {
        {"Input Tokens", formatNumber(s.totalInputTokens)},
        {"Output Tokens", formatNumber(s.totalOutputTokens)},
        {"Total Tokens", formatNumber(s.totalInputTokens + s.totalOutputTokens)},
    };
    if (s.totalEstimatedCostUSD > 0)
        totals.push_back({"Est. API Cost", "~" + formatCost(s.totalEstimatedCostUSD)});
    if (s.totalCostUSD > 0) totals.push_back({"Reported Cost", formatCost(s.totalCostUSD)});
    std::vector<DashboardRow> rows = {heading("Usage Totals", 0),
                                      tiles("billing:tiles", std::move(totals), kHeadingGap)};

    std::vector<DashboardRow> subscriptions;
    for (const auto& subscription : s.subscriptions) {
        DashboardRow r = row(DashboardRowKind::subscriptionCard, "subscription:" + subscription.id(), 0,
                             std::string(displayName(subscription.sourceKind)));
        r.subtitle = countLine(subscription.conversationCount, "conversation");
        r.detail = modelsLine(subscription.modelNames);
        subscriptions.push_back(std::move(r));
    }
    appendSection(rows, "Subscriptions Detected", std::move(subscriptions),
                  "No subscriptions detected from conversation sources.");

    std::vector<DashboardRow> models;
    for (const auto& model : s.modelUsage) {
        models.push_back(usageCard("model:" + model.id(), model.modelName, model.conversationCount,
                                   model.totalInputTokens, model.totalOutputTokens, model.totalCostUSD,
                                   model.estimatedCostUSD));
    }
    appendSection(rows, "Usage by Model", std::move(models),
                  "No token or cost data detected in the visible conversations.");

    std::vector<DashboardRow> projects;
    for (const auto& project : s.projectUsage) {
        DashboardRow r = usageCard("project:" + project.id(), project.name, project.conversationCount,
                                   project.totalInputTokens, project.totalOutputTokens, project.totalCostUSD,
                                   project.estimatedCostUSD);
        r.detail = modelsLine(project.modelNames);
        r.selectable = true;
        projects.push_back(std::move(r));
    }
    appendSection(rows, "Usage by Project", std::move(projects),
                  "No project-level token or cost data detected in the visible conversations.");

    if (s.totalEstimatedCostUSD > 0 || s.totalCostUSD > 0) {
        rows.push_back(explanation(
            "About estimated cost",
            "Estimated cost uses standard public API token pricing for recognized models. It is best-effort "
            "and can differ from actual spend because subscriptions, prompt caching, long-context tiers, "
            "batch "
            "or priority pricing, regional markups, and tool-specific fees are not modeled.",
            kBlockGap));
    } else if (s.totalEstimatedCostUSD == 0 && s.totalCostUSD == 0 && s.totalInputTokens == 0) {
        rows.push_back(explanation(
            "About billing data",
            "Cost and token usage data is extracted from conversation metadata when available. When token "
            "counts and a recognized model are present, Tolva also estimates an API-equivalent dollar cost. "
            "Not all sources expose enough data to do either.",
            kBlockGap));
    }
    return rows;
}

}  // namespace tolva::dashboard
