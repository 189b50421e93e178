import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The end of a review: the celebration icon growing in, the title sliding
// in, the experience points after 300 ms, one row per figure, and the two
// buttons. `stats` is a list of {label, value}.
Rectangle {
    id: overlay
    objectName: "celebrationOverlay"
    property string title
    property int xp: 0
    property var stats: []
    signal continueTapped()
    signal homeTapped()

    color: "#F7F7F7"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: Math.min(parent.width - 48, 400)
            x: (parent.width - width) / 2
            y: Math.max(32, (parent.height - implicitHeight) / 2)
            spacing: 24

            Rectangle {
                id: badge
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 100
                radius: 50
                color: Qt.rgba(1.0, 0.784, 0.0, 0.2)
                AppIcon { anchors.centerIn: parent; name: "celebration"; filled: true; size: 56; color: AppTheme.gold }
                scale: 0.5
                rotation: -10
                ParallelAnimation {
                    running: overlay.visible
                    NumberAnimation { target: badge; property: "scale"; from: 0.5; to: 1.0; duration: 600; easing.type: Easing.OutBack }
                    NumberAnimation { target: badge; property: "rotation"; from: -10; to: 0; duration: 600; easing.type: Easing.OutCubic }
                }
            }

            AppText {
                id: titleText
                objectName: "celebrationTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.title
                textStyle: AppTextStyles.h1.withSize(36)
                opacity: 0
                transform: Translate { id: titleShift; y: 20 }
                ParallelAnimation {
                    running: overlay.visible
                    NumberAnimation { target: titleText; property: "opacity"; from: 0; to: 1; duration: 500 }
                    NumberAnimation { target: titleShift; property: "y"; from: 20; to: 0; duration: 500; easing.type: Easing.OutCubic }
                }
            }

            XpDisplay {
                id: xpRow
                anchors.horizontalCenter: parent.horizontalCenter
                xp: overlay.xp
                scale: 0
                SequentialAnimation {
                    running: overlay.visible
                    PauseAnimation { duration: 300 }
                    NumberAnimation { target: xpRow; property: "scale"; from: 0; to: 1; duration: 400; easing.type: Easing.OutBack }
                }
            }

            Rectangle {
                id: statsBox
                objectName: "celebrationStats"
                width: parent.width
                height: statsColumn.implicitHeight + 32
                radius: 16
                color: AppTheme.surface
                border.color: AppTheme.border
                border.width: 2
                opacity: 0
                NumberAnimation on opacity { running: overlay.visible; from: 0; to: 1; duration: 600 }
                Column {
                    id: statsColumn
                    x: 20
                    y: 16
                    width: parent.width - 40
                    spacing: 12
                    Repeater {
                        model: overlay.stats
                        delegate: Item {
                            required property var modelData
                            width: statsColumn.width
                            height: 28
                            AppText {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                textStyle: AppTextStyles.bodySecondary
                            }
                            AppText {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.value
                                textStyle: AppTextStyles.bodyLarge.withWeight(700)
                            }
                        }
                    }
                }
            }

            RowLayout {
                width: parent.width
                spacing: 16
                Button {
                    id: homeButton
                    objectName: "celebrationHomeButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 48
                    text: "返回首页"
                    flat: true
                    onClicked: overlay.homeTapped()
                    contentItem: AppText {
                        text: homeButton.text
                        textStyle: AppTextStyles.buttonMedium.withColor(AppTheme.primary)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        radius: 24
                        color: homeButton.hovered ? AppTheme.primaryPale : AppTheme.surface
                        border.color: AppTheme.primary
                        border.width: 2
                    }
                }
                AppPrimaryButton {
                    objectName: "celebrationContinueButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    height: 48
                    text: "继续复习"
                    onClicked: overlay.continueTapped()
                }
            }
        }
    }
}
