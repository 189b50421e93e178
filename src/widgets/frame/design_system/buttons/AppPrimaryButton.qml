import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Sonavi

// The pill-shaped primary button. Disabled with `enabled: false` (no action);
// while `isLoading` only a spinner shows and clicks do nothing.
Item {
    id: button
    property string text
    property string icon
    property bool isLoading: false
    property bool isHovered: false
    property bool isPressed: false
    readonly property color backgroundColor: !enabled ? AppTheme.border
                                           : isHovered ? AppTheme.primaryDark : AppTheme.primary
    signal clicked()

    implicitHeight: 48
    implicitWidth: content.implicitWidth + 48
    Layout.fillWidth: true

    onEnabledChanged: if (!enabled) { isPressed = false; isHovered = false }

    Item {
        id: face
        width: button.width
        height: button.height
        y: button.isHovered && button.enabled ? -2 : 0
        scale: button.isPressed ? 0.97 : 1.0
        Behavior on y { NumberAnimation { duration: 100 } }
        Behavior on scale { NumberAnimation { duration: 100 } }

        SoftShadow {
            anchors.fill: parent
            visible: button.enabled
            radius: height / 2
            color: "black"
            strength: 0.15
            offsetY: 4
            blur: 4
        }
        SoftShadow {
            objectName: "hoverShadow"
            anchors.fill: parent
            visible: button.enabled
            opacity: button.isHovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 100 } }
            radius: height / 2
            color: AppTheme.primary
            strength: 0.30
            offsetY: 4
            blur: 8
        }
        Rectangle {
            objectName: "buttonBackground"
            anchors.fill: parent
            radius: height / 2
            color: button.backgroundColor
            Behavior on color { ColorAnimation { duration: 100 } }
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            visible: !button.isLoading
            AppIcon {
                visible: button.icon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: button.icon
                filled: true
                size: 20
                color: "white"
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textStyle: AppTextStyles.buttonMedium
            }
        }

        Shape {
            id: spinner
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: button.isLoading
            // Drawn multisampled into a smooth layer, so the rotating arc stays round.
            antialiasing: true
            layer.enabled: true
            layer.samples: 4
            layer.smooth: true
            ShapePath {
                strokeColor: "white"
                strokeWidth: 2.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 12; centerY: 12
                    radiusX: 10.75; radiusY: 10.75
                    startAngle: 0
                    sweepAngle: 270
                }
            }
            RotationAnimator on rotation {
                from: 0; to: 360
                duration: 1000
                loops: Animation.Infinite
                running: spinner.visible
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled && !button.isLoading ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: button.isHovered = true
        onExited: { button.isHovered = false; button.isPressed = false }
        onPressed: if (!button.isLoading) button.isPressed = true
        onReleased: button.isPressed = false
        onCanceled: button.isPressed = false
        onClicked: if (!button.isLoading) button.clicked()
    }
}
