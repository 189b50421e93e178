import QtQuick
import QtQuick.Controls
import Sonavi

// A switch in the theme's colours whatever the controls style: an accent
// green track when on, a border grey one when off, a white knob.
Switch {
    id: control

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 44
        implicitHeight: 24
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: !control.enabled ? AppTheme.divider : control.checked ? AppTheme.primary : AppTheme.border

        Rectangle {
            objectName: "switchKnob"
            x: control.checked ? parent.width - width - 3 : 3
            y: 3
            width: parent.height - 6
            height: width
            radius: width / 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
