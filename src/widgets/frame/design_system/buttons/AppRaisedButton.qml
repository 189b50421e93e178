import QtQuick
import QtQuick.Templates as T
import Sonavi

// The theme's raised button: filled, white text, no shadow.
T.Button {
    id: control
    property color color: AppTheme.primary
    horizontalPadding: AppTheme.buttonPaddingH
    verticalPadding: AppTheme.buttonPaddingV
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true

    contentItem: AppText {
        text: control.text
        textStyle: AppTextStyles.buttonSmall
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: AppTheme.raisedButtonRadius
        color: !control.enabled ? AppTheme.border
             : control.down ? Qt.darker(control.color, 1.2)
             : control.hovered ? Qt.darker(control.color, 1.08) : control.color
        Behavior on color { ColorAnimation { duration: 100 } }
    }
}
