import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The sync tab: the login invitation when logged out; otherwise the status,
// the records waiting to be pushed, the transfer and progress cards, the
// outcome of the last run, the two sync buttons and the debug figures.
// Every text and decision comes from the state.
Item {
    id: page
    objectName: "syncPage"
    property string title: "同步"
    // The window's context object under a name the state's own property does not shadow.
    readonly property QtObject windowAudioProvider: audioProvider

    SyncPageState {
        id: pageState
        objectName: "syncPageState"
        audioProvider: page.windowAudioProvider
    }

    readonly property color successColor: "#58CC02"
    readonly property color failureColor: "#FF4B4B"

    // A thin rounded bar at `value` (0..1).
    component ProgressLine: Rectangle {
        id: line
        property real value: 0
        Layout.fillWidth: true
        Layout.preferredHeight: 8
        radius: 4
        color: AppTheme.divider
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, line.value))
            height: parent.height
            radius: parent.radius
            color: AppTheme.primary
            Behavior on width { NumberAnimation { duration: 150 } }
        }
    }

    // A small spinning arc.
    component Spinner: BusyIndicator {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        implicitWidth: 20
        implicitHeight: 20
        padding: 0
        running: visible
    }

    // A card whose height follows its column.
    component ColumnCard: AppCard {
        id: card
        default property alias rows: cardColumn.data
        property alias spacing: cardColumn.spacing
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 2 * padding
        ColumnLayout {
            id: cardColumn
            width: card.width - 2 * card.padding
            spacing: 10
        }
    }

    // An icon and a title in one row.
    component CardHeading: RowLayout {
        property string icon
        property string text
        property color color: AppTheme.textPrimary
        property color iconColor: AppTheme.primary
        Layout.fillWidth: true
        spacing: 10
        AppIcon { name: parent.icon; size: 22; color: parent.iconColor }
        AppText { Layout.fillWidth: true; text: parent.text; textStyle: AppTextStyles.h4; color: parent.color }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        AppText {
            id: titleText
            objectName: "syncTitle"
            x: 24
            y: 16
            height: 40
            verticalAlignment: Text.AlignVCenter
            text: "同步"
            textStyle: AppTextStyles.h3
            MouseArea {
                objectName: "syncTitleArea"
                anchors.fill: parent
                onDoubleClicked: pageState.toggleDebug()
            }
        }

        // Logged out: the invitation to log in, centred.
        ColumnLayout {
            objectName: "syncLoggedOutView"
            visible: !pageState.isLoggedIn
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 400)
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 96
                Layout.preferredHeight: 96
                radius: 48
                color: AppTheme.primaryPale
                AppIcon { anchors.centerIn: parent; name: "cloud_off"; size: 48; color: AppTheme.primary }
            }
            AppText {
                objectName: "syncLoggedOutTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "登录以同步数据"
                textStyle: AppTextStyles.h2
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "登录后可以在多设备之间同步您的学习数据"
                textStyle: AppTextStyles.bodyMedium
                color: AppTheme.textSecondary
            }
            AppPrimaryButton {
                objectName: "syncLoginButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                Layout.preferredWidth: 200
                Layout.topMargin: 8
                text: "登录"
                icon: "login"
                onClicked: pageState.showLoginPrompt()
            }
            // A run that ended the login (a 401) says why.
            ColumnCard {
                objectName: "syncLoggedOutErrorCard"
                visible: pageState.hasError
                Layout.topMargin: 8
                color: "#FFEDED"
                // The reasons are sentences (a login that moved elsewhere says where): they wrap.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    AppIcon { Layout.alignment: Qt.AlignTop; name: "error"; size: 22; color: page.failureColor }
                    AppText {
                        objectName: "syncLoggedOutErrorText"
                        Layout.fillWidth: true
                        text: pageState.errorText
                        textStyle: AppTextStyles.bodyMedium
                        color: page.failureColor
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        // Logged in: one scrolling column at most 400 wide.
        Flickable {
            id: scroller
            objectName: "syncList"
            visible: pageState.isLoggedIn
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
                width: Math.min(scroller.width - 48, 400)
                x: (scroller.width - width) / 2
                spacing: 16

                ColumnCard {
                    objectName: "syncStatusCard"
                    CardHeading { icon: "cloud"; text: "同步状态" }
                    AppText {
                        objectName: "syncLastSyncText"
                        Layout.fillWidth: true
                        text: pageState.lastSyncText
                        textStyle: AppTextStyles.bodyMedium
                        color: AppTheme.textSecondary
                    }
                    AppText {
                        objectName: "syncEmailText"
                        Layout.fillWidth: true
                        text: pageState.emailText
                        textStyle: AppTextStyles.bodyMedium
                        color: AppTheme.textSecondary
                        elide: Text.ElideRight
                    }
                    AppText {
                        objectName: "syncDamageNotice"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: pageState.damageNotice
                        textStyle: AppTextStyles.bodyMedium
                        color: AppTheme.warning
                        wrapMode: Text.Wrap
                    }
                }

                ColumnCard {
                    objectName: "syncPendingCard"
                    visible: pageState.hasPending
                    CardHeading { icon: "pending_actions"; iconColor: AppTheme.warning; text: "待同步数据" }
                    Repeater {
                        model: pageState.pendingRows
                        delegate: RowLayout {
                            required property var modelData
                            required property int index
                            objectName: "syncPendingRow_" + modelData.table
                            Layout.fillWidth: true
                            AppText { Layout.fillWidth: true; text: modelData.label; textStyle: AppTextStyles.bodyMedium }
                            Rectangle {
                                Layout.preferredHeight: 24
                                Layout.preferredWidth: badgeText.implicitWidth + 20
                                radius: 12
                                color: "#FFF4D6"
                                AppText {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: modelData.badge
                                    textStyle: AppTextStyles.caption
                                    color: "#B07A00"
                                }
                            }
                        }
                    }
                }

                ColumnCard {
                    objectName: "syncTransferCard"
                    visible: pageState.isTransferring
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Spinner {}
                        AppText {
                            objectName: "syncTransferStatus"
                            Layout.fillWidth: true
                            text: pageState.transferStatus
                            textStyle: AppTextStyles.bodyLarge
                        }
                    }
                    AppText {
                        objectName: "syncTransferFileName"
                        Layout.fillWidth: true
                        text: pageState.transferFileName
                        textStyle: AppTextStyles.bodySmall
                        color: AppTheme.textSecondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    ProgressLine { value: pageState.transferValue }
                    AppText {
                        objectName: "syncTransferCount"
                        Layout.alignment: Qt.AlignRight
                        text: pageState.transferCountText
                        textStyle: AppTextStyles.caption
                        color: AppTheme.textSecondary
                    }
                }

                ColumnCard {
                    objectName: "syncProgressCard"
                    visible: pageState.showProgressCard
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Spinner {}
                        AppText {
                            objectName: "syncProgressTitle"
                            Layout.fillWidth: true
                            text: pageState.progressTitle
                            textStyle: AppTextStyles.bodyLarge
                        }
                    }
                    ProgressLine { value: pageState.progressValue }
                    AppText {
                        objectName: "syncProgressCount"
                        Layout.alignment: Qt.AlignRight
                        text: pageState.progressCountText
                        textStyle: AppTextStyles.caption
                        color: AppTheme.textSecondary
                    }
                }

                ColumnCard {
                    objectName: "syncResultCard"
                    visible: pageState.hasResult
                    color: pageState.resultSuccess ? "#EEFBE3" : "#FFEDED"
                    CardHeading {
                        objectName: "syncResultTitle"
                        icon: pageState.resultSuccess ? "check_circle" : "error"
                        iconColor: pageState.resultSuccess ? page.successColor : page.failureColor
                        text: pageState.resultTitle
                        color: pageState.resultSuccess ? page.successColor : page.failureColor
                    }
                    AppText {
                        objectName: "syncResultSummary"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: pageState.resultSummary
                        textStyle: AppTextStyles.bodyLarge
                    }
                    Repeater {
                        model: pageState.resultLines
                        delegate: AppText {
                            required property string modelData
                            required property int index
                            objectName: "syncResultLine_" + index
                            Layout.fillWidth: true
                            text: modelData
                            textStyle: AppTextStyles.bodyMedium
                            color: AppTheme.textSecondary
                        }
                    }
                }

                ColumnCard {
                    objectName: "syncRefusedCard"
                    visible: pageState.refusedTitle !== ""
                    color: "#FFF8E6"
                    CardHeading {
                        objectName: "syncRefusedTitle"
                        icon: "error"
                        iconColor: AppTheme.warning
                        text: pageState.refusedTitle
                    }
                    Repeater {
                        model: pageState.refusedLines
                        delegate: AppText {
                            required property string modelData
                            required property int index
                            objectName: "syncRefusedLine_" + index
                            Layout.fillWidth: true
                            text: modelData
                            textStyle: AppTextStyles.bodyMedium
                            color: AppTheme.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }

                ColumnCard {
                    objectName: "syncErrorCard"
                    visible: pageState.hasError
                    color: "#FFEDED"
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        AppIcon { Layout.alignment: Qt.AlignTop; name: "error"; size: 22; color: page.failureColor }
                        AppText {
                            objectName: "syncErrorText"
                            Layout.fillWidth: true
                            text: pageState.errorText
                            textStyle: AppTextStyles.bodyMedium
                            color: page.failureColor
                            wrapMode: Text.Wrap
                        }
                    }
                }

                AppPrimaryButton {
                    objectName: "syncButton"
                    text: pageState.syncButtonText
                    icon: pageState.isBusy ? "" : "sync"
                    isLoading: pageState.isBusy
                    onClicked: pageState.startSync()
                }

                // The full sync: an outlined green button of full width.
                Rectangle {
                    id: fullSync
                    objectName: "syncFullButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    radius: 24
                    color: fullSyncArea.containsMouse && !pageState.isBusy ? AppTheme.primaryPale : "transparent"
                    border.width: 2
                    border.color: pageState.isBusy ? AppTheme.border : AppTheme.primary
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sync"
                            size: 20
                            color: pageState.isBusy ? AppTheme.textMuted : AppTheme.primary
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "全量同步"
                            textStyle: AppTextStyles.buttonMedium
                            color: pageState.isBusy ? AppTheme.textMuted : AppTheme.primary
                        }
                    }
                    MouseArea {
                        id: fullSyncArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: pageState.isBusy ? Qt.ArrowCursor : Qt.PointingHandCursor
                        onClicked: pageState.startFullSync()
                    }
                }

                ColumnCard {
                    objectName: "syncDebugCard"
                    visible: pageState.showDebug
                    spacing: 4
                    CardHeading { icon: "bug_report"; iconColor: AppTheme.textSecondary; text: "DEBUG: 数据库统计" }
                    Repeater {
                        model: pageState.debugLines
                        delegate: Text {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: AppTheme.textSecondary
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                }
            }
        }
    }
}
