import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The account's devices: a spinner while the first load runs, "暂无设备"
// when there is nothing to show, else one row per device with the current
// one marked and a revoke button on the others.
Item {
    id: page
    objectName: "deviceManagementPage"
    property string title: "设备管理"

    DeviceManagementPageState {
        id: pageState
        objectName: "deviceManagementPageState"
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        RowLayout {
            x: 16
            y: 12
            width: parent.width - 32
            height: 40
            spacing: 4
            Item {
                objectName: "devicesBackButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Rectangle { anchors.fill: parent; radius: 20; color: backArea.containsMouse ? AppTheme.divider : "transparent" }
                AppIcon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: AppTheme.textSecondary }
                MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: desktopScaffold.maybePop() }
            }
            AppText { Layout.fillWidth: true; text: "设备管理"; textStyle: AppTextStyles.h3 }
        }

        Item {
            id: body
            y: 64
            width: parent.width
            height: parent.height - y

            BusyIndicator {
                objectName: "devicesSpinner"
                anchors.centerIn: parent
                visible: pageState.isLoading
                running: visible
            }
            AppText {
                objectName: "devicesEmptyText"
                anchors.centerIn: parent
                visible: !pageState.isLoading && pageState.isEmpty
                text: "暂无设备"
                textStyle: AppTextStyles.bodyLarge
                color: AppTheme.textSecondary
            }
            ListView {
                id: list
                objectName: "devicesList"
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                visible: !pageState.isLoading && !pageState.isEmpty
                clip: true
                model: pageState.rows
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "deviceRow_" + index
                    width: list.width
                    height: 72
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 14
                        AppIcon {
                            name: modelData.isCurrent ? "devices" : "device_unknown"
                            size: 28
                            color: modelData.isCurrent ? "#58CC02" : "#AFAFAF"
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            AppText { Layout.fillWidth: true; text: modelData.title; textStyle: AppTextStyles.bodyLarge; elide: Text.ElideRight }
                            AppText { Layout.fillWidth: true; text: modelData.subtitle; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
                        }
                        Rectangle {
                            objectName: "currentDeviceChip"
                            visible: modelData.isCurrent
                            Layout.preferredWidth: chipText.implicitWidth + 20
                            Layout.preferredHeight: 28
                            radius: 14
                            color: AppTheme.primaryPale
                            AppText { id: chipText; anchors.centerIn: parent; text: "当前设备"; textStyle: AppTextStyles.caption; color: AppTheme.primary }
                        }
                        AppTextButton {
                            objectName: "revokeButton_" + index
                            visible: !modelData.isCurrent
                            text: "注销"
                            color: "#FF4B4B"
                            onClicked: pageState.revokeDevice(modelData.id)
                        }
                    }
                    Rectangle {
                        visible: index < list.count - 1
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: AppTheme.divider
                    }
                }
            }
        }
    }
}
