import QtQuick
import QtQuick.Layouts
import Sonavi

// The green card to continue the most recently played file: play/pause,
// the file's name and its time line; tapping elsewhere runs `tapped`.
Rectangle {
    id: card
    objectName: "liveContinuePlayingCard"
    property var playbackState: ({})
    property var provider: null
    signal tapped()

    implicitHeight: 88
    radius: 16
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: AppTheme.primary }
        GradientStop { position: 1.0; color: AppTheme.primaryDark }
    }

    LiveContinuePlayingCardState {
        id: live
        audioProvider: card.provider
        fallbackState: card.playbackState
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Item {
            objectName: "continuePlayButton"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            AppIcon {
                anchors.centerIn: parent
                name: live.isPlaying ? "pause" : "play_arrow"
                filled: true
                size: 40
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: live.togglePlay()
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                text: "继续播放"
                textStyle: AppTextStyles.caption.withColor(Qt.rgba(1, 1, 1, 0.85))
            }
            AppText {
                objectName: "continueFileName"
                width: parent.width
                text: live.fileName
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppTextStyles.bodyLarge.withWeight(600).withColor("white")
            }
            AppText {
                objectName: "continueTimeText"
                text: live.timeText
                textStyle: AppTextStyles.bodySmall.withColor(Qt.rgba(1, 1, 1, 0.9))
            }
        }
        AppIcon {
            name: "chevron_right"
            size: 24
            color: "white"
        }
    }
}
