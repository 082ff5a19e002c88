#include "AppUI/Dashboard/DashboardPresenters.h"
#include "AppUI/Dashboard/DashboardRowBuilders.h"

namespace tolva::dashboard {

std::vector<DashboardRow> overviewRows(const RetroSummary& s, bool showsActivity) {
    std::vector<DashboardFigure> figures = {
        {"Conversations", count(s.conversationCount)},
        {"Messages", count(s.messageCount)},
        {"Projects", count(s.projectCount)},
        {"Models", count(s.models.size())},
        {"Tools", count(s.tools.size())},
        {"Skills", count(s.skills.size())},
        {"Commands", count(s.commands.size())},
        {"Hooks", count(s.hooks.size())},
        {"MCPs", count(s.mcps.size())},
        {"Plugins", count(s.plugins.size())},
        {"Connectors", count(s.connectors.size())},
        {"No Project", count(s.unassignedConversationCount)},
    };
    if (s.quality) figures.push_back({"Flagged", count(s.quality->flaggedConversations.size())});
    std::vector<DashboardRow> rows = {tiles("overview:tiles", std::move(figures), 0)};
    if (!s.dailyActivity.empty() && showsActivity) {
        rows.push_back(row(DashboardRowKind::activity, "overview:activity", kBlockGap, "Activity"));
    }
    return rows;
}

}  // namespace tolva::dashboard
