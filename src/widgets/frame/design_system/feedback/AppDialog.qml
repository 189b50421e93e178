import QtQuick
import QtQuick.Controls
import Sonavi

// Base of every modal dialog shown through the DialogHost: white, corner
// radius 16, over a dimmed backdrop that closes it; scales in with an
// ease-out-back curve. A dialog answers with done(value); closing it any
// other way answers absent.
Popup {
    id: dialog
    property int requestId: -1
    property var host: null
    property var dialogData: ({})
    property var result: undefined
    property bool answered: false

    function done(value) {
        result = value
        answered = true
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(AppTheme.dialogMaxWidth, (parent ? parent.width : AppTheme.dialogMaxWidth) - 48)
    modal: true
    dim: true
    focus: true
    padding: AppTheme.dialogPadding
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    background: Rectangle {
        color: AppTheme.surface
        radius: AppTheme.dialogRadius
    }
    Overlay.modal: Rectangle {
        objectName: "dialogBackdrop"
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    enter: Transition {
        NumberAnimation { property: "scale"; from: 0.85; to: 1.0; duration: 220; easing.type: Easing.OutBack }
        NumberAnimation { property: "opacity"; from: 0.0; to: 1.0; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; duration: 120 }
    }

    onClosed: {
        if (host) host.finish(requestId, answered ? result : undefined)
        dialog.destroy()
    }
}
