import QtQuick
import Tolva

// One row of a dashboard tab, drawn by the component of its kind (Dashboard*.qml) below the gap
// the row asks for.
Item {
    id: rowItem

    required property var row
    required property AnalysisDashboard dashboard

    implicitHeight: loader.y + loader.implicitHeight

    Loader {
        id: loader

        y: rowItem.row.spacingBefore
        width: rowItem.width
        sourceComponent: [heading, tiles, activity, placeholder, projectCard, facetCard, explanationCard,
            capabilityHeader, speedCard, subscriptionCard, usageCard, note, deepAnalysis, breakdownHeader,
            breakdownRow, recommendation, flaggedCard][rowItem.row.kind]
    }

    Component {
        id: heading
        DashboardHeading { row: rowItem.row }
    }
    Component {
        id: tiles
        DashboardTileGrid { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: activity
        DashboardActivityPanel { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: placeholder
        DashboardPlaceholder { row: rowItem.row }
    }
    Component {
        id: projectCard
        DashboardProjectCard { row: rowItem.row }
    }
    Component {
        id: facetCard
        DashboardFacetCard { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: explanationCard
        DashboardExplanationCard { row: rowItem.row }
    }
    Component {
        id: capabilityHeader
        DashboardCapabilityHeader { row: rowItem.row }
    }
    Component {
        id: speedCard
        DashboardSpeedCard { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: subscriptionCard
        DashboardSubscriptionCard { row: rowItem.row }
    }
    Component {
        id: usageCard
        DashboardUsageCard { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: note
        DashboardNote { row: rowItem.row }
    }
    Component {
        id: deepAnalysis
        DashboardDeepAnalysis { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: breakdownHeader
        DashboardBreakdownHeader { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: breakdownRow
        DashboardBreakdownRow { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: recommendation
        DashboardRecommendation { row: rowItem.row; dashboard: rowItem.dashboard }
    }
    Component {
        id: flaggedCard
        DashboardFlaggedCard { row: rowItem.row; dashboard: rowItem.dashboard }
    }
}
