import QtQuick
import QtQuick.Controls
import Sonavi

// The folder's options, rising from the bottom (a long press): rename or
// delete. Answers the chosen option's value; closing it answers nothing.
Popup {
    id: sheet
    objectName: "folderOptionsSheet"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined

    function choose(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 400
    modal: true
    dim: true
    padding: 0
    topPadding: 12
    bottomPadding: 24
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: Rectangle { color: AppTheme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic } }

    component Option: Rectangle {
        id: option
        property string icon
        property string text
        property color tint: AppTheme.textPrimary
        signal chosen()
        width: parent ? parent.width : 0
        height: 56
        color: area.containsMouse ? AppTheme.divider : "transparent"
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            spacing: 16
            AppIcon { name: option.icon; size: 24; color: option.tint; anchors.verticalCenter: parent.verticalCenter }
            AppText { text: option.text; textStyle: AppTextStyles.bodyLarge.withColor(option.tint); anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: option.chosen() }
    }

    // The rows come from the state (the right-click menu shows the same ones).
    contentItem: Column {
        width: sheet.availableWidth
        Repeater {
            model: sheet.dialogData.options || []
            delegate: Option {
                required property var modelData
                objectName: "folderOption" + modelData.value.charAt(0).toUpperCase() + modelData.value.slice(1)
                icon: modelData.icon
                text: modelData.text
                tint: modelData.destructive ? AppTheme.error : AppTheme.textPrimary
                onChosen: sheet.choose(modelData.value)
            }
        }
    }

    onClosed: {
        if (host) host.finish(requestId, result)
        sheet.destroy()
    }
}
