import QtQuick
import QtQuick.Shapes
import Tolva

// The gradient behind the sidebar's lists: the theme's sidebarOverlay at the top-leading corner to
// its windowBackground at the bottom-trailing corner.
Shape {
    id: backdrop

    ShapePath {
        strokeColor: "transparent"
        startX: 0
        startY: 0
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: backdrop.width
            y2: backdrop.height
            GradientStop {
                position: 0
                color: Theme.sidebarOverlay
            }
            GradientStop {
                position: 1
                color: Theme.windowBackground
            }
        }

        PathLine { x: backdrop.width; y: 0 }
        PathLine { x: backdrop.width; y: backdrop.height }
        PathLine { x: 0; y: backdrop.height }
        PathLine { x: 0; y: 0 }
    }
}
