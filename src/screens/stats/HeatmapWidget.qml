import QtQuick
import QtQuick.Controls
import Sonavi

// The study heat map: weekday labels at the left, one column of seven
// 14 × 14 cells per week (Sunday on top), scrolling sideways when wider than
// its place, and the legend below at the end. The state lays out the weeks
// and gives every day its colour and tooltip.
Column {
    id: heatmap
    objectName: "heatmapWidget"
    property var weeks: []
    property var weekdayLabels: []
    property var legendColors: []
    readonly property int cellSize: 14
    readonly property int cellMargin: 2
    readonly property int pitch: cellSize + 2 * cellMargin

    spacing: 8

    Row {
        width: heatmap.width
        spacing: 4

        Column {
            id: labelColumn
            Repeater {
                model: heatmap.weekdayLabels
                delegate: AppText {
                    required property string modelData
                    width: 16
                    height: heatmap.pitch
                    text: modelData
                    verticalAlignment: Text.AlignVCenter
                    textStyle: AppTextStyles.caption.withSize(10).withColor(AppTheme.textMuted)
                }
            }
        }

        Flickable {
            id: grid
            objectName: "heatmapGrid"
            width: heatmap.width - labelColumn.width - parent.spacing
            readonly property bool scrolls: columns.width > width
            height: 7 * heatmap.pitch + (scrolls ? 12 : 0)
            contentWidth: columns.width
            contentHeight: 7 * heatmap.pitch
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.horizontal: ScrollBar {
                id: scrollBar
                policy: grid.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Row {
                id: columns
                objectName: "heatmapColumns"
                Repeater {
                    model: heatmap.weeks
                    delegate: Column {
                        required property var modelData
                        Repeater {
                            model: modelData
                            delegate: Item {
                                id: cell
                                required property var modelData
                                objectName: modelData.empty ? "" : "heatmapCell_" + modelData.date
                                property color cellColor: modelData.empty ? "transparent" : modelData.color
                                width: heatmap.pitch
                                height: heatmap.pitch
                                Rectangle {
                                    x: heatmap.cellMargin
                                    y: heatmap.cellMargin
                                    width: heatmap.cellSize
                                    height: heatmap.cellSize
                                    radius: 2
                                    visible: !cell.modelData.empty
                                    color: cell.cellColor
                                }
                                MouseArea {
                                    id: cellArea
                                    anchors.fill: parent
                                    enabled: !cell.modelData.empty
                                    hoverEnabled: true
                                }
                                ToolTip.visible: cellArea.containsMouse
                                ToolTip.text: cell.modelData.empty ? "" : cell.modelData.tooltip
                                ToolTip.delay: 300
                            }
                        }
                    }
                }
            }
        }
    }

    Row {
        objectName: "heatmapLegend"
        anchors.right: parent.right
        spacing: 4
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "少"
            textStyle: AppTextStyles.caption.withColor(AppTheme.textMuted)
        }
        Repeater {
            model: heatmap.legendColors
            delegate: Rectangle {
                required property string modelData
                anchors.verticalCenter: parent.verticalCenter
                width: heatmap.cellSize
                height: heatmap.cellSize
                radius: 2
                color: modelData
            }
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: "多"
            textStyle: AppTextStyles.caption.withColor(AppTheme.textMuted)
        }
    }
}
