import QtQuick
import Sonavi

// A brief message at the bottom of the window; a new message replaces the
// one showing. Clicks pass through it to what lies beneath.
Item {
    id: snackBar
    property string text
    property bool shown: false
    property int durationMs: 4000

    function show(message, duration) {
        text = message
        durationMs = duration > 0 ? duration : 4000
        shown = true
        timer.restart()
    }
    function hide() {
        shown = false
        timer.stop()
    }

    width: Math.min(560, Math.max(bubbleText.implicitWidth + 48, 280))
    height: bubbleText.implicitHeight + 28
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Timer {
        id: timer
        interval: snackBar.durationMs
        onTriggered: snackBar.shown = false
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: AppTheme.textPrimary
    }
    AppText {
        id: bubbleText
        objectName: "snackBarText"
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: snackBar.text
        textStyle: AppTextStyles.bodyMedium.withColor("white")
    }
    // A press on the message hides it and still reaches the control under
    // it: the message never stands between the user and a button.
    MouseArea {
        anchors.fill: parent
        onPressed: (mouse) => {
            snackBar.hide()
            mouse.accepted = false
        }
    }
}
