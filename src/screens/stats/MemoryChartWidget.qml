import QtQuick
import Sonavi

// One memory-state chart: its title, then four equal boxes (new, learning,
// young, mature), each tinted with its colour and showing the count and the
// share, with the state's label below.
Column {
    id: chart
    property string title
    property var boxes: []
    readonly property int gap: 8

    spacing: 8

    AppText {
        text: chart.title
        textStyle: AppTextStyles.h4
    }

    Row {
        width: chart.width
        spacing: chart.gap
        Repeater {
            model: chart.boxes
            delegate: Column {
                id: box
                required property var modelData
                readonly property color tint: modelData.color
                objectName: "memoryBox_" + chart.title + "_" + modelData.key
                width: (chart.width - 3 * chart.gap) / 4
                spacing: 4
                Rectangle {
                    width: box.width
                    height: 60
                    radius: 8
                    color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.3)
                    Column {
                        anchors.centerIn: parent
                        spacing: 0
                        AppText {
                            objectName: "memoryCount"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: box.modelData.count
                            textStyle: AppTextStyles.h3.withWeight(700).withColor(box.tint)
                        }
                        AppText {
                            objectName: "memoryPercent"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: box.modelData.percentText
                            textStyle: AppTextStyles.caption.withColor(box.tint)
                        }
                    }
                }
                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: box.modelData.label
                    textStyle: AppTextStyles.bodySmall
                }
            }
        }
    }
}
