import QtQuick
import Sonavi

// The "today" card on top of every statistics page: the title with the
// streak badge, then the five figures two to a row.
AppCard {
    id: card
    objectName: "statsOverviewCard"
    property int streak: 0
    property var items: []

    implicitHeight: body.implicitHeight + 2 * padding

    Column {
        id: body
        width: parent.width
        spacing: 16

        Item {
            width: body.width
            height: Math.max(titleRow.implicitHeight, flame.implicitHeight)
            Row {
                id: titleRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "calendar_today"; size: 22; color: AppTheme.primary }
                AppText { anchors.verticalCenter: parent.verticalCenter; text: "今日概览"; textStyle: AppTextStyles.h4 }
            }
            StreakFlame {
                id: flame
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                streak: card.streak
                size: 20
            }
        }

        Grid {
            id: figures
            width: body.width
            columns: 2
            rowSpacing: 16
            Repeater {
                model: card.items
                delegate: Row {
                    required property var modelData
                    required property int index
                    objectName: "overviewItem" + index
                    width: figures.width / 2
                    spacing: 12
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.icon
                        size: 24
                        color: modelData.iconColor
                    }
                    Column {
                        spacing: 2
                        AppText {
                            objectName: "overviewLabel"
                            text: modelData.label
                            textStyle: AppTextStyles.caption
                        }
                        AppText {
                            objectName: "overviewValue"
                            text: modelData.value
                            textStyle: AppTextStyles.h4.withWeight(700).withColor(modelData.valueColor)
                        }
                    }
                }
            }
        }
    }
}
