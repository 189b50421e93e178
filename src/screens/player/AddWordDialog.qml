import QtQuick
import Sonavi

// Offers to add a tapped word to the word book: "取消", "仅添加", and, for a
// logged-in user, "添加并获取解释". Answers "add_only" or "add_with_meaning".
AppDialog {
    id: dialog
    objectName: "addWordDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)

    contentItem: Column {
        spacing: 0
        AppText {
            objectName: "addWordDialogTitle"
            width: dialog.availableWidth
            text: "添加到单词本"
            textStyle: AppTextStyles.h2
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "addWordDialogMessage"
            width: dialog.availableWidth
            text: dialog.dialogData.message || ""
            textStyle: AppTextStyles.bodyMedium
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 24 }
        Row {
            anchors.right: parent.right
            spacing: 4
            AppTextButton {
                objectName: "addWordCancel"
                text: "取消"
                color: AppTheme.textSecondary
                onClicked: dialog.done(undefined)
            }
            AppTextButton {
                objectName: "addWordOnly"
                text: "仅添加"
                onClicked: dialog.done("add_only")
            }
            AppRaisedButton {
                objectName: "addWordWithMeaning"
                visible: dialog.dialogData.loggedIn === true
                text: "添加并获取解释"
                onClicked: dialog.done("add_with_meaning")
            }
        }
    }
}
