import QtQuick
import QtQuick.Layouts
import Sonavi

// The points account page: a title bar over the points account tab.
Item {
    id: page
    objectName: "pointsAccountPage"
    property string title: "点数账户"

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
                objectName: "pointsBackButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Rectangle { anchors.fill: parent; radius: 20; color: backArea.containsMouse ? AppTheme.divider : "transparent" }
                AppIcon { anchors.centerIn: parent; name: "arrow_back"; size: 24; color: AppTheme.textSecondary }
                MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: desktopScaffold.maybePop() }
            }
            AppText { Layout.fillWidth: true; text: "点数账户"; textStyle: AppTextStyles.h3 }
        }

        PointsAccountTab {
            y: 64
            width: parent.width
            height: parent.height - y
        }
    }
}
