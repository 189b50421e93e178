import QtQuick
import Sonavi

// The playback speed: six choices, the current one filled green. Answers
// with the chosen speed.
AppDialog {
    id: dialog
    objectName: "speedDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    contentItem: Column {
        spacing: 20
        AppText {
            objectName: "speedDialogTitle"
            text: "播放速度"
            textStyle: AppTextStyles.h2
        }
        Flow {
            width: dialog.availableWidth
            spacing: 10
            Repeater {
                model: dialog.dialogData.choices || []
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    required property int index
                    readonly property bool isCurrent: Math.abs(modelData.value - dialog.dialogData.speed) < 1e-9
                    objectName: "speedChoice" + index
                    width: 96
                    height: 44
                    radius: 12
                    color: isCurrent ? "#58CC02" : (chipArea.containsMouse ? AppTheme.background : "white")
                    border.color: isCurrent ? "#58CC02" : "#E5E5E5"
                    border.width: 2
                    AppText {
                        anchors.centerIn: parent
                        text: chip.modelData.text
                        textStyle: AppTextStyles.buttonMedium.withColor(chip.isCurrent ? "white" : AppTheme.textPrimary)
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.done(chip.modelData.value)
                    }
                }
            }
        }
    }
}
