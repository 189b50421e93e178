import QtQuick
import QtQuick.Layouts
import Sonavi

// The account's e-mail address and registration day, with one close button.
AppDialog {
    id: dialog
    objectName: "accountInfoDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    component InfoRow: RowLayout {
        property string icon
        property string label
        property string value
        spacing: 12
        AppIcon { name: parent.icon; size: 22; color: AppTheme.primary }
        ColumnLayout {
            spacing: 2
            AppText { text: parent.parent.label; textStyle: AppTextStyles.caption; color: AppTheme.textSecondary }
            AppText { text: parent.parent.value; textStyle: AppTextStyles.bodyLarge }
        }
    }

    contentItem: ColumnLayout {
        spacing: 16
        AppText { text: "账户信息"; textStyle: AppTextStyles.h2 }
        InfoRow { objectName: "accountInfoEmail"; icon: "email"; label: "邮箱"; value: dialog.dialogData.email || "" }
        InfoRow { objectName: "accountInfoRegistered"; icon: "calendar_today"; label: "注册时间"; value: dialog.dialogData.registered || "" }
        AppTextButton {
            objectName: "accountInfoClose"
            Layout.alignment: Qt.AlignRight
            text: "关闭"
            onClicked: dialog.done(undefined)
        }
    }
}
