import QtQuick
import Sonavi

// The seven-day forecast: per day its label, a bar on a grey track filled to
// the day's share of the busiest day, and the count. Today is green and bold.
Column {
    id: chart
    objectName: "predictionChart"
    property var rows: []

    spacing: 8

    Repeater {
        model: chart.rows
        delegate: Row {
            id: row
            required property var modelData
            required property int index
            objectName: "forecastRow" + index
            width: chart.width
            height: 24
            spacing: 8
            AppText {
                objectName: "forecastLabel"
                width: 60
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.label
                textStyle: AppTextStyles.bodySmall.withWeight(row.modelData.isToday ? 700 : 400)
                                                  .withColor(row.modelData.textColor)
            }
            Rectangle {
                objectName: "forecastTrack"
                width: row.width - 60 - 30 - 2 * row.spacing
                height: 20
                radius: 10
                anchors.verticalCenter: parent.verticalCenter
                color: "#E5E5E5"
                Rectangle {
                    objectName: "forecastBar"
                    width: parent.width * row.modelData.fraction
                    height: parent.height
                    radius: 10
                    color: row.modelData.barColor
                }
            }
            AppText {
                objectName: "forecastCount"
                width: 30
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.modelData.count
                textStyle: AppTextStyles.bodySmall.withWeight(row.modelData.isToday ? 700 : 400)
                                                  .withColor(row.modelData.textColor)
            }
        }
    }
}
