import QtQuick
import Sonavi

// A ProgressRing with its percentage in the centre (not limited: 1.2 shows 120%).
ProgressRing {
    id: ring
    AppText {
        objectName: "percentageLabel"
        anchors.centerIn: parent
        text: AppTheme.percentageText(ring.progress)
        textStyle: AppTextStyles.bodyMedium.withSize(24).withWeight(700).withColor(AppTheme.textPrimary)
    }
}
