import QtQuick
import QtQuick.Controls
import Sonavi

// A filter of the points history, rising from the bottom: one row per
// option with a green check mark on the selected one. Answers the tapped
// row's index; a click outside answers nothing.
Popup {
    id: sheet
    objectName: "pointsFilterSheet"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined
    readonly property var rows: dialogData.rows || []

    function choose(index) {
        result = index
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

    contentItem: Flickable {
        implicitHeight: Math.min(list.implicitHeight, 480)
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: list
            width: sheet.availableWidth
            Repeater {
                model: sheet.rows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "filterRow" + index
                    width: list.width
                    height: 52
                    color: rowArea.containsMouse ? AppTheme.divider : "transparent"
                    AppText {
                        anchors.left: parent.left
                        anchors.leftMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.label
                        textStyle: AppTextStyles.bodyLarge
                    }
                    AppIcon {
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
                        onClicked: sheet.choose(row.index)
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
