import QtQuick
import QtQuick.Layouts
import Sonavi

// The fixed side bar: the application icon, the five tabs and the footer
// with the website, the support e-mail and a caption.
Rectangle {
    id: bar
    property int selectedIndex: 0
    property var navItems: []
    signal tabSelected(int index)

    implicitWidth: 200
    width: 200
    color: AppTheme.surface

    SideNavBarState { id: barState }

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: AppTheme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: 1
        spacing: 0

        Item { Layout.preferredHeight: 24 }
        Image {
            objectName: "appIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 160
            source: "qrc:/assets/images/app_icon.png"
            sourceSize: Qt.size(320, 320)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Item { Layout.preferredHeight: 32 }

        ListView {
            id: tabList
            objectName: "navItemList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: bar.navItems
            delegate: NavItemWidget {
                required property int index
                required property var modelData
                objectName: "navItem" + index
                x: 12
                width: tabList.width - 24
                item: modelData
                isSelected: index === bar.selectedIndex
                onTap: bar.tabSelected(index)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.divider
        }

        Column {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10

            Row {
                spacing: 8
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "language"
                    size: 16
                    color: AppTheme.primary
                }
                AppText {
                    objectName: "websiteLink"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160 - 24
                    elide: Text.ElideRight
                    text: barState.websiteText
                    textStyle: AppTextStyles.bodySmall.withColor(AppTheme.primary)
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: barState.openWebsite()
                    }
                }
            }
            Row {
                spacing: 8
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "mail"
                    size: 16
                    color: AppTheme.textSecondary
                }
                AppText {
                    objectName: "supportEmailLink"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 160 - 24
                    elide: Text.ElideRight
                    text: barState.supportEmail
                    textStyle: AppTextStyles.bodySmall
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: barState.openSupportMail()
                    }
                }
            }
            AppText {
                objectName: "sideNavCaption"
                width: parent.width
                wrapMode: Text.Wrap
                text: barState.caption
                textStyle: AppTextStyles.captionMuted
            }
        }
    }
}
