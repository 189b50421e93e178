import QtQuick
import Sonavi

// The four ratings spaced evenly; rated(key) with the key number 1..4.
// `intervals` holds the text under each pill, in the same order.
Item {
    id: group
    property var intervals: []
    signal rated(int key)

    readonly property var ratings: [
        { label: "重来", key: "1", color: "#FF4B4B" },
        { label: "困难", key: "2", color: "#FF9600" },
        { label: "良好", key: "3", color: "#1CB0F6" },
        { label: "简单", key: "4", color: "#58CC02" }
    ]

    implicitWidth: 360
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Math.max(8, (group.width - 4 * 72) / 4)
        Repeater {
            model: group.ratings
            delegate: RatingButton {
                required property var modelData
                required property int index
                label: modelData.label
                key: modelData.key
                color: modelData.color
                intervalText: group.intervals.length > index ? group.intervals[index] : ""
                onTapped: group.rated(index + 1)
            }
        }
    }
}
