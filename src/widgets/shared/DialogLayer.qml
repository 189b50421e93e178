import QtQuick
import QtQuick.Controls
import Sonavi

// The window's side of the DialogHost: turns each request into its QML
// popup (qrc:/Sonavi/<dialog>.qml) and shows snack bars at the bottom.
Item {
    id: layer
    property DialogHost host

    function openDialog(requestId, dialog, args) {
        const component = Qt.createComponent("qrc:/Sonavi/" + dialog + ".qml")
        if (component.status !== Component.Ready) {
            console.warn("[DialogHost] cannot show " + dialog + ": " + component.errorString())
            host.finish(requestId, undefined)
            return
        }
        const popup = component.createObject(layer, { requestId: requestId, host: layer.host, dialogData: args })
        if (!popup) {
            host.finish(requestId, undefined)
            return
        }
        popup.open()
    }

    Connections {
        target: layer.host
        function onDialogRequested(requestId, dialog, args) { layer.openDialog(requestId, dialog, args) }
        function onSnackBarRequested(text, durationMs) { snackBar.show(text, durationMs) }
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
        z: 100
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
