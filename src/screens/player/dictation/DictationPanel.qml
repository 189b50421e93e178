import QtQuick
import QtQuick.Controls
import Sonavi

// The player's dictation: the field for what was heard and, once checked,
// the words in colour (right, missing in brackets, wrong struck through with
// the sentence's word beside it, extra struck through), the score, the answer
// when shown, and what the keys do.
Rectangle {
    id: panel
    objectName: "dictationPanel"
    // The player's dictation part.
    required property QtObject dictation
    // The keyboard is in the field: what is typed is the answer.
    readonly property bool typing: dictationField.activeFocus
    // Ctrl+R in the field: the unit again.
    signal replayRequested()
    // Esc, or the panel hid with the keyboard in it: back to the player's keys.
    signal leaveRequested()

    function focusField() {
        if (dictationField.visible) dictationField.forceActiveFocus()
    }

    implicitHeight: dictationColumn.implicitHeight + 24
    radius: AppTheme.cardRadius
    color: AppTheme.surface
    border.color: AppTheme.border
    onVisibleChanged: if (!visible && dictationField.activeFocus) panel.leaveRequested()

    Column {
        id: dictationColumn
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        AppText {
            objectName: "dictationUnitNote"
            visible: text !== ""
            text: panel.dictation.dictationUnitNote
            textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
        }
        AppTextField {
            id: dictationField
            objectName: "dictationField"
            width: parent.width
            placeholderText: "输入听到的英文"
            text: panel.dictation.dictationText
            onTextEdited: panel.dictation.dictationText = text
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    panel.dictation.submitDictation()
                } else if (event.key === Qt.Key_Tab) {
                    panel.dictation.showDictationAnswer()
                } else if (event.key === Qt.Key_R && (event.modifiers & Qt.ControlModifier)) {
                    panel.replayRequested()
                } else if (event.key === Qt.Key_Escape) {
                    panel.leaveRequested()
                } else {
                    return
                }
                event.accepted = true
            }
        }
        Flow {
            objectName: "dictationPieces"
            width: parent.width
            visible: panel.dictation.dictationChecked
            spacing: 6
            Repeater {
                model: panel.dictation.dictationPieces
                delegate: Row {
                    id: piece
                    required property var modelData
                    required property int index
                    objectName: "dictationPiece" + index
                    spacing: 4
                    readonly property color tint: modelData.kind === "right" ? AppTheme.primaryDark
                                                : modelData.kind === "missing" ? AppTheme.warning
                                                : modelData.kind === "wrong" ? AppTheme.error
                                                : AppTheme.textMuted
                    AppText {
                        id: pieceText
                        text: piece.modelData.kind === "missing" ? "[" + piece.modelData.text + "]" : piece.modelData.text
                        textStyle: AppTextStyles.bodyLarge.withColor(piece.tint)
                        // Struck through: typed, and not the sentence's word.
                        Rectangle {
                            visible: piece.modelData.kind === "wrong" || piece.modelData.kind === "extra"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1.5
                            color: piece.tint
                        }
                    }
                    AppText {
                        visible: piece.modelData.kind === "wrong"
                        text: piece.modelData.expected
                        textStyle: AppTextStyles.bodyLarge.withColor(AppTheme.primaryDark)
                    }
                }
            }
        }
        AppText {
            objectName: "dictationScore"
            visible: text !== ""
            text: panel.dictation.dictationScore
            textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
        }
        AppText {
            objectName: "dictationAnswer"
            width: parent.width
            visible: text !== ""
            text: panel.dictation.dictationAnswer === "" ? "" : "答案：" + panel.dictation.dictationAnswer
            wrapMode: Text.WordWrap
            textStyle: AppTextStyles.bodyLarge
        }
        AppText {
            objectName: "dictationHint"
            text: panel.dictation.dictationHint
            textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textSecondary)
        }
    }
}
