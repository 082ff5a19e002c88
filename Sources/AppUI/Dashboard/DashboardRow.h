#pragma once
// One row of a dashboard tab: what the tab's list shows, top to bottom. Each tab's presenter
// (DashboardPresenters.h) turns the report into rows; the view draws each kind with its own
// delegate and never decides what to show. Texts are final: counts, units and plurals included.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// What a row is, the colours it asks for and the faces of the deep analysis; QML names them
// DashboardRowEnums.Kind.heading, …, DashboardRowEnums.Color.accent, …, DashboardRowEnums.Face.running,
// …, and draws each kind with the component of the kind's name.
namespace DashboardRowEnums {
Q_NAMESPACE
QML_ELEMENT
enum class Kind {
    heading,           // title, headline font
    tiles,             // figures as metric tiles in adaptive columns (at least 140 points)
    activity,          // title "Activity" over the heat map, on a panel
    placeholder,       // content unavailable: title, symbol, detail (the description)
    projectCard,       // title (selectable name), subtitle (count line)
    facetCard,         // title (name), trailing (count line); navigable: a chevron and a click
    explanationCard,   // title, detail
    capabilityHeader,  // symbol (accent), title, detail
    speedCard,         // title (selectable model name), figures in adaptive columns (120 points)
    subscriptionCard,  // title, subtitle (count line), detail ("Models: …", may be empty)
    usageCard,         // title, trailing (cost, may be empty), subtitle ("Reported …", may be
                       // empty), detail ("Models: …", may be empty), figures; selectable: project
    note,              // title in secondary text
    deepAnalysis,      // face, progress, detail (the error text), showsKeyRow, subtitle (the key
                       // field's placeholder)
    breakdownHeader,   // title "Breakdown", selectedIndex (the dimension)
    breakdownRow,      // title (name), subtitle ("3 of 12 flagged"), barWidth, color, trailing (rate)
    recommendation,    // symbol, color, title, detail, trailing (action label), action (the file),
                       // draftContent
    flaggedCard,       // title, badge (source), subtitle (category), detail (signals), trailing
                       // ("F:7"), value ("E:3"), action (the conversation id)
};
Q_ENUM_NS(Kind)

// Colours a row asks for by role; the view resolves them for light and dark.
enum class Color { none, accent, success, systemYellow, systemOrange, systemRed };
Q_ENUM_NS(Color)

enum class Face { complete, running, start };
Q_ENUM_NS(Face)
}  // namespace DashboardRowEnums
using DashboardRowKind = DashboardRowEnums::Kind;
using DashboardColor = DashboardRowEnums::Color;
using DeepAnalysisFace = DashboardRowEnums::Face;

struct DashboardFigure {
    std::string title;
    std::string value;
    bool operator==(const DashboardFigure&) const = default;
};

struct DashboardRow {
    DashboardRowKind kind = DashboardRowKind::heading;
    std::string key;           // tells rows apart when a tab is rebuilt
    double spacingBefore = 0;  // the gap above the row, in points
    std::string title;
    std::string subtitle;
    std::string detail;
    std::string trailing;
    std::string value;
    std::string badge;
    std::string symbol;
    std::vector<DashboardFigure> figures;
    DashboardColor color = DashboardColor::none;
    bool navigable = false;
    bool selectable = false;
    double barWidth = 0;
    int selectedIndex = 0;
    DeepAnalysisFace face = DeepAnalysisFace::start;
    double progress = 0;
    bool showsKeyRow = false;
    std::optional<std::string> action;
    std::optional<std::string> draftContent;

    bool operator==(const DashboardRow&) const = default;
};

}  // namespace tolva
