import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The library tab: goal card, continue card, folder cards, or the welcome
// card when there is no folder. Everything shown comes from the state.
Item {
    id: page
    objectName: "audioLibraryTab"
    // The window's context objects under names the state's own properties do not shadow.
    readonly property QtObject windowFolderProvider: folderProvider
    readonly property QtObject windowAudioProvider: audioProvider
    readonly property QtObject windowLifecycle: appLifecycle
    property string title: "资料库"

    AudioLibraryTabState {
        id: tabState
        objectName: "audioLibraryTabState"
        folderProvider: page.windowFolderProvider
        audioProvider: page.windowAudioProvider
        lifecycle: page.windowLifecycle
    }

    component AddFolderTile: AppCard {
        objectName: "addFolderTile"
        clickable: true
        padding: 0
        implicitWidth: 100
        implicitHeight: 120
        Column {
            anchors.centerIn: parent
            spacing: 8
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "add"; size: 36; color: AppTheme.primary }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "添加目录"
                textStyle: AppTextStyles.bodyMedium.withWeight(600).withColor(AppTheme.primary)
            }
        }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        Flickable {
            id: list
            objectName: "libraryList"
            anchors.fill: parent
            contentWidth: width
            contentHeight: body.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: body
                x: 24
                y: 24
                width: list.width - 48
                spacing: 0

                // --- a library with folders ---
                LiveContinuePlayingCard {
                    width: parent.width
                    visible: tabState.showContinueCard
                    playbackState: tabState.continueState
                    provider: page.windowAudioProvider
                    onTapped: tabState.openContinue()
                }
                Item { width: 1; height: 16; visible: tabState.showContinueCard }

                RowLayout {
                    objectName: "goalRow"
                    width: parent.width
                    visible: !tabState.isEmpty
                    spacing: 16
                    DailyGoalCard {
                        id: goalCard
                        Layout.fillWidth: true
                        // Taller when narrow: its counters stack.
                        Layout.preferredHeight: implicitHeight
                        card: tabState.goalCard
                    }
                    AddFolderTile {
                        onTapped: tabState.showCreateFolderDialog()
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: goalCard.implicitHeight
                    }
                }
                Item { width: 1; height: 40; visible: !tabState.isEmpty }

                Repeater {
                    model: tabState.folderModel
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: body.width
                        FolderCard {
                            objectName: "folderCard" + index
                            width: parent.width
                            folder: modelData
                            onOpened: tabState.openFolder(modelData.id)
                            onLongPressed: tabState.openFolderOptions(modelData.id)
                            onMenuRequested: (x, y) => tabState.openFolderMenu(modelData.id, x, y)
                            onPlayed: tabState.playFolder(modelData.id)
                        }
                        Item { width: 1; height: 12 }
                    }
                }

                // --- the empty library ---
                DailyGoalCard {
                    objectName: "emptyGoalCard"
                    width: parent.width
                    visible: tabState.isEmpty
                    card: tabState.goalCard
                }
                Item { width: 1; height: 40; visible: tabState.isEmpty }
                AppCard {
                    objectName: "welcomeCard"
                    width: parent.width
                    height: 300
                    visible: tabState.isEmpty
                    Column {
                        anchors.centerIn: parent
                        spacing: 16
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 88
                            height: 88
                            radius: 44
                            color: AppTheme.primaryPale
                            AppIcon { anchors.centerIn: parent; name: "library_music"; filled: true; size: 44; color: AppTheme.primary }
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "欢迎来到资料库！"
                            textStyle: AppTextStyles.h2
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "创建你的第一个目录，开始你的学习之旅吧。"
                            textStyle: AppTextStyles.bodySecondary
                        }
                        AppPrimaryButton {
                            objectName: "createFirstFolderButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: implicitWidth
                            height: 48
                            text: "创建第一个目录"
                            icon: "add"
                            onClicked: tabState.showCreateFolderDialog()
                        }
                    }
                }
            }
        }
    }
}
