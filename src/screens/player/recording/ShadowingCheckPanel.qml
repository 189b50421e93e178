import QtQuick
import QtQuick.Controls
import Sonavi

// The shadowing check of the learner's recording: the sentence's words in the
// dictation's colours (said, not said in brackets, said otherwise struck
// through before the sentence's word), the share said and the speaking rate
// against the original. Shown under the tools while the check runs and after.
Rectangle {
    id: panel
    objectName: "shadowingPanel"
    required property QtObject recording
    visible: recording.isCheckingShadowing || recording.hasShadowingCheck
    implicitHeight: column.implicitHeight + 24
    radius: AppTheme.cardRadius
    color: AppTheme.surface
    border.color: AppTheme.border

    Column {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8
        Row {
            visible: panel.recording.isCheckingShadowing
            spacing: 8
            BusyIndicator { width: 20; height: 20; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                objectName: "shadowingChecking"
                anchors.verticalCenter: parent.verticalCenter
                text: "跟读检查中…"
                textStyle: AppTextStyles.bodySecondary
            }
        }
        Flow {
            objectName: "shadowingPieces"
            width: parent.width
            visible: panel.recording.hasShadowingCheck && !panel.recording.isCheckingShadowing
            spacing: 6
            Repeater {
                model: panel.recording.shadowingPieces
                delegate: Row {
                    id: piece
                    required property var modelData
                    required property int index
                    objectName: "shadowingPiece" + index
                    spacing: 4
                    readonly property color tint: modelData.kind === "right" ? AppTheme.primaryDark
                                                : modelData.kind === "missing" ? AppTheme.warning
                                                : modelData.kind === "wrong" ? AppTheme.error
                                                : AppTheme.textMuted
                    AppText {
                        text: piece.modelData.kind === "missing" ? "[" + piece.modelData.text + "]" : piece.modelData.text
                        textStyle: AppTextStyles.bodyLarge.withColor(piece.tint)
                        // Struck through: heard, and not the sentence's word.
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
        Row {
            visible: panel.recording.hasShadowingCheck && !panel.recording.isCheckingShadowing
            spacing: 12
            AppText {
                objectName: "shadowingScore"
                text: panel.recording.shadowingScore
                textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
            }
            AppText {
                objectName: "shadowingRhythm"
                visible: text !== ""
                text: panel.recording.shadowingRhythm
                textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.textSecondary)
            }
        }
        AppText {
            objectName: "shadowingNote"
            visible: panel.recording.hasShadowingCheck && !panel.recording.isCheckingShadowing
            text: panel.recording.shadowingNote + " · 只看是否读全与语速，不评判发音"
            textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textSecondary)
        }
    }
}
