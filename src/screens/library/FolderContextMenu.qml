import QtQuick
import QtQuick.Controls
import Sonavi

// The folder's options as a menu where the card was right-clicked (x, y in
// the window): the same rows as the long-press sheet. Answers the chosen
// option's value; closing it answers nothing.
Popup {
    id: menu
    objectName: "folderContextMenu"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined

    function choose(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    // Kept inside the window when the click was near its right or bottom edge.
    x: parent ? Math.max(0, Math.min(dialogData.x || 0, parent.width - width - 8)) : 0
    y: parent ? Math.max(0, Math.min(dialogData.y || 0, parent.height - height - 8)) : 0
    width: 200
    modal: false
    padding: 0
    topPadding: 6
    bottomPadding: 6
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: Rectangle {
        color: AppTheme.surface
        radius: 10
        border.color: AppTheme.border
        border.width: 1
    }

    contentItem: Column {
        width: menu.availableWidth
        Repeater {
            model: menu.dialogData.options || []
            delegate: Rectangle {
                id: row
                required property var modelData
                readonly property color tint: modelData.destructive ? AppTheme.error : AppTheme.textPrimary
                objectName: "folderMenu" + modelData.value.charAt(0).toUpperCase() + modelData.value.slice(1)
                width: menu.availableWidth
                height: 40
                color: rowArea.containsMouse ? AppTheme.divider : "transparent"
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    spacing: 12
                    AppIcon { name: row.modelData.icon; size: 20; color: row.tint; anchors.verticalCenter: parent.verticalCenter }
                    AppText {
                        text: row.modelData.text
                        textStyle: AppTextStyles.bodyMedium.withColor(row.tint)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: menu.choose(row.modelData.value)
                }
            }
        }
    }

    onClosed: {
        if (host) host.finish(requestId, result)
        menu.destroy()
    }
}
