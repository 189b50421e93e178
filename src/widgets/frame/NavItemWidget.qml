import QtQuick
import Sonavi

// One tab of the side bar: icon and label, green and slightly smaller when
// selected, grey background under the pointer.
Item {
    id: navItem
    property var item: ({})
    property bool isSelected: false
    property bool isHovered: false
    readonly property color backgroundColor: isSelected ? AppTheme.primaryPale
                                           : isHovered ? AppTheme.divider
                                           : Qt.rgba(AppTheme.divider.r, AppTheme.divider.g, AppTheme.divider.b, 0)
    readonly property color foregroundColor: isSelected ? AppTheme.primary : AppTheme.textSecondary
    signal tap()

    implicitHeight: row.implicitHeight + 24

    Rectangle {
        id: background
        objectName: "navItemBackground"
        anchors.fill: parent
        radius: 12
        color: navItem.backgroundColor
        scale: navItem.isSelected ? 0.97 : 1.0
        Behavior on color { ColorAnimation { duration: 100 } }
        Behavior on scale { NumberAnimation { duration: 100 } }

        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: navItem.isSelected ? navItem.item.activeIcon : navItem.item.icon
                filled: navItem.isSelected
                size: 24
                color: navItem.foregroundColor
                Behavior on color { ColorAnimation { duration: 100 } }
            }
            AppText {
                objectName: "navItemLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: navItem.item.label || ""
                textStyle: AppTextStyles.bodyMedium.withWeight(navItem.isSelected ? 600 : 500)
                                                   .withColor(navItem.foregroundColor)
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: navItem.isHovered = true
        onExited: navItem.isHovered = false
        onClicked: navItem.tap()
    }
}
