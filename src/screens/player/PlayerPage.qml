import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The player screen: progress bar, controls and the sentence cards with the
// current one highlighted and kept in view, or the detail view of the
// sentence chosen for capture. Everything shown comes from the state.
Item {
    id: page
    objectName: "playerPage"
    property string audioFileId
    property var initialPosition: -1
    // The window's context objects under names the state's own properties do not shadow.
    readonly property QtObject windowAudioProvider: audioProvider
    readonly property QtObject windowWordProvider: wordProvider
    readonly property QtObject windowDialogHost: dialogHost
    property string title: pageState.title

    focus: true
    Component.onCompleted: forceActiveFocus()
    StackView.onActivated: forceActiveFocus()

    PlayerPageState {
        id: pageState
        objectName: "playerPageState"
        audioProvider: page.windowAudioProvider
        wordProvider: page.windowWordProvider
        audioFileId: page.audioFileId
        initialPosition: page.initialPosition === undefined || page.initialPosition === null ? -1 : page.initialPosition
        onScrollToSentenceRequested: (index) => Qt.callLater(sentenceList.scrollToIndex, index)
        onScrollToTopRequested: Qt.callLater(sentenceList.scrollToTop)
        onScrollToUnitRequested: (first, last) => Qt.callLater(sentenceList.scrollToRange, first, last)
        onDictationFocusRequested: Qt.callLater(() => dictationPanel.focusField())
    }

    // The player's keys, only while no dialog is open; the page holds the
    // focus unless a text field or a popup has it (its own buttons never take it).
    Keys.onPressed: (event) => {
        if (page.windowDialogHost && page.windowDialogHost.openDialogCount > 0) return
        // What the dictation field leaves is typing, not the player's keys.
        if (dictationPanel.typing) return
        if ((event.modifiers & Qt.ControlModifier) && event.key === Qt.Key_Z) {
            pageState.retiming.undoRetime()
            event.accepted = true
            return
        }
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
        if (pageState.handleKey(event.key)) event.accepted = true
    }

    component OutlinedAction: Button {
        id: outlined
        flat: true
        focusPolicy: Qt.NoFocus
        leftPadding: 20
        rightPadding: 20
        font: AppTextStyles.buttonSmall.font
        contentItem: AppText {
            text: outlined.text
            textStyle: AppTextStyles.buttonSmall.withColor(outlined.enabled ? AppTheme.primary : AppTheme.textMuted)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 36
            radius: 18
            color: outlined.hovered ? AppTheme.primaryPale : AppTheme.surface
            border.color: outlined.enabled ? AppTheme.primary : AppTheme.border
            border.width: 1.5
        }
    }

    // A card's text that waits to be heard: a grey bar; a tap shows the text.
    component HiddenText: Rectangle {
        id: hidden
        property string label
        signal clicked()
        width: parent ? parent.width : 0
        height: hiddenLabel.implicitHeight + 16
        radius: 8
        color: hiddenArea.containsMouse ? AppTheme.divider : AppTheme.background
        AppText {
            id: hiddenLabel
            anchors.centerIn: parent
            text: hidden.label
            textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textMuted)
        }
        MouseArea {
            id: hiddenArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: hidden.clicked()
        }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        // --- app bar ---
        RowLayout {
            id: appBar
            objectName: "playerAppBar"
            x: 16
            y: 12
            width: parent.width - 32
            height: 48
            spacing: 4

            PlayerBarAction {
                objectName: "playerBackButton"
                icon: "arrow_back"
                tooltip: "返回"
                onClicked: desktopScaffold.maybePop()
            }
            AppText {
                objectName: "playerTitle"
                Layout.fillWidth: true
                text: pageState.title
                elide: Text.ElideRight
                textStyle: AppTextStyles.h3
            }
            Item {
                id: speedButton
                objectName: "speedButton"
                implicitWidth: speedLabel.implicitWidth + 20
                implicitHeight: 36
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: speedArea.containsMouse ? AppTheme.divider : "transparent"
                    border.color: AppTheme.border
                }
                AppText {
                    id: speedLabel
                    objectName: "speedText"
                    anchors.centerIn: parent
                    text: pageState.speedText
                    textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.textSecondary)
                }
                MouseArea {
                    id: speedArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageState.chooseSpeed()
                }
                ToolTip.visible: speedArea.containsMouse
                ToolTip.text: "播放速度"
                ToolTip.delay: 500
            }
            Item {
                objectName: "modesButton"
                implicitWidth: modesLabel.implicitWidth + 24
                implicitHeight: 36
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: modesArea.containsMouse ? AppTheme.divider
                         : pageState.drill.isNormalMode ? "transparent" : AppTheme.primaryPale
                    border.color: pageState.drill.isNormalMode ? AppTheme.border : AppTheme.primary
                }
                AppText {
                    id: modesLabel
                    objectName: "modesSummary"
                    anchors.centerIn: parent
                    text: pageState.drill.modesSummary
                    textStyle: AppTextStyles.buttonSmall.withColor(pageState.drill.isNormalMode ? AppTheme.textSecondary
                                                                                          : AppTheme.primaryDark)
                }
                MouseArea {
                    id: modesArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pageState.drill.chooseModes()
                }
                ToolTip.visible: modesArea.containsMouse
                ToolTip.text: "练习模式"
                ToolTip.delay: 500
            }
            PlayerBarAction {
                objectName: "loopModeButton"
                icon: pageState.loopMode === "one" ? "repeat_one" : "repeat"
                iconColor: pageState.loopMode === "off" ? "#AFAFAF" : "#1CB0F6"
                tooltip: "循环模式"
                onClicked: pageState.cycleLoopMode()
            }
        }

        // --- loading ---
        Column {
            objectName: "playerLoading"
            anchors.centerIn: parent
            visible: pageState.isLoading
            spacing: 16
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
            AppText {
                objectName: "playerLoadingStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                text: pageState.statusText
                textStyle: AppTextStyles.bodySecondary
            }
        }

        ColumnLayout {
            id: body
            objectName: "playerBody"
            anchors.top: appBar.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 24
            width: parent.width - 48
            visible: !pageState.isLoading
            spacing: 8

            // --- progress bar ---
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppText {
                    objectName: "positionText"
                    text: pageState.positionText
                    textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textSecondary)
                }
                AppSlider {
                    id: progress
                    objectName: "progressSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: Math.max(pageState.sliderMaximum, 1)
                    value: pageState.sliderValue
                    enabled: pageState.sliderMaximum > 0
                    focusPolicy: Qt.NoFocus
                    onMoved: pageState.seekToSlider(Math.round(value))
                }
                AppText {
                    objectName: "durationText"
                    text: pageState.durationText
                    textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textSecondary)
                }
            }

            // --- controls; the tooltip lists the keys ---
            Item {
                id: controls
                objectName: "playerControls"
                Layout.fillWidth: true
                implicitHeight: 72
                HoverHandler { id: controlsHover }
                ToolTip.visible: controlsHover.hovered
                ToolTip.text: pageState.shortcutsTooltip
                ToolTip.delay: 800

                Row {
                    anchors.centerIn: parent
                    spacing: 20
                    PlayerBarAction {
                        objectName: "previousFileButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "skip_previous"
                        iconSize: 30
                        tooltip: "上一个文件"
                        enabled: pageState.canPreviousFile
                        onClicked: pageState.previousFile()
                    }
                    PlayerBarAction {
                        objectName: "previousSentenceButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "navigate_before"
                        iconSize: 34
                        tooltip: "上一句（←）"
                        enabled: pageState.hasSentences
                        onClicked: pageState.previousSentence()
                    }
                    PlayerBarAction {
                        objectName: "skipBackwardButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "replay_10"
                        iconSize: 30
                        onClicked: pageState.skipBackward()
                    }
                    Rectangle {
                        objectName: "playPauseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 64
                        radius: 32
                        color: playArea.containsMouse ? AppTheme.primaryDark : AppTheme.primary
                        AppIcon {
                            anchors.centerIn: parent
                            name: pageState.isPlaying ? "pause" : "play_arrow"
                            filled: true
                            size: 36
                            color: "white"
                        }
                        MouseArea {
                            id: playArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: pageState.togglePlay()
                        }
                    }
                    PlayerBarAction {
                        objectName: "skipForwardButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "forward_10"
                        iconSize: 30
                        onClicked: pageState.skipForward()
                    }
                    PlayerBarAction {
                        objectName: "nextSentenceButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "navigate_next"
                        iconSize: 34
                        tooltip: "下一句（→）"
                        enabled: pageState.hasSentences
                        onClicked: pageState.nextSentence()
                    }
                    PlayerBarAction {
                        objectName: "nextFileButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "skip_next"
                        iconSize: 30
                        tooltip: "下一个文件"
                        enabled: pageState.canNextFile
                        onClicked: pageState.nextFile()
                    }
                }
            }

            // --- recognition status ---
            Row {
                objectName: "recognitionStatusRow"
                Layout.alignment: Qt.AlignHCenter
                visible: pageState.sources.isRecognising
                spacing: 8
                BusyIndicator { width: 20; height: 20; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                AppText {
                    objectName: "recognitionStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pageState.sources.recognitionStatus
                    textStyle: AppTextStyles.bodySecondary
                }
                AppText {
                    objectName: "recognitionProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: pageState.sources.recognitionProgress
                    textStyle: AppTextStyles.bodySecondary.withColor(AppTheme.primaryDark)
                }
            }

            // --- sentence tools ---
            RowLayout {
                Layout.fillWidth: true
                visible: pageState.hasSentences
                spacing: 4
                Item { Layout.fillWidth: true }
                PlayerBarAction {
                    objectName: "shrinkTextButton"
                    icon: "text_decrease"
                    tooltip: "缩小字体"
                    enabled: pageState.canShrinkText
                    onClicked: pageState.shrinkText()
                }
                PlayerBarAction {
                    objectName: "growTextButton"
                    icon: "text_increase"
                    tooltip: "放大字体"
                    enabled: pageState.canGrowText
                    onClicked: pageState.growText()
                }
                RecordingTools {
                    recording: pageState.recording
                }
                AppTextButton {
                    objectName: "shadowingCheckButton"
                    focusPolicy: Qt.NoFocus
                    text: "跟读检查"
                    enabled: pageState.recording.hasRecording && !pageState.recording.isRecording
                             && !pageState.recording.isCheckingShadowing
                    onClicked: pageState.recording.checkShadowing()
                }
                AppTextButton {
                    objectName: "shiftTimesButton"
                    focusPolicy: Qt.NoFocus
                    text: "平移时间"
                    onClicked: pageState.retiming.shiftTimes()
                }
                AppTextButton {
                    objectName: "recogniseButton"
                    focusPolicy: Qt.NoFocus
                    text: "云端音频识别"
                    enabled: !pageState.sources.isRecognising
                    onClicked: pageState.sources.recognise()
                }
                AppTextButton {
                    objectName: "importSubtitleButton"
                    focusPolicy: Qt.NoFocus
                    text: "导入字幕"
                    onClicked: pageState.sources.importSubtitle()
                }
            }

            // --- the drill: the pass, and what it waits for; below the tools
            // and kept in its place while a drill runs, so that neither the
            // tools nor the cards move when a pass or a hint shows ---
            Row {
                objectName: "drillStatusRow"
                Layout.alignment: Qt.AlignHCenter
                // The height of a line of either text, shown or empty.
                Layout.preferredHeight: Math.ceil(Math.max(passMetrics.height, hintMetrics.height))
                visible: pageState.drill.drivesSentences
                spacing: 12
                AppText {
                    id: passLabel
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "passText"
                    text: pageState.drill.passText
                    textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
                }
                AppText {
                    id: drillHintLabel
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "drillHint"
                    text: pageState.drill.drillHint
                    textStyle: AppTextStyles.bodySecondary
                }
                FontMetrics {
                    id: passMetrics
                    font: passLabel.font
                }
                FontMetrics {
                    id: hintMetrics
                    font: drillHintLabel.font
                }
            }

            // --- dictation: below the tools too, which stay where they are
            // when a dictation starts ---
            DictationPanel {
                id: dictationPanel
                Layout.fillWidth: true
                dictation: pageState.dictation
                visible: pageState.dictation.dictating && !pageState.capture.showsDetail
                onReplayRequested: pageState.replaySentence()
                onLeaveRequested: page.forceActiveFocus()
            }

            // --- recording and comparing: below the tools, so that the
            // buttons stay where they are when it shows ---
            RecordingStatusRow {
                Layout.alignment: Qt.AlignHCenter
                recording: pageState.recording
            }

            ShadowingCheckPanel {
                Layout.fillWidth: true
                recording: pageState.recording
            }

            // --- no sentences ---
            Item {
                objectName: "emptySentences"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !pageState.hasSentences
                Column {
                    anchors.centerIn: parent
                    spacing: 16
                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "text_fields"; size: 72; color: AppTheme.textMuted }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "暂无句子数据"
                        textStyle: AppTextStyles.bodySecondary
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        OutlinedAction {
                            objectName: "emptyRecogniseButton"
                            text: "云端音频识别"
                            enabled: !pageState.sources.isRecognising
                            onClicked: pageState.sources.recognise()
                        }
                        OutlinedAction {
                            objectName: "emptyImportSubtitleButton"
                            text: "导入字幕"
                            onClicked: pageState.sources.importSubtitle()
                        }
                    }
                }
            }

            // --- the sentence chosen for capture ---
            SentenceDetailView {
                objectName: "sentenceDetailView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: pageState.hasSentences && pageState.capture.showsDetail
                pieces: pageState.capture.detailPieces
                translation: pageState.capture.detailTranslation
                onCloseRequested: pageState.capture.closeDetail()
                onWordTapped: (word) => pageState.capture.tapWord(word)
                onAddToPoolRequested: pageState.capture.addDetailToPool()
            }

            // --- the cards ---
            ListView {
                id: sentenceList
                objectName: "sentenceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: pageState.hasSentences && !pageState.capture.showsDetail
                clip: true
                spacing: 10
                model: pageState.sentences
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // A scroll asked for before the list has its size (the
                // screen still loading) waits for it.
                property int pendingScrollIndex: -1
                function scrollWhenLaidOut() {
                    if (pendingScrollIndex < 0 || !visible || height <= 0) return
                    const index = pendingScrollIndex
                    pendingScrollIndex = -1
                    Qt.callLater(scrollToIndex, index)
                }
                onVisibleChanged: scrollWhenLaidOut()
                onHeightChanged: scrollWhenLaidOut()

                // Brings a card into view with its bottom at the list's bottom.
                function scrollToIndex(index) {
                    if (index < 0 || index >= count) return
                    if (!visible || height <= 0) {
                        pendingScrollIndex = index
                        return
                    }
                    scrollAnimation.stop()
                    const from = contentY
                    positionViewAtIndex(index, ListView.End)
                    const to = contentY
                    contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }
                // Brings the cards first..last into view: their bottom at the
                // list's bottom, or, when they are taller than the list, the
                // first at its top.
                function scrollToRange(first, last) {
                    if (first < 0 || last < first || last >= count) return
                    if (!visible || height <= 0) {
                        pendingScrollIndex = last
                        return
                    }
                    scrollAnimation.stop()
                    const from = contentY
                    positionViewAtIndex(last, ListView.End)
                    const toEnd = contentY
                    positionViewAtIndex(first, ListView.Beginning)
                    const toBeginning = contentY
                    const to = Math.min(toEnd, toBeginning)
                    contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }
                function scrollToTop() {
                    if (count === 0) return
                    scrollAnimation.stop()
                    const from = contentY
                    positionViewAtBeginning()
                    const to = contentY
                    contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }
                NumberAnimation {
                    id: scrollAnimation
                    target: sentenceList
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.OutCubic
                }

                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    readonly property bool isCurrent: index >= pageState.litFirst && index <= pageState.litLast
                    readonly property bool englishHidden: pageState.drill.blindRevision >= 0 && pageState.drill.englishHiddenAt(index)
                    readonly property bool chineseHidden: pageState.drill.blindRevision >= 0 && pageState.drill.chineseHiddenAt(index)
                    objectName: "sentenceCard" + index
                    width: sentenceList.width - 12
                    height: cardColumn.implicitHeight + 32
                    radius: AppTheme.cardRadius
                    color: isCurrent ? Qt.rgba(0xD7 / 255, 1, 0xB8 / 255, 0.3)
                         : modelData.inPool ? Qt.rgba(0xD7 / 255, 1, 0xB8 / 255, 0.1) : "white"
                    border.color: isCurrent ? AppTheme.primary : AppTheme.border
                    border.width: isCurrent ? 2 : 1

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageState.playSentence(card.index)
                    }
                    Column {
                        id: cardColumn
                        x: 16
                        y: 16
                        width: card.width - 32 - 44
                        spacing: 6
                        AppText {
                            objectName: "sentenceText" + card.index
                            width: parent.width
                            visible: !card.englishHidden
                            text: card.modelData.text
                            wrapMode: Text.WordWrap
                            textStyle: AppTextStyles.bodyLarge.withSize(pageState.englishFontSize).withWeight(600)
                        }
                        HiddenText {
                            objectName: "hiddenEnglish" + card.index
                            visible: card.englishHidden
                            label: pageState.drill.englishHiddenLabel
                            onClicked: pageState.drill.revealSentence(card.index)
                        }
                        AppText {
                            width: parent.width
                            visible: card.modelData.chinese !== "" && !card.chineseHidden
                            text: card.modelData.chinese
                            wrapMode: Text.WordWrap
                            textStyle: AppTextStyles.bodySecondary.withSize(pageState.chineseFontSize)
                        }
                        HiddenText {
                            objectName: "hiddenChinese" + card.index
                            visible: card.modelData.chinese !== "" && card.chineseHidden
                            label: "听完后显示中文 · 点击显示"
                            onClicked: pageState.drill.revealSentence(card.index)
                        }
                        Row {
                            spacing: 4
                            readonly property bool recorded: pageState.drill.blindRevision >= 0 && pageState.recording.hasRecordingAt(card.index)
                            visible: recorded
                            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "mic"; size: 14; color: AppTheme.textSecondary }
                            AppText {
                                objectName: "recordingNote" + card.index
                                text: "有录音"
                                textStyle: AppTextStyles.caption.withColor(AppTheme.textSecondary)
                            }
                        }
                        AppText {
                            objectName: "dictationNote" + card.index
                            readonly property string note: pageState.drill.blindRevision >= 0 ? pageState.dictation.dictationNoteAt(card.index) : ""
                            visible: note !== ""
                            text: note
                            textStyle: AppTextStyles.caption.withColor(AppTheme.textSecondary)
                        }
                    }
                    AppIcon {
                        objectName: "poolCheck" + card.index
                        visible: card.modelData.inPool
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check_circle"
                        filled: true
                        size: 26
                        color: AppTheme.primary
                    }
                    Rectangle {
                        objectName: "addSentenceButton" + card.index
                        visible: !card.modelData.inPool
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30
                        height: 30
                        radius: 15
                        color: addArea.containsMouse ? AppTheme.primaryDark : AppTheme.primary
                        AppIcon { anchors.centerIn: parent; name: "add"; size: 20; color: "white" }
                        MouseArea {
                            id: addArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: pageState.capture.openDetail(card.index)
                        }
                    }
                }
            }
        }
    }
}
