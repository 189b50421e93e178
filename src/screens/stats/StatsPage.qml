import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The statistics tab: the title bar with the group filter and refresh, the
// tab bar, and three scrolling pages (heat map and audio figures, memory
// states, forecast), each under the same today card. Every figure and text
// comes from the state.
Item {
    id: page
    objectName: "statsPage"
    // The window's context objects under names the state's own properties do not shadow.
    readonly property QtObject windowStatsProvider: statsProvider
    readonly property QtObject windowFolderProvider: folderProvider
    property string title: pageState.title

    StatsPageState {
        id: pageState
        objectName: "statsPageState"
        statsProvider: page.windowStatsProvider
        folderProvider: page.windowFolderProvider
    }

    component BarAction: Item {
        id: action
        property string icon
        property string tooltip
        signal clicked()
        width: 40
        height: 40
        Rectangle { anchors.fill: parent; radius: 20; color: actionArea.containsMouse ? AppTheme.divider : "transparent" }
        AppIcon { anchors.centerIn: parent; name: action.icon; size: 24; color: AppTheme.textSecondary }
        MouseArea { id: actionArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: action.clicked() }
        ToolTip.visible: actionArea.containsMouse
        ToolTip.text: action.tooltip
        ToolTip.delay: 500
    }

    component CardTitle: Row {
        property string icon
        property string text
        spacing: 8
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: parent.icon; size: 22; color: AppTheme.primary }
        AppText { anchors.verticalCenter: parent.verticalCenter; text: parent.text; textStyle: AppTextStyles.h4 }
    }

    // One scrolling page: the today card, then the page's own cards.
    component StatsTabPage: Flickable {
        id: tabPage
        default property alias cards: pageCards.data
        property int streak: 0
        property var overviewItems: []
        contentWidth: width
        contentHeight: pageBody.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: pageBody
            x: 24
            y: 24
            width: tabPage.width - 48
            spacing: 16
            StatsOverviewCard {
                width: pageBody.width
                streak: tabPage.streak
                items: tabPage.overviewItems
            }
            Column {
                id: pageCards
                width: pageBody.width
                spacing: 16
            }
        }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        // --- title bar ---
        Item {
            id: titleBar
            objectName: "statsTitleBar"
            x: 16
            y: 12
            width: parent.width - 32
            height: 48
            AppText {
                objectName: "statsTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * actions.width - 16)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: pageState.title
                textStyle: AppTextStyles.h2
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                BarAction {
                    objectName: "groupFilterAction"
                    icon: "folder"
                    tooltip: "分组筛选"
                    onClicked: pageState.showGroupSelector()
                }
                BarAction {
                    objectName: "refreshAction"
                    icon: "refresh"
                    tooltip: "刷新"
                    onClicked: pageState.refresh()
                }
            }
        }

        // --- tab bar ---
        Item {
            id: tabBar
            objectName: "statsTabBar"
            anchors.top: titleBar.bottom
            anchors.topMargin: 4
            x: 0
            width: parent.width
            height: 48
            Row {
                anchors.fill: parent
                Repeater {
                    model: pageState.tabLabels
                    delegate: Item {
                        id: tab
                        required property string modelData
                        required property int index
                        readonly property bool selected: pageState.tabIndex === index
                        objectName: "statsTab" + index
                        width: tabBar.width / 3
                        height: tabBar.height
                        Rectangle {
                            anchors.fill: parent
                            color: tabArea.containsMouse ? Qt.rgba(0.345, 0.8, 0.008, 0.06) : "transparent"
                        }
                        AppText {
                            anchors.centerIn: parent
                            text: tab.modelData
                            textStyle: AppTextStyles.bodyMedium.withWeight(600)
                                       .withColor(tab.selected ? AppTheme.primary : AppTheme.textSecondary)
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: parent.width - 32
                            height: 3
                            radius: 1.5
                            visible: tab.selected
                            color: AppTheme.primary
                        }
                        MouseArea {
                            id: tabArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: pageState.tabIndex = tab.index
                        }
                    }
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.border }
        }

        // --- the three pages ---
        StackLayout {
            objectName: "statsPages"
            anchors.top: tabBar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            currentIndex: pageState.tabIndex

            StatsTabPage {
                objectName: "heatmapPage"
                streak: pageState.streak
                overviewItems: pageState.overviewItems
                AppCard {
                    objectName: "listeningCard"
                    width: parent.width
                    implicitHeight: listeningBody.implicitHeight + 2 * padding
                    Column {
                        id: listeningBody
                        width: parent.width
                        spacing: 12
                        CardTitle { icon: "headphones"; text: "听力时间" }
                        Row {
                            width: parent.width
                            Repeater {
                                model: [{ label: "今天", value: pageState.listeningTodayText, name: "listeningToday" },
                                        { label: "本周", value: pageState.listeningWeekText, name: "listeningWeek" }]
                                delegate: Column {
                                    required property var modelData
                                    width: listeningBody.width / 2
                                    spacing: 4
                                    AppText { text: modelData.label; textStyle: AppTextStyles.bodySmall }
                                    AppText {
                                        objectName: modelData.name
                                        text: modelData.value
                                        textStyle: AppTextStyles.h3.withColor("#58CC02")
                                    }
                                }
                            }
                        }
                    }
                }
                AppCard {
                    objectName: "heatmapCard"
                    width: parent.width
                    implicitHeight: heatmapBody.implicitHeight + 2 * padding
                    Column {
                        id: heatmapBody
                        width: parent.width
                        spacing: 12
                        Item {
                            width: parent.width
                            height: rangeButton.implicitHeight
                            CardTitle { anchors.verticalCenter: parent.verticalCenter; icon: "calendar_month"; text: "学习热图" }
                            AppTextButton {
                                objectName: "heatmapKindButton"
                                anchors.right: rangeButton.left
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalPadding: 12
                                verticalPadding: 6
                                text: pageState.heatmapKindText
                                onClicked: pageState.toggleHeatmapKind()
                            }
                            AppTextButton {
                                id: rangeButton
                                objectName: "heatmapRangeButton"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalPadding: 12
                                verticalPadding: 6
                                text: pageState.heatmapRangeText
                                onClicked: pageState.toggleHeatmapRange()
                            }
                        }
                        HeatmapWidget {
                            width: parent.width
                            weeks: pageState.heatmapWeeks
                            weekdayLabels: pageState.heatmapWeekdayLabels
                            legendColors: pageState.heatmapLegendColors
                        }
                    }
                }
                AudioStatsCard {
                    width: parent.width
                    folders: pageState.folderStats
                    hasFolders: pageState.hasFolders
                    onFolderToggled: (folderId) => pageState.toggleFolder(folderId)
                }
            }

            StatsTabPage {
                objectName: "memoryPage"
                streak: pageState.streak
                overviewItems: pageState.overviewItems
                AppCard {
                    objectName: "memoryCard"
                    width: parent.width
                    implicitHeight: memoryBody.implicitHeight + 2 * padding
                    Column {
                        id: memoryBody
                        width: parent.width
                        spacing: 16
                        CardTitle { icon: "insert_chart"; text: "记忆状态分布" }
                        Repeater {
                            model: pageState.memoryCharts
                            delegate: MemoryChartWidget {
                                required property var modelData
                                objectName: "memoryChart_" + modelData.title
                                width: memoryBody.width
                                title: modelData.title
                                boxes: modelData.boxes
                            }
                        }
                    }
                }
            }

            StatsTabPage {
                objectName: "forecastPage"
                streak: pageState.streak
                overviewItems: pageState.overviewItems
                AppCard {
                    objectName: "forecastCard"
                    width: parent.width
                    implicitHeight: forecastBody.implicitHeight + 2 * padding
                    Column {
                        id: forecastBody
                        width: parent.width
                        spacing: 16
                        CardTitle { icon: "view_agenda"; text: "未来7天复习预测" }
                        PredictionChartWidget {
                            width: parent.width
                            rows: pageState.forecastRows
                        }
                    }
                }
            }
        }
    }
}
