import QtQuick
import QtQuick.Controls
import Sonavi

// The review tab's group manager, rising from the bottom: one row per group
// with its counts (the current one green with a check mark), a divider and
// "新建分组". Answers {groupId} of the tapped row; the close button and a
// click outside answer nothing.
Popup {
    id: sheet
    objectName: "groupManagerSheet"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined

    function choose(groupId) {
        result = { groupId: groupId }
        close()
    }

    GroupManagerSheetState {
        id: sheetState
        objectName: "groupManagerSheetState"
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
        objectName: "groupManagerContent"
        width: sheet.availableWidth

        Item {
            width: parent.width
            height: 56
            AppText {
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: "分组管理"
                textStyle: AppTextStyles.h3
            }
            Item {
                objectName: "groupManagerClose"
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
            height: Math.min(list.implicitHeight, 400)
            contentHeight: list.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: list
                width: parent.width
                Repeater {
                    model: sheetState.rows
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "groupManagerRow" + index
                        width: list.width
                        height: 64
                        color: rowArea.containsMouse ? AppTheme.divider : "transparent"
                        AppIcon {
                            id: leading
                            anchors.left: parent.left
                            anchors.leftMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            name: "folder"
                            filled: row.modelData.isDefault
                            size: 24
                            color: row.modelData.isCurrent ? AppTheme.primary : AppTheme.textSecondary
                        }
                        Column {
                            anchors.left: leading.right
                            anchors.leftMargin: 16
                            anchors.right: check.left
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppText {
                                objectName: "groupManagerRowName"
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.name
                                textStyle: AppTextStyles.bodyLarge.withWeight(row.modelData.isCurrent ? 600 : 400)
                            }
                            AppText {
                                objectName: "groupManagerRowSubtitle"
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.subtitle
                                textStyle: AppTextStyles.bodySmall
                            }
                        }
                        AppIcon {
                            id: check
                            objectName: "groupManagerRowCheck"
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.isCurrent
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
        Rectangle { width: parent.width; height: 1; color: AppTheme.border }
        Rectangle {
            objectName: "groupManagerCreateRow"
            width: parent.width
            height: 56
            color: createArea.containsMouse ? AppTheme.divider : "transparent"
            AppIcon {
                id: plus
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                name: "add"
                size: 24
                color: AppTheme.primary
            }
            AppText {
                anchors.left: plus.right
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "新建分组"
                textStyle: AppTextStyles.bodyLarge.withColor(AppTheme.primary)
            }
            MouseArea {
                id: createArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: createDialog.open()
            }
        }
    }

    // The create dialog; its field belongs to the sheet and goes with it.
    Popup {
        id: createDialog
        objectName: "createGroupDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(400, (parent ? parent.width : 400) - 48)
        modal: true
        dim: true
        focus: true
        padding: AppTheme.dialogPadding
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Rectangle { color: AppTheme.surface; radius: AppTheme.dialogRadius }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        enter: Transition {
            NumberAnimation { property: "scale"; from: 0.85; to: 1.0; duration: 220; easing.type: Easing.OutBack }
            NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150 }
        }

        function create() {
            // An empty or blank name creates nothing and the dialog stays.
            if (!sheetState.createGroup(nameField.text)) return
            nameField.text = ""
            createDialog.close()
        }

        onOpened: nameField.forceActiveFocus()
        onClosed: nameField.text = ""

        contentItem: Column {
            spacing: 16
            AppText {
                text: "新建分组"
                textStyle: AppTextStyles.h2
            }
            AppTextField {
                id: nameField
                objectName: "groupNameField"
                width: createDialog.availableWidth
                placeholderText: "分组名称"
                focus: true
                onAccepted: createDialog.create()
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                AppTextButton {
                    objectName: "createGroupCancel"
                    text: "取消"
                    color: AppTheme.textSecondary
                    onClicked: createDialog.close()
                }
                AppRaisedButton {
                    objectName: "createGroupConfirm"
                    text: "创建"
                    onClicked: createDialog.create()
                }
            }
        }
    }

    onClosed: {
        if (host) host.finish(requestId, result)
        sheet.destroy()
    }
}
