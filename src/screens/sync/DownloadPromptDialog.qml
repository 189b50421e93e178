import QtQuick
import Sonavi

// After a run: the audio files other devices uploaded that are not here yet;
// "稍后下载" answers false, the green "立即下载" true.
AppDialog {
    id: dialog
    objectName: "downloadPromptDialog"
    width: Math.min(480, (parent ? parent.width : 480) - 48)

    contentItem: Column {
        spacing: 0
        AppText {
            objectName: "downloadPromptTitle"
            width: dialog.availableWidth
            text: dialog.dialogData.title || ""
            textStyle: AppTextStyles.h2
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "downloadPromptMessage"
            width: dialog.availableWidth
            text: dialog.dialogData.message || ""
            textStyle: AppTextStyles.bodyMedium
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 12 }
        AppText {
            width: dialog.availableWidth
            text: dialog.dialogData.listTitle || ""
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
                maximumLineCount: 1
            }
        }
        Item { width: 1; height: 24 }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "downloadPromptLater"
                text: "稍后下载"
                color: AppTheme.textSecondary
                onClicked: dialog.done(false)
            }
            AppRaisedButton {
                objectName: "downloadPromptNow"
                text: "立即下载"
                onClicked: dialog.done(true)
            }
        }
    }
}
