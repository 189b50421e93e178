import QtQuick
import QtQuick.Layouts
import Sonavi

// One folder of the library: play button or icon, name, and either the
// last played file with its time or the file count, duration and dates.
AppCard {
    id: folderCard
    property var folder: ({})
    signal opened()
    signal longPressed()
    // A right-click, at (x, y) in the window.
    signal menuRequested(real x, real y)
    signal played()

    clickable: true
    implicitHeight: 96
    padding: 16

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const at = mapToItem(null, mouse.x, mouse.y)
                folderCard.menuRequested(at.x, at.y)
            } else {
                folderCard.opened()
            }
        }
        onPressAndHold: (mouse) => { if (mouse.button === Qt.LeftButton) folderCard.longPressed() }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Rectangle {
                objectName: "folderPlayButton"
                anchors.fill: parent
                visible: folderCard.folder.hasState === true
                radius: 16
                color: AppTheme.primary
                AppIcon { anchors.centerIn: parent; name: "play_arrow"; filled: true; size: 22; color: "white" }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: folderCard.played()
                }
            }
            AppIcon {
                anchors.centerIn: parent
                visible: folderCard.folder.hasState !== true
                name: "library_music"
                size: 32
                color: AppTheme.primary
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 4
            AppText {
                objectName: "folderName"
                width: parent.width
                text: folderCard.folder.name || ""
                elide: Text.ElideRight
                textStyle: AppTextStyles.bodyLarge.withWeight(600)
            }
            AppText {
                visible: folderCard.folder.hasState === true
                width: parent.width
                text: folderCard.folder.stateFileName || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: AppTextStyles.bodySecondary
            }
            AppText {
                visible: folderCard.folder.hasState === true
                text: folderCard.folder.stateTimeText || ""
                textStyle: AppTextStyles.bodySmall
            }
            Row {
                visible: folderCard.folder.hasState !== true
                spacing: 8
                Repeater {
                    model: [{ icon: "audiotrack", text: folderCard.folder.countText || "", name: "folderCount" },
                            { icon: "timer", text: folderCard.folder.durationText || "", name: "folderDuration" }]
                    delegate: Rectangle {
                        required property var modelData
                        height: 24
                        width: chip.implicitWidth + 16
                        radius: 12
                        color: AppTheme.primaryPale
                        Row {
                            id: chip
                            anchors.centerIn: parent
                            spacing: 4
                            AppIcon { name: modelData.icon; size: 14; color: AppTheme.primary; anchors.verticalCenter: parent.verticalCenter }
                            AppText {
                                objectName: modelData.name
                                text: modelData.text
                                textStyle: AppTextStyles.caption.withColor(AppTheme.primaryDark)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
            AppText {
                objectName: "folderDates"
                visible: folderCard.folder.hasState !== true
                text: folderCard.folder.dateText || ""
                textStyle: AppTextStyles.captionMuted
            }
        }

        AppIcon {
            name: "chevron_right"
            size: 24
            color: AppTheme.textMuted
        }
    }
}
