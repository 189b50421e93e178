import QtQuick
import QtQuick.Controls
import Sonavi

// What goes into the exported deck, rising from the bottom: the whole pool,
// each group, each folder's pooled sentences, with their counts (composed by
// the state: dialogData.choices). Answers the tapped choice ({kind, id});
// the close button and a click outside answer nothing.
Popup {
    id: sheet
    objectName: "ankiExportDialog"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined

    function choose(choice) {
        result = { kind: choice.kind, id: choice.id }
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
        width: sheet.availableWidth

        Item {
            width: parent.width
            height: 64
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                AppText { text: "导出 Anki 卡组"; textStyle: AppTextStyles.h3 }
                AppText { text: "句子卡带原声片段，单词卡带释义、音标、发音和例句"; textStyle: AppTextStyles.bodySmall }
            }
            Item {
                objectName: "ankiExportClose"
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
                    model: sheet.dialogData.choices || []
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "ankiExportChoice" + index
                        width: list.width
                        height: 64
                        color: rowArea.containsMouse ? AppTheme.divider : "transparent"
                        AppIcon {
                            id: leading
                            anchors.left: parent.left
                            anchors.leftMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.modelData.kind === "all" ? "select_all"
                                : row.modelData.kind === "group" ? "folder" : "headphones"
                            size: 24
                            color: row.modelData.kind === "all" ? AppTheme.primary : AppTheme.textSecondary
                        }
                        Column {
                            anchors.left: leading.right
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            AppText {
                                objectName: "ankiExportChoiceLabel"
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.label
                                textStyle: AppTextStyles.bodyLarge
                            }
                            AppText {
                                objectName: "ankiExportChoiceSubtitle"
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.subtitle
                                textStyle: AppTextStyles.bodySmall
                            }
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: sheet.choose(row.modelData)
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
