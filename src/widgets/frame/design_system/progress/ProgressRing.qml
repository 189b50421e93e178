import QtQuick
import QtQuick.Shapes
import Sonavi

// The progress ring: a grey track, the green arc of `progress` (limited to
// 0..1; grows over 800 ms, ease-out-cubic, and later moves from where it
// is to a new value) and a child in the centre.
Item {
    id: ring
    property real progress: 0
    property real size: 120
    property real strokeWidth: 12
    property real shownShare: 0
    readonly property real targetShare: AppTheme.clampProgress(progress)
    default property alias content: centre.data

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    function animateToTarget() {
        grow.stop()
        grow.from = shownShare
        grow.to = targetShare
        grow.start()
    }
    onTargetShareChanged: animateToTarget()
    Component.onCompleted: animateToTarget()

    NumberAnimation {
        id: grow
        target: ring
        property: "shownShare"
        duration: 800
        easing.type: Easing.OutCubic
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true
        ShapePath {
            strokeColor: AppTheme.border
            strokeWidth: ring.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.size / 2; centerY: ring.size / 2
                radiusX: (ring.size - ring.strokeWidth) / 2; radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: ring.shownShare > 0.0005 ? AppTheme.primary : "transparent"
            strokeWidth: ring.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.size / 2; centerY: ring.size / 2
                radiusX: (ring.size - ring.strokeWidth) / 2; radiusY: radiusX
                startAngle: -90
                sweepAngle: 360 * ring.shownShare
            }
        }
    }
    Item {
        id: centre
        anchors.centerIn: parent
        width: ring.size - 2 * ring.strokeWidth
        height: width
    }
}
