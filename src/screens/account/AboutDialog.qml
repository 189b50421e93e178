import QtQuick
import QtQuick.Layouts
import Sonavi

// The about dialog: icon, product name and version, the website and the
// support address as plain text, and a short description.
AppDialog {
    id: dialog
    objectName: "aboutDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    component ContactRow: RowLayout {
        property string icon
        property string label
        property string value
        spacing: 8
        AppIcon { name: parent.icon; size: 18; color: AppTheme.textMuted }
        AppText { text: parent.label; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
        AppText {
            Layout.fillWidth: true
            text: parent.value
            textStyle: AppTextStyles.bodySmall
            color: AppTheme.primary
            elide: Text.ElideRight
        }
    }

    contentItem: ColumnLayout {
        spacing: 14
        AppText { text: "关于"; textStyle: AppTextStyles.h2 }
        RowLayout {
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 50
                Layout.preferredHeight: 50
                radius: 12
                color: AppTheme.primaryPale
                clip: true
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/images/app_icon.png"
                    sourceSize: Qt.size(100, 100)
                    fillMode: Image.PreserveAspectFit
                }
            }
            ColumnLayout {
                spacing: 2
                AppText { objectName: "aboutName"; text: dialog.dialogData.name || ""; textStyle: AppTextStyles.h3 }
                AppText { objectName: "aboutVersion"; text: dialog.dialogData.version || ""; textStyle: AppTextStyles.bodySmall; color: AppTheme.textSecondary }
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppTheme.divider }
        ContactRow { objectName: "aboutWebsite"; Layout.fillWidth: true; icon: "language"; label: "官网"; value: dialog.dialogData.website || "" }
        ContactRow { objectName: "aboutEmail"; Layout.fillWidth: true; icon: "email"; label: "客服"; value: dialog.dialogData.email || "" }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppTheme.divider }
        AppText {
            Layout.fillWidth: true
            text: dialog.dialogData.description || ""
            textStyle: AppTextStyles.bodySmall
            color: AppTheme.textSecondary
            wrapMode: Text.Wrap
        }
        AppTextButton {
            objectName: "aboutClose"
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: dialog.done(undefined)
        }
    }
}
