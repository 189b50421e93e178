import QtQuick
import QtQuick.Layouts
import Sonavi

// The player's training modes for this folder: auto-pause with an optional
// gap that goes on by itself, repeats per sentence with a speed ladder, and
// blind listening, and dictation. Answers the chosen modes as a map; "正常" answers them
// all off.
AppDialog {
    id: dialog
    objectName: "trainingModeDialog"
    width: Math.min(520, (parent ? parent.width : 520) - 48)

    property bool autoPause: dialogData.autoPause === true
    property real gapFactor: dialogData.gapFactor || 0
    property int repeats: dialogData.repeats === undefined ? 1 : dialogData.repeats
    property bool ladder: dialogData.ladder === true
    property real ladderStart: dialogData.ladderStart || 0.75
    property real ladderStep: dialogData.ladderStep || 0.1
    property bool hideEnglish: dialogData.hideEnglish === true
    property bool hideChinese: dialogData.hideChinese === true
    property bool dictation: dialogData.dictation === true

    function answer() {
        return {
            autoPause: autoPause,
            gapFactor: autoPause ? gapFactor : 0,
            repeats: repeats,
            ladder: ladder && repeats !== 1,
            ladderStart: ladderStart,
            ladderStep: ladderStep,
            hideEnglish: hideEnglish,
            hideChinese: hideChinese,
            dictation: dictation
        }
    }

    // A row of choices, the chosen one filled green.
    component Choices: Flow {
        id: choices
        property var options: []   // [{ value, text }]
        property var current
        property bool active: true
        signal picked(var value)
        spacing: 8
        Repeater {
            model: choices.options
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property bool isCurrent: choices.active && chip.modelData.value === choices.current
                objectName: choices.objectName + index
                width: Math.max(52, chipText.implicitWidth + 24)
                height: 36
                radius: 10
                opacity: choices.active ? 1 : 0.45
                color: isCurrent ? "#58CC02" : (chipArea.containsMouse ? AppTheme.background : "white")
                border.color: isCurrent ? "#58CC02" : "#E5E5E5"
                border.width: 2
                AppText {
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.modelData.text
                    textStyle: AppTextStyles.buttonSmall.withColor(chip.isCurrent ? "white" : AppTheme.textPrimary)
                }
                MouseArea {
                    id: chipArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: choices.active
                    cursorShape: Qt.PointingHandCursor
                    onClicked: choices.picked(chip.modelData.value)
                }
            }
        }
    }

    component SwitchRow: RowLayout {
        id: row
        property string label
        property bool checked
        property string switchName
        signal toggled(bool on)
        width: dialog.availableWidth
        AppText { Layout.fillWidth: true; text: row.label; textStyle: AppTextStyles.bodyLarge }
        AppSwitch {
            objectName: row.switchName
            checked: row.checked
            onToggled: row.toggled(checked)
        }
    }

    contentItem: Column {
        spacing: 12
        AppText {
            objectName: "trainingModeDialogTitle"
            text: "练习模式"
            textStyle: AppTextStyles.h2
        }

        SwitchRow {
            label: "每句后自动暂停"
            switchName: "autoPauseSwitch"
            checked: dialog.autoPause
            onToggled: (on) => dialog.autoPause = on
        }
        AppText {
            text: "停顿后自动继续（跟读）"
            textStyle: AppTextStyles.bodySecondary
            opacity: dialog.autoPause ? 1 : 0.45
        }
        Choices {
            objectName: "gapChoice"
            width: dialog.availableWidth
            active: dialog.autoPause
            options: [{ value: 0, text: "不自动" }, { value: 0.5, text: "0.5×" }, { value: 1, text: "1×" },
                      { value: 1.5, text: "1.5×" }, { value: 2, text: "2×" }]
            current: dialog.gapFactor
            onPicked: (v) => dialog.gapFactor = v
        }

        AppText { text: "每句播放遍数"; textStyle: AppTextStyles.bodyLarge }
        Choices {
            objectName: "repeatChoice"
            width: dialog.availableWidth
            options: [{ value: 1, text: "1" }, { value: 2, text: "2" }, { value: 3, text: "3" }, { value: 4, text: "4" },
                      { value: 5, text: "5" }, { value: 6, text: "6" }, { value: 7, text: "7" }, { value: 8, text: "8" },
                      { value: 9, text: "9" }, { value: 10, text: "10" }, { value: 0, text: "不限" }]
            current: dialog.repeats
            onPicked: (v) => dialog.repeats = v
        }

        SwitchRow {
            label: "逐遍加速"
            switchName: "ladderSwitch"
            checked: dialog.ladder
            enabled: dialog.repeats !== 1
            opacity: enabled ? 1 : 0.45
            onToggled: (on) => dialog.ladder = on
        }
        RowLayout {
            width: dialog.availableWidth
            spacing: 12
            opacity: dialog.ladder && dialog.repeats !== 1 ? 1 : 0.45
            AppText { text: "起始"; textStyle: AppTextStyles.bodySecondary }
            Choices {
                objectName: "ladderStartChoice"
                Layout.fillWidth: true
                active: dialog.ladder && dialog.repeats !== 1
                options: [{ value: 0.5, text: "0.5x" }, { value: 0.6, text: "0.6x" }, { value: 0.75, text: "0.75x" },
                          { value: 0.9, text: "0.9x" }]
                current: dialog.ladderStart
                onPicked: (v) => dialog.ladderStart = v
            }
        }
        RowLayout {
            width: dialog.availableWidth
            spacing: 12
            opacity: dialog.ladder && dialog.repeats !== 1 ? 1 : 0.45
            AppText { text: "每遍"; textStyle: AppTextStyles.bodySecondary }
            Choices {
                objectName: "ladderStepChoice"
                Layout.fillWidth: true
                active: dialog.ladder && dialog.repeats !== 1
                options: [{ value: 0.05, text: "+0.05" }, { value: 0.1, text: "+0.1" }, { value: 0.15, text: "+0.15" },
                          { value: 0.25, text: "+0.25" }]
                current: dialog.ladderStep
                onPicked: (v) => dialog.ladderStep = v
            }
        }

        SwitchRow {
            label: "盲听：听完前隐藏英文"
            switchName: "hideEnglishSwitch"
            checked: dialog.hideEnglish
            onToggled: (on) => dialog.hideEnglish = on
        }
        SwitchRow {
            label: "盲听：听完前隐藏中文"
            switchName: "hideChineseSwitch"
            checked: dialog.hideChinese
            onToggled: (on) => dialog.hideChinese = on
        }
        SwitchRow {
            label: "听写：每句听完后输入听到的内容"
            switchName: "dictationSwitch"
            checked: dialog.dictation
            onToggled: (on) => dialog.dictation = on
        }

        Item { width: 1; height: 4 }
        RowLayout {
            width: dialog.availableWidth
            spacing: 4
            AppTextButton {
                objectName: "trainingModeNormal"
                text: "正常"
                onClicked: dialog.done({ autoPause: false, gapFactor: 0, repeats: 1, ladder: false,
                                         ladderStart: 0.75, ladderStep: 0.1, hideEnglish: false, hideChinese: false,
                                         dictation: false })
            }
            Item { Layout.fillWidth: true }
            AppTextButton {
                objectName: "trainingModeCancel"
                text: "取消"
                color: AppTheme.textSecondary
                onClicked: dialog.done(undefined)
            }
            AppRaisedButton {
                objectName: "trainingModeConfirm"
                text: "开始练习"
                onClicked: dialog.done(dialog.answer())
            }
        }
    }
}
