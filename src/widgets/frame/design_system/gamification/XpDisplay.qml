import QtQuick
import Sonavi

// A gold lightning icon and "+xp XP".
Row {
    id: xpDisplay
    objectName: "xpDisplay"
    property int xp: 0
    spacing: 6
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: "bolt"
        filled: true
        size: 32
        color: AppTheme.gold
    }
    AppText {
        objectName: "xpText"
        anchors.verticalCenter: parent.verticalCenter
        text: "+" + xpDisplay.xp + " XP"
        textStyle: AppTextStyles.displayMedium.withSize(28)
    }
}
