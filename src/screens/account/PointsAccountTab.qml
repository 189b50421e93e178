import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The points account: balance and rules, the two filters and the history,
// paged as the list nears its end. Every text and colour comes from the state.
Item {
    id: tab
    objectName: "pointsAccountTab"
    readonly property QtObject windowBalanceProvider: balanceProvider

    PointsAccountTabState {
        id: tabState
        objectName: "pointsAccountTabState"
        balanceProvider: tab.windowBalanceProvider
    }

    BusyIndicator {
        objectName: "pointsSpinner"
        anchors.centerIn: parent
        visible: tabState.showSpinnerOnly
        running: visible
    }

    Column {
        objectName: "pointsErrorView"
        anchors.centerIn: parent
        visible: tabState.showErrorOnly
        spacing: 8
        AppText { anchors.horizontalCenter: parent.horizontalCenter; text: "加载失败"; color: AppTheme.textSecondary }
        AppTextButton { objectName: "pointsRetryButton"; anchors.horizontalCenter: parent.horizontalCenter; text: "重试"; onClicked: tabState.refresh() }
    }

    Flickable {
        id: scroller
        objectName: "pointsScroller"
        anchors.fill: parent
        visible: !tabState.showSpinnerOnly && !tabState.showErrorOnly
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onContentYChanged: tabState.onScroll(contentY, Math.max(0, contentHeight - height))
        // Pulled down past the top: refresh.
        onDragEnded: if (contentY < -64) tabState.refresh()

        ColumnLayout {
            id: body
            x: 24
            y: 8
            width: scroller.width - 48
            spacing: 12

            // Balance and rules.
            AppCard {
                id: balanceCard
                Layout.fillWidth: true
                implicitHeight: 112
                RowLayout {
                    width: balanceCard.width - 2 * balanceCard.padding
                    height: balanceCard.height - 2 * balanceCard.padding
                    spacing: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 4
                        AppText {
                            objectName: "pointsBalance"
                            text: tabState.balanceText
                            textStyle: AppTextStyles.h1.withWeight(800)
                            color: "#FFC800"
                        }
                        RowLayout {
                            spacing: 4
                            AppText { text: "点数余额"; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
                            Item {
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                BusyIndicator { anchors.fill: parent; visible: tabState.isLoading; running: visible }
                                AppIcon {
                                    objectName: "pointsRefreshButton"
                                    anchors.centerIn: parent
                                    visible: !tabState.isLoading
                                    name: "refresh"
                                    size: 18
                                    color: AppTheme.textSecondary
                                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tabState.refresh() }
                                }
                            }
                        }
                    }
                    Rectangle { Layout.preferredWidth: 1; Layout.fillHeight: true; color: AppTheme.divider }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 4
                        AppText { text: "点数使用规则"; textStyle: AppTextStyles.bodyLarge.withWeight(700) }
                        AppText {
                            Layout.fillWidth: true
                            text: "音频识别：每 6 秒音频消耗 1 点"
                            textStyle: AppTextStyles.bodySmall
                            color: AppTheme.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // Filters.
            AppCard {
                id: filterCard
                Layout.fillWidth: true
                implicitHeight: 72
                RowLayout {
                    width: filterCard.width - 2 * filterCard.padding
                    height: filterCard.height - 2 * filterCard.padding
                    spacing: 12
                    Repeater {
                        model: [
                            { name: "pointsDateFilter", icon: "calendar_today", label: tabState.dateRangeLabel },
                            { name: "pointsTypeFilter", icon: "filter_list", label: tabState.typeLabel }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            Layout.fillWidth: true
                            Layout.preferredHeight: 40
                            radius: 20
                            color: filterArea.containsMouse ? AppTheme.divider : AppTheme.background
                            border.color: AppTheme.border
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 18; color: AppTheme.textSecondary }
                                AppText { anchors.verticalCenter: parent.verticalCenter; text: modelData.label; textStyle: AppTextStyles.bodyMedium }
                            }
                            MouseArea {
                                id: filterArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: index === 0 ? tabState.showDateRangeDialog() : tabState.showTypeFilterDialog()
                            }
                        }
                    }
                }
            }

            // History.
            AppCard {
                id: historyCard
                Layout.fillWidth: true
                implicitHeight: history.implicitHeight + 2 * padding
                Column {
                    id: history
                    width: historyCard.width - 2 * historyCard.padding
                    AppText {
                        objectName: "pointsEmptyText"
                        visible: tabState.isEmpty
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        topPadding: 16
                        bottomPadding: 16
                        text: "暂无交易记录"
                        color: AppTheme.textSecondary
                    }
                    Repeater {
                        objectName: "pointsRows"
                        model: tabState.rows
                        delegate: Item {
                            required property var modelData
                            required property int index
                            objectName: "pointsRow" + index
                            width: history.width
                            height: rowColumn.implicitHeight + 20
                            RowLayout {
                                anchors.fill: parent
                                anchors.topMargin: 10
                                anchors.bottomMargin: 10
                                spacing: 12
                                AppIcon { Layout.alignment: Qt.AlignTop; name: modelData.icon; size: 26; color: AppTheme.textSecondary }
                                ColumnLayout {
                                    id: rowColumn
                                    Layout.fillWidth: true
                                    spacing: 2
                                    RowLayout {
                                        Layout.fillWidth: true
                                        AppText { Layout.fillWidth: true; text: modelData.label; textStyle: AppTextStyles.bodyLarge }
                                        AppText { text: modelData.pointsText; textStyle: AppTextStyles.bodyLarge.withWeight(700); color: modelData.pointsColor }
                                    }
                                    AppText {
                                        Layout.fillWidth: true
                                        visible: modelData.note !== ""
                                        text: modelData.note
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        textStyle: AppTextStyles.bodySmall
                                        color: AppTheme.textSecondary
                                    }
                                    RowLayout {
                                        Layout.fillWidth: true
                                        AppText { Layout.fillWidth: true; text: modelData.dateText; textStyle: AppTextStyles.caption; color: AppTheme.textMuted }
                                        AppText { text: modelData.balanceText; textStyle: AppTextStyles.caption; color: AppTheme.textMuted }
                                    }
                                }
                            }
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.divider; visible: index < tabState.rows.length - 1 }
                        }
                    }
                    Item {
                        visible: tabState.isLoadingMore
                        width: parent.width
                        height: visible ? 40 : 0
                        BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; running: parent.visible }
                    }
                }
            }
        }
    }
}
