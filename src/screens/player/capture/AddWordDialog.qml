import QtQuick
import QtQuick.Controls
import Sonavi

// Offers to add a tapped word to the word book: "取消", "仅添加", and, for a
// logged-in user, "添加并获取解释" with the word's dictionary entry shown as
// it is looked up. Answers "add_only" or "add_with_meaning".
AppDialog {
    id: dialog
    objectName: "addWordDialog"
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    // The word's lookup (logged in only), or null.
    readonly property QtObject lookup: dialog.dialogData.lookup || null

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
        // Logged in: the dictionary entry as the lookup brings it.
        Item { width: 1; height: 12; visible: dialog.lookup !== null }
        AppText {
            objectName: "addWordLookupStatus"
            width: dialog.availableWidth
            visible: dialog.lookup !== null && text !== ""
            text: dialog.lookup ? dialog.lookup.statusText : ""
            wrapMode: Text.Wrap
            textStyle: AppTextStyles.bodySmall.withColor(dialog.lookup && dialog.lookup.state === "missing"
                                                         ? AppTheme.warning : AppTheme.textSecondary)
        }
        Item {
            width: dialog.availableWidth
            height: Math.min(entryCard.implicitHeight, 260)
            visible: dialog.lookup !== null && dialog.lookup.state === "found"
            Flickable {
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: entryCard.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                DictionaryCard {
                    id: entryCard
                    objectName: "addWordEntry"
                    width: parent.width
                    card: dialog.lookup ? dialog.lookup.card : ({})
                }
            }
            // The pronunciation, at the headword's end of the card.
            Rectangle {
                objectName: "addWordPronunciation"
                visible: dialog.lookup !== null && dialog.lookup.canPlay
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                width: 36
                height: 36
                radius: 18
                color: speakArea.containsMouse ? AppTheme.primaryDark : AppTheme.primary
                AppIcon {
                    anchors.centerIn: parent
                    name: "volume_up"
                    filled: dialog.lookup !== null && dialog.lookup.playing
                    size: 20
                    color: "white"
                }
                MouseArea {
                    id: speakArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.lookup.playPronunciation()
                }
                ToolTip.visible: speakArea.containsMouse
                ToolTip.text: "播放发音"
                ToolTip.delay: 500
            }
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
                visible: dialog.dialogData.loggedIn === true && (dialog.lookup === null || dialog.lookup.offersMeaning)
                text: "添加并获取解释"
                onClicked: dialog.done("add_with_meaning")
            }
        }
    }
}
