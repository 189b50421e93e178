import QtQuick
import QtQuick.Controls
import Sonavi

// The statistics group filter, rising from the bottom: "全部" and one row per
// review group with its word and sentence counts; the chosen row is green
// with a check mark. Answers {groupId} ("" for every group); the close
// button and a click outside answer nothing.
Popup {
    id: sheet
    objectName: "groupSelectorSheet"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined
    readonly property var rows: dialogData.rows || []

    function choose(groupId) {
        result = { groupId: groupId }
        close()
    }

    parent: Overlay.overlay
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    height: Math.min(implicitHeight, parent ? parent.height * 0.8 : implicitHeight)
    modal: true
    dim: true
    padding: 0
    topPadding: 8
    bottomPadding: 16
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: Rectangle { color: AppTheme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic } }

    contentItem: Column {
        objectName: "groupSelectorContent"
        width: sheet.availableWidth

        Item {
            width: parent.width
            height: 56
            AppText {
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: "分组筛选"
                textStyle: AppTextStyles.h3
            }
            Item {
                objectName: "groupSheetClose"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                Rectangle { anchors.fill: parent; radius: 20; color: closeArea.containsMouse ? AppTheme.divider : "transparent" }
                AppIcon { anchors.centerIn: parent; name: "close"; size: 24 }
                MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: sheet.close() }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppTheme.border }

        Flickable {
            width: parent.width
            height: Math.min(list.implicitHeight, 420)
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: parent.width
                Repeater {
                    model: sheet.rows
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        readonly property color tint: modelData.selected ? AppTheme.primary : AppTheme.textSecondary
                        objectName: "groupRow" + index
                        width: list.width
                        height: modelData.subtitle ? 64 : 56
                        color: rowArea.containsMouse ? AppTheme.divider : "transparent"
                        AppIcon {
                            id: leading
                            anchors.left: parent.left
                            anchors.leftMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.modelData.isAll ? "select_all" : "folder"
                            filled: row.modelData.isDefault
                            size: 24
                            color: row.tint
                        }
                        Column {
                            anchors.left: leading.right
                            anchors.leftMargin: 16
                            anchors.right: check.left
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppText {
                                objectName: "groupRowName"
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.name
                                textStyle: AppTextStyles.bodyLarge.withColor(row.modelData.selected ? AppTheme.primary : AppTheme.textPrimary)
                                                                  .withWeight(row.modelData.selected ? 600 : 400)
                            }
                            AppText {
                                objectName: "groupRowSubtitle"
                                visible: text !== ""
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.subtitle
                                textStyle: AppTextStyles.bodySmall
                            }
                        }
                        AppIcon {
                            id: check
                            objectName: "groupRowCheck"
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.selected
                            name: "check"
                            size: 24
                            color: AppTheme.primary
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.choose(row.modelData.groupId)
                        }
                    }
                }
            }
        }
    }

    onClosed: {
        if (host) host.finish(requestId, result)
        sheet.destroy()
    }
}
