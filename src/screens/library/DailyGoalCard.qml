import QtQuick
import QtQuick.Layouts
import Sonavi

// Today's goal: the ring, the XP and streak lines, and the three counters
// (due review items, files not yet uploaded, today's listening time). `card` holds the texts and
// flags the library state computed.
Rectangle {
    id: goal
    objectName: "dailyGoalCard"
    property var card: ({})

    // Narrow, the three counters stack.
    implicitHeight: narrow ? 172 : 120
    radius: 16
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border

    component Counter: Column {
        id: counter
        property string label
        property string icon
        property string value
        property bool active
        spacing: 4
        AppText {
            text: counter.label
            textStyle: AppTextStyles.caption.withColor("#777777")
        }
        Row {
            spacing: 4
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: counter.icon
                size: 18
                filled: true
                color: counter.active ? AppTheme.primary : AppTheme.textMuted
            }
            AppText {
                objectName: counter.objectName + "Value"
                anchors.verticalCenter: parent.verticalCenter
                text: counter.value
                textStyle: AppTextStyles.bodyMedium.withWeight(counter.active ? 500 : 400)
                                                   .withColor(counter.active ? "#3C3C3C" : AppTheme.textMuted)
            }
        }
    }

    // Narrow cards (the window at its minimum size) stack the two counters.
    readonly property bool narrow: width < 500

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: goal.narrow ? 12 : 16

        PercentageProgressRing {
            objectName: "goalRing"
            size: goal.narrow ? 72 : 80
            strokeWidth: 8
            progress: goal.card.progress || 0
        }
        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 96
            spacing: goal.narrow ? 4 : 6
            AppText {
                text: "今日目标"
                textStyle: AppTextStyles.h4
            }
            Row {
                spacing: 4
                AppIcon { name: "bolt"; size: 18; filled: true; color: "#FFC800"; anchors.verticalCenter: parent.verticalCenter }
                AppText { objectName: "goalXpText"; text: goal.card.xpText || ""; textStyle: AppTextStyles.bodySmall; anchors.verticalCenter: parent.verticalCenter }
            }
            Row {
                spacing: 4
                AppIcon { name: "local_fire_department"; size: 18; filled: true; color: "#FF9600"; anchors.verticalCenter: parent.verticalCenter }
                AppText { objectName: "goalStreakText"; text: goal.card.streakText || ""; textStyle: AppTextStyles.bodySmall; anchors.verticalCenter: parent.verticalCenter }
            }
        }
        GridLayout {
            columns: goal.narrow ? 1 : 2
            columnSpacing: 16
            rowSpacing: 4
            Counter {
                objectName: "dueCounter"
                label: "待复习"
                icon: "menu_book"
                value: goal.card.dueText || ""
                active: goal.card.dueActive === true
            }
            Counter {
                objectName: "pendingCounter"
                label: "待同步"
                icon: "cloud_upload"
                value: goal.card.pendingText || ""
                active: goal.card.pendingActive === true
            }
            Counter {
                objectName: "listeningCounter"
                label: "今日听力"
                icon: "headphones"
                value: goal.card.listeningText || ""
                active: goal.card.listeningActive === true
            }
        }
    }
}
