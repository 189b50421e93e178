import QtQuick
import QtQuick.Controls
import Sonavi

// A sentence shown large for capture: every word that can be captured is
// green and underlined and tapping it reports the cleaned word; below it the
// translation and the button that puts the whole sentence into the review pool.
Item {
    id: view
    // Maps of "text" (as written) and "word" (cleaned; empty: not tappable).
    property var pieces: []
    property string translation
    signal closeRequested()
    signal wordTapped(string word)
    signal addToPoolRequested()

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    // The sentence as rich text: tappable words are links to their cleaned word.
    readonly property string sentenceHtml: {
        let parts = []
        for (let i = 0; i < pieces.length; ++i) {
            const piece = pieces[i]
            if (piece.word === "")
                parts.push(escaped(piece.text))
            else
                parts.push("&nbsp;<a href=\"" + encodeURIComponent(piece.word) + "\" style=\"color:"
                           + AppTheme.primary + "; text-decoration: underline;\">" + escaped(piece.text) + "</a>&nbsp;")
        }
        return parts.join(" ")
    }

    Rectangle {
        objectName: "detailCloseButton"
        anchors.right: parent.right
        anchors.top: parent.top
        width: 36
        height: 36
        radius: 18
        color: closeArea.containsMouse ? AppTheme.border : AppTheme.divider
        AppIcon { anchors.centerIn: parent; name: "close"; size: 20; color: AppTheme.textSecondary }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: view.closeRequested()
        }
    }

    Flickable {
        id: middle
        anchors.top: parent.top
        anchors.topMargin: 44
        anchors.bottom: addButton.top
        anchors.bottomMargin: 16
        width: parent.width
        contentWidth: width
        contentHeight: middleColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: middleColumn
            width: middle.width
            spacing: 16
            Text {
                id: sentence
                objectName: "detailSentence"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: view.sentenceHtml
                font: AppTextStyles.sentenceDisplay.font
                color: AppTextStyles.sentenceDisplay.color
                lineHeight: 1.3
                onLinkActivated: (link) => view.wordTapped(decodeURIComponent(link))
                HoverHandler { cursorShape: sentence.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "点击带下划线的单词可添加到复习池"
                textStyle: AppTextStyles.captionMuted
            }
            Rectangle {
                width: parent.width
                height: translationText.implicitHeight + 32
                radius: AppTheme.cardRadius
                color: "white"
                border.color: AppTheme.border
                AppText {
                    id: translationText
                    objectName: "detailTranslation"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: view.translation
                    textStyle: AppTextStyles.bodyLarge.withColor(AppTheme.textSecondary)
                }
            }
        }
    }

    AppPrimaryButton {
        id: addButton
        objectName: "addSentenceToPoolButton"
        anchors.bottom: parent.bottom
        width: parent.width
        text: "句子加入复习池"
        onClicked: view.addToPoolRequested()
    }
}
