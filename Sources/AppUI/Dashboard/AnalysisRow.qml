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
        // Each kind's component bears the kind's name.
        sourceComponent: {
            switch (rowItem.row.kind) {
            case DashboardRowEnums.Kind.heading: return heading
            case DashboardRowEnums.Kind.tiles: return tiles
            case DashboardRowEnums.Kind.activity: return activity
            case DashboardRowEnums.Kind.placeholder: return placeholder
            case DashboardRowEnums.Kind.projectCard: return projectCard
            case DashboardRowEnums.Kind.facetCard: return facetCard
            case DashboardRowEnums.Kind.explanationCard: return explanationCard
            case DashboardRowEnums.Kind.capabilityHeader: return capabilityHeader
            case DashboardRowEnums.Kind.speedCard: return speedCard
            case DashboardRowEnums.Kind.subscriptionCard: return subscriptionCard
            case DashboardRowEnums.Kind.usageCard: return usageCard
            case DashboardRowEnums.Kind.note: return note
            case DashboardRowEnums.Kind.deepAnalysis: return deepAnalysis
            case DashboardRowEnums.Kind.breakdownHeader: return breakdownHeader
            case DashboardRowEnums.Kind.breakdownRow: return breakdownRow
            case DashboardRowEnums.Kind.recommendation: return recommendation
            case DashboardRowEnums.Kind.flaggedCard: return flaggedCard
            }
            return null
        }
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
