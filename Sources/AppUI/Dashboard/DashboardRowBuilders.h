#pragma once
// Small builders the tab presenters share (internal to the presenters' .cpp files).
#include <cstdint>
#include <string>
#include <vector>

#include "AppUI/Dashboard/DashboardRow.h"

namespace tolva::dashboard {

// Gaps between a section's heading and its first card, and between cards.
inline constexpr double kHeadingGap = 12;
inline constexpr double kCardGap = 10;
inline constexpr double kBlockGap = 20;

inline DashboardRow row(DashboardRowKind kind, std::string key, double spacingBefore,
                        std::string title = {}) {
    DashboardRow r;
    r.kind = kind;
    r.key = std::move(key);
    r.spacingBefore = spacingBefore;
    r.title = std::move(title);
    return r;
}

inline DashboardRow heading(std::string title, double spacingBefore) {
    std::string key = "heading:" + title;
    return row(DashboardRowKind::heading, std::move(key), spacingBefore, std::move(title));
}

inline DashboardRow placeholder(std::string title, std::string symbol, std::string description,
                                double spacingBefore) {
    DashboardRow r =
        row(DashboardRowKind::placeholder, "placeholder:" + title, spacingBefore, std::move(title));
    r.symbol = std::move(symbol);
    r.detail = std::move(description);
    return r;
}

inline DashboardRow tiles(std::string key, std::vector<DashboardFigure> figures, double spacingBefore) {
    DashboardRow r = row(DashboardRowKind::tiles, std::move(key), spacingBefore);
    r.figures = std::move(figures);
    return r;
}

inline DashboardRow explanation(std::string title, std::string text, double spacingBefore) {
    DashboardRow r =
        row(DashboardRowKind::explanationCard, "explanation:" + title, spacingBefore, std::move(title));
    r.detail = std::move(text);
    return r;
}

inline std::string count(std::int64_t value) { return std::to_string(value); }

inline std::string count(std::size_t value) { return std::to_string(value); }

// Appends `cards` below a heading: the first `firstGap` under it, then `gap` between cards.
inline void appendCards(std::vector<DashboardRow>& rows, std::vector<DashboardRow> cards, double firstGap,
                        double gap) {
    for (std::size_t i = 0; i < cards.size(); ++i) {
        cards[i].spacingBefore = i == 0 ? firstGap : gap;
        rows.push_back(std::move(cards[i]));
    }
}

}  // namespace tolva::dashboard
