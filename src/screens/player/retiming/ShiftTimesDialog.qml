import QtQuick
import Sonavi

// Shifts every sentence of the file: asks for seconds, negative for earlier.
// Answers the text typed; an empty field keeps the dialog open.
AppDialog {
    id: dialog
    objectName: "shiftTimesDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    function submit() {
        if (field.text.trim().length === 0) return
        dialog.done(field.text.trim())
    }

    onOpened: field.forceActiveFocus()

    contentItem: Column {
        spacing: 16
        AppText {
            objectName: "shiftTimesDialogTitle"
            text: "整体平移句子时间"
            textStyle: AppTextStyles.h2
        }
        AppText {
            width: dialog.availableWidth
            text: "输入秒数：正数推后，负数提前（例如 -0.5）"
            wrapMode: Text.Wrap
            textStyle: AppTextStyles.bodySecondary
        }
        AppTextField {
            id: field
            objectName: "shiftTimesField"
            width: dialog.availableWidth
            placeholderText: "0.5"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            focus: true
            onAccepted: dialog.submit()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "shiftTimesCancel"
                text: "取消"
                color: AppTheme.textSecondary
                onClicked: dialog.done(undefined)
            }
            AppRaisedButton {
                objectName: "shiftTimesConfirm"
                text: "平移"
                onClicked: dialog.submit()
            }
        }
    }
}
