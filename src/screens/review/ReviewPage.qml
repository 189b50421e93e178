import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The review tab: the home view with the streak and the due counts, the
// word and sentence cards, and the celebration. The screen takes the
// keyboard whenever no dialog is open; every decision is the state's.
Item {
    id: page
    objectName: "reviewPage"
    // The window's context objects under names the state's own properties do not shadow.
    readonly property QtObject windowWordProvider: wordProvider
    readonly property QtObject windowStatsProvider: statsProvider
    readonly property QtObject windowDialogHost: typeof dialogHost !== "undefined" ? dialogHost : null
    property string title: pageState.title
    readonly property bool inReview: pageState.mode !== 0 && pageState.hasCurrentItem

    ReviewPageState {
        id: pageState
        objectName: "reviewPageState"
        wordProvider: page.windowWordProvider
        statsProvider: page.windowStatsProvider
    }

    focus: true
    function takeKeyboard() {
        if (!page.visible) return
        if (page.windowDialogHost && page.windowDialogHost.openDialogCount > 0) return
        if (!page.activeFocus) page.forceActiveFocus()
    }
    Component.onCompleted: takeKeyboard()
    // Sentences join the pool from the player screen without a notice: the
    // home counts are read again whenever the tab shows.
    onVisibleChanged: {
        if (visible && pageState.mode === 0) pageState.rebuild()
        takeKeyboard()
    }
    Connections {
        target: pageState
        function onChanged() { page.takeKeyboard() }
    }
    Connections {
        target: page.windowDialogHost
        ignoreUnknownSignals: true
        function onOpenDialogCountChanged() { page.takeKeyboard() }
    }
    Keys.onPressed: function(event) {
        if (page.windowDialogHost && page.windowDialogHost.openDialogCount > 0) return
        event.accepted = pageState.handleKey(event.key, event.isAutoRepeat)
    }

    component BarAction: Item {
        id: action
        property string icon
        property string tooltip
        signal clicked()
        width: 40
        height: 40
        Rectangle { anchors.fill: parent; radius: 20; color: actionArea.containsMouse ? AppTheme.divider : "transparent" }
        AppIcon { anchors.centerIn: parent; name: action.icon; size: 24; color: AppTheme.textSecondary }
        MouseArea { id: actionArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: action.clicked() }
        ToolTip.visible: actionArea.containsMouse
        ToolTip.text: action.tooltip
        ToolTip.delay: 500
    }

    component RoundIconButton: Item {
        id: roundButton
        property string icon
        property bool filled: false
        property string tooltip
        property real size: 40
        property color color: AppTheme.primary
        property bool solid: false  // a filled circle with a white icon
        signal clicked()
        width: size
        height: size
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: roundButton.solid ? (roundArea.containsMouse ? AppTheme.primaryDark : roundButton.color)
                 : roundArea.containsMouse ? Qt.rgba(roundButton.color.r, roundButton.color.g, roundButton.color.b, 0.12) : "transparent"
        }
        AppIcon {
            anchors.centerIn: parent
            name: roundButton.icon
            filled: roundButton.filled
            size: roundButton.size * (roundButton.solid ? 0.55 : 0.6)
            color: roundButton.solid ? "white" : roundButton.color
        }
        MouseArea { id: roundArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: roundButton.clicked() }
        ToolTip.visible: roundButton.tooltip !== "" && roundArea.containsMouse
        ToolTip.text: roundButton.tooltip
        ToolTip.delay: 500
    }

    component Hint: AppText {
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        textStyle: AppTextStyles.captionMuted
    }

    component BackHomeButton: AppTextButton {
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        focusPolicy: Qt.NoFocus
        text: "返回复习首页"
        onClicked: pageState.backToHome()
    }

    // The card shakes once after a "重来".
    component ShakeCard: Item {
        id: shaking
        default property alias content: shakeBody.data
        Item {
            id: shakeBody
            width: shaking.width
            height: shaking.height
            transform: Translate { id: shift }
        }
        readonly property bool pending: pageState.shakePending
        onPendingChanged: if (pending && visible) shake.restart()
        SequentialAnimation {
            id: shake
            NumberAnimation { target: shift; property: "x"; to: -12; duration: 50 }
            NumberAnimation { target: shift; property: "x"; to: 12; duration: 80 }
            NumberAnimation { target: shift; property: "x"; to: -8; duration: 70 }
            NumberAnimation { target: shift; property: "x"; to: 8; duration: 60 }
            NumberAnimation { target: shift; property: "x"; to: 0; duration: 50 }
            ScriptAction { script: pageState.clearShake() }
        }
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        // --- title bar ---
        Item {
            id: titleBar
            objectName: "reviewTitleBar"
            x: 16
            y: 12
            width: parent.width - 32
            height: 48
            AppText {
                objectName: "reviewTitle"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 2 * actions.width - 16)
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: pageState.title
                textStyle: AppTextStyles.h2
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                BarAction {
                    objectName: "removeFromPoolAction"
                    visible: page.inReview
                    icon: "delete"
                    tooltip: "移出复习池"
                    onClicked: pageState.removeCurrent()
                }
                BarAction {
                    objectName: "ankiExportAction"
                    visible: pageState.mode === 0
                    icon: "save_alt"
                    tooltip: pageState.deckExport.running ? pageState.deckExport.status : "导出 Anki 卡组"
                    onClicked: pageState.deckExport.exportDeck()
                }
                BarAction {
                    objectName: "groupManagerAction"
                    icon: "folder"
                    tooltip: "分组管理"
                    onClicked: pageState.showGroupManager()
                }
            }
        }

        Item {
            id: body
            anchors.top: titleBar.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width

            // --- home ---
            Flickable {
                objectName: "reviewHome"
                anchors.fill: parent
                visible: pageState.mode === 0
                contentWidth: width
                contentHeight: Math.max(height, home.implicitHeight + 64)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: home
                    width: parent.width
                    y: Math.max(24, (parent.height - implicitHeight) / 2)
                    spacing: 12
                    StreakFlame {
                        objectName: "reviewStreak"
                        anchors.horizontalCenter: parent.horizontalCenter
                        streak: pageState.streak
                        size: 24
                    }
                    Item { width: 1; height: 12 }
                    AppText {
                        objectName: "dueWordCount"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: pageState.dueWordCount
                        textStyle: AppTextStyles.displayLarge
                    }
                    Hint { text: "个单词待复习"; textStyle: AppTextStyles.bodySecondary }
                    AppPrimaryButton {
                        objectName: "startWordReviewButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200
                        height: 48
                        text: "开始复习单词"
                        enabled: pageState.dueWordCount > 0
                        onClicked: pageState.startWordReview()
                    }
                    Item { width: 1; height: 12 }
                    Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: Math.min(320, parent.width - 48); height: 1; color: AppTheme.border }
                    Item { width: 1; height: 12 }
                    AppText {
                        objectName: "dueSentenceCount"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: pageState.dueSentenceCount
                        textStyle: AppTextStyles.displayLarge
                    }
                    Hint { text: "个句子待复习"; textStyle: AppTextStyles.bodySecondary }
                    AppPrimaryButton {
                        objectName: "startSentenceReviewButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 200
                        height: 48
                        text: "开始复习句子"
                        enabled: pageState.dueSentenceCount > 0
                        onClicked: pageState.startSentenceReview()
                    }
                    // The deck export's progress while it cuts the clips.
                    Column {
                        objectName: "ankiExportProgress"
                        visible: pageState.deckExport.running
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(320, parent.width - 48)
                        spacing: 6
                        topPadding: 12
                        AppText {
                            objectName: "ankiExportStatus"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: pageState.deckExport.status
                            textStyle: AppTextStyles.bodySmall
                        }
                        Rectangle {
                            width: parent.width
                            height: 6
                            radius: 3
                            color: AppTheme.divider
                            Rectangle {
                                width: parent.width * pageState.deckExport.percent / 100
                                height: parent.height
                                radius: 3
                                color: AppTheme.primary
                            }
                        }
                        AppText {
                            objectName: "ankiExportCancel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "取消导出"
                            textStyle: AppTextStyles.bodySmall
                            color: AppTheme.textSecondary
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pageState.deckExport.cancel() }
                        }
                    }
                }
            }

            // --- word card ---
            Flickable {
                id: wordScroll
                objectName: "wordReview"
                anchors.fill: parent
                visible: pageState.mode === 1 && pageState.hasCurrentItem
                contentWidth: width
                contentHeight: wordShake.height + 48
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                ShakeCard {
                    id: wordShake
                    objectName: "wordCard"
                    width: Math.min(400, parent.width - 48)
                    x: (parent.width - width) / 2
                    y: 16
                    height: wordColumn.implicitHeight
                    Column {
                        id: wordColumn
                        width: parent.width
                        spacing: 16
                        readonly property var word: pageState.currentWord
                        AppText {
                            objectName: "reviewProgress"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: pageState.progressText
                            textStyle: AppTextStyles.bodySmall
                        }
                        RatingButtonGroup {
                            objectName: "wordRatingsTop"
                            width: parent.width
                            visible: pageState.answerShown
                            intervals: pageState.ratingIntervals
                            onRated: function(key) { pageState.rate(key) }
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            AppText {
                                objectName: "reviewWord"
                                anchors.verticalCenter: parent.verticalCenter
                                text: wordColumn.word.word || ""
                                textStyle: AppTextStyles.wordDisplay
                            }
                            RoundIconButton {
                                objectName: "wordTtsButton"
                                anchors.verticalCenter: parent.verticalCenter
                                icon: "volume_up"
                                filled: wordColumn.word.ttsPlaying === true
                                tooltip: "播放发音"
                                onClicked: pageState.playCurrentWord()
                            }
                        }
                        Hint { visible: pageState.answerShown; text: "按 [空格] 播放句子  [回车] 播放单词发音" }
                        AppPrimaryButton {
                            objectName: "showAnswerButton"
                            visible: !pageState.answerShown
                            width: parent.width
                            height: 48
                            text: "显示答案"
                            isLoading: pageState.fetchingMeaning
                            onClicked: pageState.showAnswer()
                        }
                        Hint { visible: !pageState.answerShown; text: "按 [空格] 显示答案  [回车] 播放单词发音" }

                        // The answer: the dictionary entry or the fetch button, then the related sentences.
                        DictionaryCard {
                            visible: pageState.answerShown && wordColumn.word.hasEntry === true
                            width: parent.width
                            card: wordColumn.word.card || ({})
                        }
                        Row {
                            objectName: "noMeaningRow"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: pageState.answerShown && wordColumn.word.hasEntry !== true
                            spacing: 8
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "暂无释义"
                                textStyle: AppTextStyles.bodySecondary
                            }
                            BusyIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: pageState.fetchingMeaning
                                running: visible
                                implicitWidth: 24
                                implicitHeight: 24
                            }
                            RoundIconButton {
                                objectName: "fetchMeaningButton"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !pageState.fetchingMeaning
                                icon: "cloud_download"
                                size: 36
                                tooltip: "从云端获取释义"
                                onClicked: pageState.fetchMeaning()
                            }
                        }
                        Column {
                            objectName: "relatedSentences"
                            width: parent.width
                            visible: pageState.answerShown && pageState.relatedSentences.length > 0
                            spacing: 12
                            Rectangle { width: parent.width; height: 1; color: AppTheme.border }
                            Row {
                                spacing: 12
                                AppText { text: "关联句子："; textStyle: AppTextStyles.h4 }
                                AppText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "按 [空格] 播放  [回车] 重播发音"
                                    textStyle: AppTextStyles.captionMuted
                                }
                            }
                            ListView {
                                id: relatedPages
                                objectName: "relatedPages"
                                width: parent.width
                                height: 180
                                orientation: ListView.Horizontal
                                snapMode: ListView.SnapOneItem
                                highlightRangeMode: ListView.StrictlyEnforceRange
                                boundsBehavior: Flickable.StopAtBounds
                                clip: true
                                spacing: 0
                                model: pageState.relatedSentences
                                currentIndex: pageState.relatedPage
                                onCurrentIndexChanged: pageState.relatedPage = currentIndex
                                delegate: Item {
                                    required property var modelData
                                    required property int index
                                    width: relatedPages.width
                                    height: relatedPages.height
                                    AppCard {
                                        objectName: "relatedSentenceCard" + index
                                        anchors.fill: parent
                                        anchors.margins: 4
                                        Item {
                                            width: parent.width
                                            height: parent.height
                                            Column {
                                                anchors.left: parent.left
                                                anchors.right: playRelated.left
                                                anchors.rightMargin: 8
                                                anchors.verticalCenter: parent.verticalCenter
                                                spacing: 8
                                                AppText {
                                                    width: parent.width
                                                    wrapMode: Text.Wrap
                                                    maximumLineCount: 2
                                                    elide: Text.ElideRight
                                                    text: modelData.english
                                                    textStyle: AppTextStyles.bodyLarge.withWeight(600)
                                                }
                                                AppText {
                                                    width: parent.width
                                                    maximumLineCount: 1
                                                    elide: Text.ElideRight
                                                    text: modelData.chinese
                                                    textStyle: AppTextStyles.bodySecondary
                                                }
                                            }
                                            RoundIconButton {
                                                id: playRelated
                                                anchors.right: parent.right
                                                anchors.verticalCenter: parent.verticalCenter
                                                icon: modelData.playing ? "pause" : "play_arrow"
                                                filled: true
                                                size: 44
                                                onClicked: pageState.playRelated(index)
                                            }
                                        }
                                    }
                                }
                            }
                            AppText {
                                objectName: "relatedCounter"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: pageState.relatedCounterText
                                textStyle: AppTextStyles.caption
                            }
                        }
                        RatingButtonGroup {
                            objectName: "wordRatingsBottom"
                            width: parent.width
                            visible: pageState.answerShown
                            intervals: pageState.ratingIntervals
                            onRated: function(key) { pageState.rate(key) }
                        }
                        BackHomeButton { objectName: "wordBackHome" }
                    }
                }
            }

            // --- sentence card ---
            Flickable {
                objectName: "sentenceReview"
                anchors.fill: parent
                visible: pageState.mode === 2 && pageState.hasCurrentItem
                contentWidth: width
                contentHeight: sentenceShake.height + 48
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                ShakeCard {
                    id: sentenceShake
                    objectName: "sentenceCard"
                    width: Math.min(500, parent.width - 48)
                    x: (parent.width - width) / 2
                    y: 16
                    height: sentenceColumn.implicitHeight
                    Column {
                        id: sentenceColumn
                        width: parent.width
                        spacing: 16
                        readonly property var sentence: pageState.currentSentence
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: pageState.progressText
                            textStyle: AppTextStyles.bodySmall
                        }
                        RatingButtonGroup {
                            objectName: "sentenceRatings"
                            width: parent.width
                            visible: pageState.answerShown
                            intervals: pageState.ratingIntervals
                            onRated: function(key) { pageState.rate(key) }
                        }
                        AppText {
                            objectName: "reviewSentence"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: sentenceColumn.sentence.english || ""
                            textStyle: AppTextStyles.sentenceDisplay
                        }
                        AppText {
                            objectName: "reviewTranslation"
                            visible: pageState.answerShown
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: sentenceColumn.sentence.chinese || ""
                            textStyle: AppTextStyles.bodyLarge.withColor(AppTheme.textSecondary)
                        }
                        RoundIconButton {
                            objectName: "sentencePlayButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: sentenceColumn.sentence.playing === true ? "pause" : "play_arrow"
                            filled: true
                            solid: true
                            size: pageState.answerShown ? 48 : 72
                            onClicked: pageState.playCurrentSentence()
                        }
                        Hint { text: pageState.answerShown ? "按 [回车] 播放" : "按 [回车] 播放音频" }
                        AppPrimaryButton {
                            objectName: "showTranslationButton"
                            visible: !pageState.answerShown
                            width: parent.width
                            height: 48
                            text: "显示翻译"
                            onClicked: pageState.showAnswer()
                        }
                        Hint { visible: !pageState.answerShown; text: "按 [空格] 显示翻译  [回车] 播放音频" }
                        BackHomeButton { objectName: "sentenceBackHome" }
                    }
                }
            }

            // --- the end of a review ---
            CelebrationOverlay {
                anchors.fill: parent
                visible: pageState.finished
                title: pageState.celebration.title || ""
                xp: pageState.celebration.xp || 0
                stats: pageState.celebration.stats || []
                onHomeTapped: pageState.backToHome()
                onContinueTapped: pageState.backToHome()
            }
        }
    }
}
