import QtQuick
import Tolva

// A caption that can be selected and copied, at most `maximumLines` lines high (0: no limit).
DashboardSelectableText {
    id: text

    property int maximumLines: 0

    height: maximumLines > 0 ? Math.min(implicitHeight, maximumLines * metrics.lineSpacing + 1) : implicitHeight
    clip: maximumLines > 0
    font.pixelSize: Typography.caption
    color: Theme.secondaryText

    FontMetrics {
        id: metrics
        font: text.font
    }
}
