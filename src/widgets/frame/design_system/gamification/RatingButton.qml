import QtQuick
import Sonavi

// One rating: "按 " + key above a 72 × 48 pill filled with the rating's
// colour, and under it the interval this rating would give the card.
Column {
    id: rating
    property string label
    property string key
    property color color: AppTheme.primary
    property string intervalText
    signal tapped()

    spacing: 4
    AppText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "按 " + rating.key
        textStyle: AppTextStyles.captionMuted
    }
    Rectangle {
        id: pill
        objectName: "ratingPill" + rating.key
        anchors.horizontalCenter: parent.horizontalCenter
        width: 72
        height: 48
        radius: 24
        color: pillArea.containsMouse ? Qt.darker(rating.color, 1.08) : rating.color
        scale: pillArea.pressed ? 0.95 : 1.0
        Behavior on scale { NumberAnimation { duration: 100 } }
        AppText {
            anchors.centerIn: parent
            text: rating.label
            textStyle: AppTextStyles.buttonSmall
        }
        MouseArea {
            id: pillArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: rating.tapped()
        }
    }
    AppText {
        objectName: "ratingInterval" + rating.key
        anchors.horizontalCenter: parent.horizontalCenter
        visible: text !== ""
        text: rating.intervalText
        textStyle: AppTextStyles.caption.withColor(rating.color)
    }
}
