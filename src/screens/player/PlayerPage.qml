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
        onDictationFocusRequested: Qt.callLater(() => { if (dictationField.visible) dictationField.forceActiveFocus() })
    }

    // The player's keys, only while no dialog is open; the page holds the
    // focus unless a text field or a popup has it (its own buttons never take it).
    Keys.onPressed: (event) => {
        if (page.windowDialogHost && page.windowDialogHost.openDialogCount > 0) return
        // What the dictation field leaves is typing, not the player's keys.
        if (dictationField.activeFocus) return
        if ((event.modifiers & Qt.ControlModifier) && event.key === Qt.Key_Z) {
            pageState.retiming.undoRetime()
            event.accepted = true
            return
        }
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
        if (pageState.handleKey(event.key)) event.accepted = true
    }

    component BarAction: Item {
        id: action
        property string icon
        property string tooltip
        property color iconColor: AppTheme.textSecondary
        property real iconSize: 24
        signal clicked()
        implicitWidth: 40
        implicitHeight: 40
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: actionArea.containsMouse && action.enabled ? AppTheme.divider : "transparent"
        }
        AppIcon {
            anchors.centerIn: parent
            name: action.icon
            size: action.iconSize
            color: action.enabled ? action.iconColor : AppTheme.border
        }
        MouseArea {
            id: actionArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: action.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (action.enabled) action.clicked()
        }
        ToolTip.visible: actionArea.containsMouse && action.tooltip !== ""
        ToolTip.text: action.tooltip
        ToolTip.delay: 500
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

            BarAction {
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
            BarAction {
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
                    BarAction {
                        objectName: "previousFileButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "skip_previous"
                        iconSize: 30
                        tooltip: "上一个文件"
                        enabled: pageState.canPreviousFile
                        onClicked: pageState.previousFile()
                    }
                    BarAction {
                        objectName: "previousSentenceButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "navigate_before"
                        iconSize: 34
                        tooltip: "上一句（←）"
                        enabled: pageState.hasSentences
                        onClicked: pageState.previousSentence()
                    }
                    BarAction {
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
                    BarAction {
                        objectName: "skipForwardButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "forward_10"
                        iconSize: 30
                        onClicked: pageState.skipForward()
                    }
                    BarAction {
                        objectName: "nextSentenceButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "navigate_next"
                        iconSize: 34
                        tooltip: "下一句（→）"
                        enabled: pageState.hasSentences
                        onClicked: pageState.nextSentence()
                    }
                    BarAction {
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

            // --- dictation: the answer, and once checked the words in colour ---
            Rectangle {
                id: dictationPanel
                objectName: "dictationPanel"
                Layout.fillWidth: true
                visible: pageState.dictation.dictating && !pageState.capture.showsDetail
                implicitHeight: dictationColumn.implicitHeight + 24
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.color: AppTheme.border
                onVisibleChanged: if (!visible && dictationField.activeFocus) page.forceActiveFocus()

                Column {
                    id: dictationColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    AppText {
                        objectName: "dictationUnitNote"
                        visible: text !== ""
                        text: pageState.dictation.dictationUnitNote
                        textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
                    }
                    AppTextField {
                        id: dictationField
                        objectName: "dictationField"
                        width: parent.width
                        placeholderText: "输入听到的英文"
                        text: pageState.dictation.dictationText
                        onTextEdited: pageState.dictation.dictationText = text
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                pageState.dictation.submitDictation()
                            } else if (event.key === Qt.Key_Tab) {
                                pageState.dictation.showDictationAnswer()
                            } else if (event.key === Qt.Key_R && (event.modifiers & Qt.ControlModifier)) {
                                pageState.replaySentence()
                            } else if (event.key === Qt.Key_Escape) {
                                page.forceActiveFocus()
                            } else {
                                return
                            }
                            event.accepted = true
                        }
                    }
                    Flow {
                        objectName: "dictationPieces"
                        width: parent.width
                        visible: pageState.dictation.dictationChecked
                        spacing: 6
                        Repeater {
                            model: pageState.dictation.dictationPieces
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
                        text: pageState.dictation.dictationScore
                        textStyle: AppTextStyles.buttonSmall.withColor(AppTheme.primaryDark)
                    }
                    AppText {
                        objectName: "dictationAnswer"
                        width: parent.width
                        visible: text !== ""
                        text: pageState.dictation.dictationAnswer === "" ? "" : "答案：" + pageState.dictation.dictationAnswer
                        wrapMode: Text.WordWrap
                        textStyle: AppTextStyles.bodyLarge
                    }
                    AppText {
                        objectName: "dictationHint"
                        text: pageState.dictation.dictationHint
                        textStyle: AppTextStyles.bodySmall.withColor(AppTheme.textSecondary)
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
            }

            // --- sentence tools ---
            RowLayout {
                Layout.fillWidth: true
                visible: pageState.hasSentences
                spacing: 4
                Item { Layout.fillWidth: true }
                BarAction {
                    objectName: "shrinkTextButton"
                    icon: "text_decrease"
                    tooltip: "缩小字体"
                    enabled: pageState.canShrinkText
                    onClicked: pageState.shrinkText()
                }
                BarAction {
                    objectName: "growTextButton"
                    icon: "text_increase"
                    tooltip: "放大字体"
                    enabled: pageState.canGrowText
                    onClicked: pageState.growText()
                }
                BarAction {
                    objectName: "recordButton"
                    icon: pageState.recording.isRecording ? "stop" : "mic"
                    iconColor: pageState.recording.isRecording ? AppTheme.error : AppTheme.textSecondary
                    tooltip: pageState.recording.isRecording ? "停止录音（V）" : "录下我读这句（V）"
                    onClicked: pageState.recording.toggleRecording()
                }
                BarAction {
                    objectName: "compareButton"
                    icon: "headphones"
                    tooltip: "原声与录音对比（C）"
                    enabled: pageState.recording.hasRecording && !pageState.recording.isRecording
                    onClicked: pageState.recording.compareRecording()
                }
                BarAction {
                    objectName: "deleteRecordingButton"
                    icon: "delete"
                    iconColor: AppTheme.error
                    tooltip: enabled ? "删除这句的录音" : ""
                    // Always in its place, shown only with a recording: the
                    // buttons before it never move when a recording appears.
                    enabled: pageState.recording.hasRecording && !pageState.recording.isRecording
                    opacity: enabled ? 1 : 0
                    onClicked: pageState.recording.deleteRecording()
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

            // --- recording and comparing: below the tools, so that the
            // buttons stay where they are when it shows ---
            Row {
                objectName: "recordingStatusRow"
                Layout.alignment: Qt.AlignHCenter
                visible: pageState.recording.recordingStatus !== ""
                spacing: 8
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: pageState.recording.isRecording ? "mic" : "headphones"
                    size: 20
                    color: pageState.recording.isRecording ? AppTheme.error : AppTheme.primaryDark
                }
                AppText {
                    objectName: "recordingStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: pageState.recording.recordingStatus
                    textStyle: AppTextStyles.buttonSmall.withColor(pageState.recording.isRecording ? AppTheme.error : AppTheme.primaryDark)
                }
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
