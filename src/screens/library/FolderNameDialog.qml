import QtQuick
import Sonavi

// Asks for a folder name: a title, one field that takes the focus, and the
// buttons "取消" and the given confirm text. Answers with the field's text;
// an empty field keeps the dialog open.
AppDialog {
    id: dialog
    objectName: "folderNameDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    function submit() {
        if (field.text.length === 0) return
        dialog.done(field.text)
    }

    onOpened: field.forceActiveFocus()

    contentItem: Column {
        spacing: 16
        AppText {
            objectName: "folderNameDialogTitle"
            text: dialog.dialogData.title || ""
            textStyle: AppTextStyles.h2
        }
        AppTextField {
            id: field
            objectName: "folderNameField"
            width: dialog.availableWidth
            text: dialog.dialogData.text || ""
            placeholderText: dialog.dialogData.hint || ""
            focus: true
            onAccepted: dialog.submit()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "folderNameCancel"
                text: "取消"
                color: AppTheme.textSecondary
                onClicked: dialog.done(undefined)
            }
            AppRaisedButton {
                objectName: "folderNameConfirm"
                text: dialog.dialogData.confirmText || ""
                onClicked: dialog.submit()
            }
        }
    }
}
