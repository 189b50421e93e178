import QtQuick
import QtQuick.Window
import Sonavi

// The streak badge: a pulsing fire icon of `size` and the days text at
// 0.6 × size, both in the streak's colour on a 15 % tint of it. The fire
// pulses three times each time the badge comes on screen, then rests: a
// screen nobody touches redraws nothing, and hidden (another tab, a review
// card over the home) or in a minimised window the pulse stops at once.
Rectangle {
    id: flame
    objectName: "streakFlame"
    property int streak: 0
    property real size: 24
    readonly property bool pulsing: pulse.running
    readonly property bool onScreen: flame.visible && flame.Window.window !== null
                                     && flame.Window.window.visibility !== Window.Minimized
                                     && flame.Window.window.visibility !== Window.Hidden
    onOnScreenChanged: {
        if (onScreen) pulse.restart()
        else pulse.stop()
    }
    Component.onCompleted: if (onScreen) pulse.start()

    StreakFlameState {
        id: flameState
        streak: flame.streak
    }

    implicitWidth: content.implicitWidth + flame.size
    implicitHeight: content.implicitHeight + flame.size * 0.4
    radius: height / 2
    color: Qt.rgba(flameState.color.r, flameState.color.g, flameState.color.b, 0.15)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: flame.size * 0.2
        AppIcon {
            id: fire
            objectName: "streakFlameIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: "local_fire_department"
            filled: true
            size: flame.size
            color: flameState.color
            SequentialAnimation on scale {
                id: pulse
                running: false
                loops: 3
                // Stopped halfway, the icon goes back to its own size.
                onRunningChanged: if (!running) fire.scale = 1.0
                NumberAnimation { from: 1.0; to: 1.2; duration: 600; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 1.2; to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
            }
        }
        AppText {
            objectName: "streakFlameText"
            anchors.verticalCenter: parent.verticalCenter
            text: flameState.text
            textStyle: AppTextStyles.bodyMedium.withSize(Math.round(flame.size * 0.6)).withWeight(700).withColor(flameState.color)
        }
    }
}
