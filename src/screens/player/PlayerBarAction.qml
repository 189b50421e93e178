import QtQuick
import QtQuick.Controls
import Sonavi

// A round icon button of the player's bars, with its tooltip.
Item {
    id: action
    property string icon
    property string tooltip
    property color iconColor: AppTheme.textSecondary
    property real iconSize: 24
    signal clicked()
    implicitWidth: 40
    implicitHeight: 40
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: actionArea.containsMouse && action.enabled ? AppTheme.divider : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        name: action.icon
        size: action.iconSize
        color: action.enabled ? action.iconColor : AppTheme.border
    }
    MouseArea {
        id: actionArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: action.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (action.enabled) action.clicked()
    }
    ToolTip.visible: actionArea.containsMouse && action.tooltip !== ""
    ToolTip.text: action.tooltip
    ToolTip.delay: 500
}
