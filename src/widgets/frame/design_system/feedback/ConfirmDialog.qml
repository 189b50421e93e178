import QtQuick
import Sonavi

// The confirmation dialog: title, message, an optional cancel button
// (false) and the confirm button (true), red when destructive.
AppDialog {
    id: dialog
    objectName: "confirmDialog"
    readonly property string title: dialogData.title || ""
    readonly property string message: dialogData.message || ""
    readonly property string confirmText: dialogData.confirmText || ""
    readonly property string cancelText: dialogData.cancelText === undefined ? "取消" : dialogData.cancelText
    readonly property bool isDestructive: dialogData.isDestructive === true

    contentItem: Column {
        spacing: 0
        AppText {
            objectName: "confirmDialogTitle"
            width: dialog.availableWidth
            text: dialog.title
            textStyle: AppTextStyles.h2
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "confirmDialogMessage"
            width: dialog.availableWidth
            text: dialog.message
            textStyle: AppTextStyles.bodyMedium
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 24 }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "confirmDialogCancel"
                visible: dialog.cancelText !== ""
                text: dialog.cancelText
                onClicked: dialog.done(false)
            }
            AppRaisedButton {
                objectName: "confirmDialogConfirm"
                text: dialog.confirmText
                color: dialog.isDestructive ? AppTheme.error : AppTheme.primary
                onClicked: dialog.done(true)
            }
        }
    }
}
