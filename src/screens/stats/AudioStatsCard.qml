import QtQuick
import Sonavi

// The audio statistics card: one expandable row per folder with its
// figures; expanded, the folder's files with theirs.
AppCard {
    id: card
    objectName: "audioStatsCard"
    property var folders: []
    property bool hasFolders: false
    signal folderToggled(string folderId)

    implicitHeight: body.implicitHeight + 2 * padding

    Column {
        id: body
        width: parent.width
        spacing: 8

        Row {
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "folder"; size: 22; color: AppTheme.primary }
            AppText { anchors.verticalCenter: parent.verticalCenter; text: "音频统计"; textStyle: AppTextStyles.h4 }
        }

        AppText {
            objectName: "noFoldersText"
            visible: !card.hasFolders
            topPadding: 8
            bottomPadding: 8
            text: "暂无音频目录"
            textStyle: AppTextStyles.bodySecondary
        }

        Repeater {
            model: card.folders
            delegate: Column {
                id: folderRow
                required property var modelData
                required property int index
                objectName: "folderStats" + index
                width: body.width

                Rectangle {
                    width: folderRow.width
                    height: 60
                    radius: 8
                    color: headerArea.containsMouse ? AppTheme.divider : "transparent"
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.right: chevron.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        AppText {
                            objectName: "folderStatsName"
                            width: parent.width
                            elide: Text.ElideRight
                            text: folderRow.modelData.name
                            textStyle: AppTextStyles.bodyMedium.withWeight(600)
                        }
                        AppText {
                            objectName: "folderStatsSubtitle"
                            width: parent.width
                            elide: Text.ElideRight
                            text: folderRow.modelData.subtitle
                            textStyle: AppTextStyles.bodySmall
                        }
                    }
                    AppIcon {
                        id: chevron
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "expand_more"
                        size: 24
                        rotation: folderRow.modelData.expanded ? 180 : 0
                        Behavior on rotation { NumberAnimation { duration: 200 } }
                    }
                    MouseArea {
                        id: headerArea
                        objectName: "folderStatsHeader"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.folderToggled(folderRow.modelData.id)
                    }
                }

                Repeater {
                    model: folderRow.modelData.files
                    delegate: Column {
                        required property var modelData
                        required property int index
                        objectName: "fileStats" + index
                        x: 24
                        width: folderRow.width - 32
                        topPadding: 4
                        bottomPadding: 4
                        AppText {
                            objectName: "fileStatsName"
                            width: parent.width
                            elide: Text.ElideMiddle
                            text: modelData.fileName
                            textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textPrimary)
                        }
                        AppText {
                            objectName: "fileStatsSubtitle"
                            width: parent.width
                            elide: Text.ElideRight
                            text: modelData.subtitle
                            textStyle: AppTextStyles.caption
                        }
                    }
                }
            }
        }
    }
}
