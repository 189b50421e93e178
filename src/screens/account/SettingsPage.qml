import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The settings tab: the account section (logged in or not), the shortcuts
// to statistics and sync, the two playback settings and the about entry.
// Every text and decision comes from the state.
Item {
    id: page
    objectName: "settingsPage"
    property string title: "设置"

    SettingsPageState {
        id: pageState
        objectName: "settingsPageState"
    }

    component SectionTitle: AppText {
        textStyle: AppTextStyles.caption
        color: AppTheme.textSecondary
        topPadding: 8
    }

    // One tappable card: a round icon, a title, an optional second line, a chevron.
    component EntryCard: AppCard {
        id: entry
        property string icon
        property color iconColor: AppTheme.primary
        property color iconBackground: AppTheme.primaryPale
        property string text
        property string subtitle
        property color textColor: AppTheme.textPrimary
        property bool chevron: true
        Layout.fillWidth: true
        implicitHeight: 72
        clickable: true
        RowLayout {
            width: entry.width - 2 * entry.padding
            height: entry.height - 2 * entry.padding
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: entry.iconBackground
                AppIcon { anchors.centerIn: parent; name: entry.icon; size: 22; color: entry.iconColor }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText { Layout.fillWidth: true; text: entry.text; textStyle: AppTextStyles.bodyLarge; color: entry.textColor; elide: Text.ElideRight }
                AppText {
                    Layout.fillWidth: true
                    visible: entry.subtitle !== ""
                    text: entry.subtitle
                    textStyle: AppTextStyles.bodySmall
                    color: AppTheme.textSecondary
                    elide: Text.ElideRight
                }
            }
            AppIcon { visible: entry.chevron; name: "chevron_right"; size: 22; color: AppTheme.textMuted }
        }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        AppText {
            objectName: "settingsTitle"
            x: 24
            y: 16
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: "设置"
            textStyle: AppTextStyles.h3
        }

        Flickable {
            id: scroller
            objectName: "settingsList"
            y: 64
            width: parent.width
            height: parent.height - y
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body
                x: 24
                width: scroller.width - 48
                spacing: 12

                SectionTitle { text: "账户" }

                // Logged in: account, points, devices, logout.
                EntryCard {
                    objectName: "settingsAccountCard"
                    visible: pageState.isLoggedIn
                    icon: "person"
                    text: pageState.accountTitle
                    subtitle: pageState.accountSubtitle
                    onTapped: pageState.showAccountManagement()
                }
                EntryCard {
                    objectName: "settingsPointsCard"
                    visible: pageState.isLoggedIn
                    icon: "account_balance_wallet"
                    iconColor: "#FFC800"
                    iconBackground: "#FFF7D6"
                    text: "点数账户"
                    subtitle: pageState.balanceText
                    onTapped: pageState.openPointsAccount()
                }
                EntryCard {
                    objectName: "settingsDevicesCard"
                    visible: pageState.isLoggedIn
                    icon: "devices"
                    text: "设备管理"
                    onTapped: pageState.openDeviceManagement()
                }
                EntryCard {
                    objectName: "settingsLogoutCard"
                    visible: pageState.isLoggedIn
                    icon: "logout"
                    iconColor: "#FF4B4B"
                    iconBackground: "#FFE5E5"
                    text: "退出登录"
                    textColor: "#FF4B4B"
                    chevron: false
                    onTapped: pageState.confirmLogout()
                }

                // Logged out: one card with the login button.
                AppCard {
                    id: loggedOutCard
                    objectName: "settingsLoggedOutCard"
                    visible: !pageState.isLoggedIn
                    Layout.fillWidth: true
                    implicitHeight: 72
                    RowLayout {
                        width: loggedOutCard.width - 2 * loggedOutCard.padding
                        height: loggedOutCard.height - 2 * loggedOutCard.padding
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 20
                            color: AppTheme.divider
                            AppIcon { anchors.centerIn: parent; name: "person"; size: 22; color: AppTheme.textMuted }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            AppText { Layout.fillWidth: true; text: "未登录"; textStyle: AppTextStyles.bodyLarge }
                            AppText { Layout.fillWidth: true; text: "登录以同步数据"; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
                        }
                        AppTextButton {
                            objectName: "settingsLoginButton"
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            text: "登录"
                            onClicked: pageState.goToLogin()
                        }
                    }
                }

                SectionTitle { visible: pageState.isLoggedIn; text: "快捷操作" }
                EntryCard {
                    objectName: "settingsStatsCard"
                    visible: pageState.isLoggedIn
                    icon: "bar_chart"
                    text: "学习统计"
                    onTapped: pageState.openStats()
                }
                EntryCard {
                    objectName: "settingsSyncCard"
                    visible: pageState.isLoggedIn
                    icon: "cloud"
                    text: "数据同步"
                    onTapped: pageState.openSync()
                }

                SectionTitle { text: "播放设置" }
                AppCard {
                    id: playbackCard
                    Layout.fillWidth: true
                    implicitHeight: playbackColumn.implicitHeight + 2 * padding
                    ColumnLayout {
                        id: playbackColumn
                        width: playbackCard.width - 2 * playbackCard.padding
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            AppText { Layout.fillWidth: true; text: "句子最短时长"; textStyle: AppTextStyles.bodyLarge }
                            AppText {
                                objectName: "settingsMinDurationText"
                                text: pageState.minSentenceDurationText
                                textStyle: AppTextStyles.bodyMedium
                                color: AppTheme.primary
                            }
                        }
                        AppSlider {
                            objectName: "settingsMinDurationSlider"
                            Layout.fillWidth: true
                            from: 1
                            to: 10
                            stepSize: 1
                            snapMode: Slider.SnapAlways
                            value: pageState.minSentenceDuration
                            onMoved: pageState.minSentenceDuration = Math.round(value)
                        }
                        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppTheme.divider }
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                AppText { text: "跳过非会话内容"; textStyle: AppTextStyles.bodyLarge }
                                AppText { text: "自动跳过背景音乐和静音片段"; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
                            }
                            AppSwitch {
                                objectName: "settingsSkipSwitch"
                                checked: pageState.skipNonConversation
                                onToggled: pageState.skipNonConversation = checked
                            }
                        }
                    }
                }

                SectionTitle { text: "关于" }
                EntryCard {
                    objectName: "settingsAboutCard"
                    icon: "info"
                    text: "关于"
                    subtitle: pageState.versionText
                    onTapped: pageState.showAboutDialog()
                }
            }
        }
    }
}
