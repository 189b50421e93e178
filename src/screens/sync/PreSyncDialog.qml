import QtQuick
import Sonavi

// Before a run: the user's audio files the service does not hold yet, and
// three answers: "cancel", "skip" (sync without them) or "upload_and_sync".
AppDialog {
    id: dialog
    objectName: "preSyncDialog"
    width: Math.min(480, (parent ? parent.width : 480) - 48)

    contentItem: Column {
        spacing: 0
        AppText {
            objectName: "preSyncDialogTitle"
            width: dialog.availableWidth
            text: dialog.dialogData.title || ""
            textStyle: AppTextStyles.h2
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "preSyncDialogHeading"
            width: dialog.availableWidth
            text: dialog.dialogData.heading || ""
            textStyle: AppTextStyles.bodyMedium
        }
        Repeater {
            model: dialog.dialogData.lines || []
            delegate: AppText {
                required property string modelData
                width: dialog.availableWidth
                text: modelData
                textStyle: AppTextStyles.bodyMedium
                color: AppTheme.textSecondary
                elide: Text.ElideRight
            }
        }
        Item { width: 1; height: 24 }
        Flow {
            layoutDirection: Qt.RightToLeft
            width: dialog.availableWidth
            spacing: 8
            // Laid out right to left: the green answer stands rightmost.
            AppRaisedButton {
                objectName: "preSyncUpload"
                text: "上传并同步"
                onClicked: dialog.done("upload_and_sync")
            }
            AppTextButton {
                objectName: "preSyncSkip"
                text: "暂不上传，继续同步"
                onClicked: dialog.done("skip")
            }
            AppTextButton {
                objectName: "preSyncCancel"
                text: "取消返回"
                color: AppTheme.textSecondary
                onClicked: dialog.done("cancel")
            }
        }
    }
}
