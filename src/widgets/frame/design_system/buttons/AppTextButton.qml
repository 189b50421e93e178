import QtQuick
import QtQuick.Templates as T
import Sonavi

// The theme's text button: green text in buttonSmall, a faint tint under the pointer.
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
        textStyle: AppTextStyles.buttonSmall.withColor(control.enabled ? control.color : AppTheme.textMuted)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: AppTheme.raisedButtonRadius
        color: control.down ? Qt.rgba(control.color.r, control.color.g, control.color.b, 0.16)
             : control.hovered ? Qt.rgba(control.color.r, control.color.g, control.color.b, 0.08) : "transparent"
    }
}
