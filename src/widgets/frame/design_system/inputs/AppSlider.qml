import QtQuick
import QtQuick.Controls
import Sonavi

// A slider in the theme's colours whatever the controls style: the travelled
// part of the track and the handle in the accent green, the rest in the
// border grey; grey throughout while disabled.
Slider {
    id: control

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: control.availableWidth
        height: implicitHeight
        radius: 2
        color: AppTheme.border

        Rectangle {
            objectName: "sliderFill"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.enabled ? AppTheme.primary : AppTheme.textMuted
        }
    }

    handle: Rectangle {
        objectName: "sliderHandle"
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: 9
        color: !control.enabled ? AppTheme.textMuted : control.pressed ? AppTheme.primaryDark : AppTheme.primary
    }
}
