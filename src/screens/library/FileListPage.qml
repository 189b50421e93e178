import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// The audio files of one folder, with the title bar's folder actions, the
// imports, reorder mode and the progress view of a batch transfer.
Item {
    id: page
    objectName: "fileListPage"
    property string folderId
    // The window's context objects under names the state's own properties do not shadow.
    readonly property QtObject windowFolderProvider: folderProvider
    readonly property QtObject windowAudioProvider: audioProvider
    readonly property QtObject windowLifecycle: appLifecycle
    property string title: pageState.title

    FileListPageState {
        id: pageState
        objectName: "fileListPageState"
        folderProvider: page.windowFolderProvider
        audioProvider: page.windowAudioProvider
        lifecycle: page.windowLifecycle
        folderId: page.folderId
    }

    component BarAction: Item {
        id: action
        property string icon
        property string tooltip
        signal clicked()
        width: 40
        height: 40
        Rectangle { anchors.fill: parent; radius: 20; color: actionArea.containsMouse ? AppTheme.divider : "transparent" }
        AppIcon { anchors.centerIn: parent; name: action.icon; size: 24; color: action.enabled ? AppTheme.textSecondary : AppTheme.textMuted }
        MouseArea { id: actionArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: action.clicked() }
        ToolTip.visible: actionArea.containsMouse
        ToolTip.text: action.tooltip
        ToolTip.delay: 500
    }

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        // --- title bar ---
        RowLayout {
            id: titleBar
            objectName: "fileListTitleBar"
            x: 16
            y: 12
            width: parent.width - 32
            height: 48
            spacing: 4

            BarAction {
                objectName: "backButton"
                visible: !pageState.isReordering
                icon: "arrow_back"
                tooltip: "返回"
                onClicked: desktopScaffold.maybePop()
            }
            AppText {
                objectName: "fileListTitle"
                Layout.fillWidth: true
                text: pageState.title
                elide: Text.ElideRight
                textStyle: AppTextStyles.h3
            }
            AppTextButton {
                objectName: "reorderDoneButton"
                visible: pageState.isReordering
                text: "完成"
                onClicked: pageState.leaveReorder()
            }
            BarAction {
                objectName: "renameFolderAction"
                visible: !pageState.isReordering
                icon: "drive_file_rename_outline"
                tooltip: "目录改名"
                onClicked: pageState.renameFolder()
            }
            BarAction {
                objectName: "deleteFolderAction"
                visible: !pageState.isReordering
                icon: "delete"
                tooltip: "删除目录"
                onClicked: pageState.deleteFolder()
            }
            BarAction {
                objectName: "batchUploadAction"
                visible: !pageState.isReordering && pageState.offersTransfers
                enabled: !pageState.isBatchRunning
                icon: "cloud_upload"
                tooltip: "批量上传"
                onClicked: pageState.batchUpload()
            }
            BarAction {
                objectName: "batchDownloadAction"
                visible: !pageState.isReordering && pageState.offersTransfers
                enabled: !pageState.isBatchRunning
                icon: "cloud_download"
                tooltip: "批量下载"
                onClicked: pageState.batchDownload()
            }
            BarAction {
                objectName: "importAudioAction"
                visible: !pageState.isReordering
                icon: "add"
                tooltip: "导入音频"
                onClicked: pageState.importAudio()
            }
        }

        // --- an empty folder ---
        Column {
            objectName: "emptyFileList"
            anchors.centerIn: parent
            visible: pageState.isEmpty && !pageState.isBatchRunning
            spacing: 16
            AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "music_note"; size: 72; color: AppTheme.textMuted }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "暂无音频文件"
                textStyle: AppTextStyles.bodySecondary
            }
            AppPrimaryButton {
                objectName: "importAudioButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: implicitWidth
                text: "导入音频文件"
                icon: "add"
                onClicked: pageState.importAudio()
            }
        }

        // --- a running batch transfer ---
        Column {
            objectName: "batchProgressView"
            anchors.centerIn: parent
            visible: pageState.isBatchRunning
            spacing: 16
            BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
            AppText { anchors.horizontalCenter: parent.horizontalCenter; text: pageState.batchProgressText; textStyle: AppTextStyles.bodyLarge }
            AppText { anchors.horizontalCenter: parent.horizontalCenter; text: pageState.batchStatus; textStyle: AppTextStyles.bodySecondary }
            AppTextButton { anchors.horizontalCenter: parent.horizontalCenter; text: "取消"; onClicked: pageState.cancelBatch() }
        }

        // --- the files ---
        ListView {
            id: fileList
            objectName: "fileList"
            anchors.top: titleBar.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            x: 24
            width: parent.width - 48
            visible: !pageState.isEmpty && !pageState.isBatchRunning
            clip: true
            spacing: 8
            bottomMargin: 24
            model: pageState.rowModel
            interactive: !pageState.isReordering
            ScrollBar.vertical: ScrollBar {}
            readonly property real pitch: 76 + spacing

            delegate: Item {
                id: slot
                required property var modelData
                required property int index
                width: fileList.width
                height: 76

                AudioFileRow {
                    id: fileRow
                    objectName: "fileRow" + slot.index
                    width: slot.width
                    height: slot.height
                    row: slot.modelData
                    reordering: pageState.isReordering
                    z: dragHandleArea.drag.active ? 10 : 0
                    onOpened: pageState.openFile(slot.modelData.id)
                    onPlayed: pageState.openFile(slot.modelData.id)
                    onLongPressed: pageState.enterReorder(slot.modelData.id)
                    onSubtitleImport: pageState.importSubtitle(slot.modelData.id)
                    onDeleteRequested: pageState.confirmDelete(slot.modelData.id)
                    onUploadRequested: pageState.uploadFile(slot.modelData.id)
                    onDownloadRequested: pageState.downloadFile(slot.modelData.id)

                    Drag.active: dragHandleArea.drag.active
                    Drag.hotSpot.y: height / 2
                }
                // In reorder mode the whole row drags; the drop index counts the
                // dragged row itself, as the state expects.
                MouseArea {
                    id: dragHandleArea
                    objectName: "rowDragArea" + slot.index
                    anchors.fill: parent
                    enabled: pageState.isReordering
                    cursorShape: enabled ? Qt.SizeVerCursor : Qt.ArrowCursor
                    drag.target: fileRow
                    drag.axis: Drag.YAxis
                    onReleased: {
                        const centre = slot.y + fileRow.y + fileRow.height / 2
                        let target = Math.floor(centre / fileList.pitch)
                        target = Math.max(0, Math.min(fileList.count - 1, target))
                        fileRow.y = 0
                        if (target !== slot.index)
                            pageState.moveFile(slot.index, target > slot.index ? target + 1 : target)
                    }
                }
            }
        }
    }

    // The import's modal spinner: no click outside closes it.
    Popup {
        objectName: "importSpinner"
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: pageState.isImporting
        modal: true
        dim: true
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: AppTheme.surface; radius: 16 }
        contentItem: Column {
            spacing: 12
            BusyIndicator { running: true; implicitWidth: 56; implicitHeight: 56; anchors.horizontalCenter: parent.horizontalCenter }
            AppText {
                objectName: "importStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: pageState.importStatus
            }
            AppTextButton {
                objectName: "cancelImportButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "取消"
                onClicked: pageState.cancelImport()
            }
        }
    }
}
