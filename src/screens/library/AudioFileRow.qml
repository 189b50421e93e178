import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sonavi

// One file of the file list. `row` holds what the state computed; in
// reorder mode the whole row is a drag source and loses its buttons.
AppCard {
    id: fileRow
    property var row: ({})
    property bool reordering: false
    readonly property bool busy: row.isBusy === true
    signal opened()
    signal longPressed()
    signal subtitleImport()
    signal deleteRequested()
    signal played()
    signal uploadRequested()
    signal downloadRequested()

    implicitHeight: 76
    padding: 12

    MouseArea {
        anchors.fill: parent
        enabled: !fileRow.reordering && !fileRow.busy
        cursorShape: Qt.PointingHandCursor
        onClicked: fileRow.opened()
        onPressAndHold: fileRow.longPressed()
    }

    component RowButton: Item {
        id: rowButton
        property string icon
        property string tooltip
        property color tint
        property bool active: true
        signal clicked()
        Layout.preferredWidth: 36
        Layout.preferredHeight: 36
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: buttonArea.containsMouse ? Qt.rgba(rowButton.tint.r, rowButton.tint.g, rowButton.tint.b, 0.12) : "transparent"
        }
        AppIcon { anchors.centerIn: parent; name: rowButton.icon; size: 22; color: rowButton.active ? rowButton.tint : AppTheme.textMuted }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: rowButton.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (rowButton.active) rowButton.clicked()
        }
        ToolTip.visible: buttonArea.containsMouse
        ToolTip.text: rowButton.tooltip
        ToolTip.delay: 500
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            AppIcon {
                anchors.centerIn: parent
                visible: fileRow.row.leading === "reorder"
                name: "drag_handle"
                size: 24
                color: AppTheme.textSecondary
            }
            Rectangle {
                objectName: "rowPlayButton"
                anchors.centerIn: parent
                width: 28
                height: 28
                radius: 14
                visible: fileRow.row.leading === "play"
                color: AppTheme.primary
                AppIcon { anchors.centerIn: parent; name: "play_arrow"; filled: true; size: 20; color: "white" }
                MouseArea {
                    anchors.fill: parent
                    enabled: !fileRow.reordering && !fileRow.busy
                    cursorShape: Qt.PointingHandCursor
                    onClicked: fileRow.played()
                }
            }
            AppIcon {
                anchors.centerIn: parent
                visible: fileRow.row.leading === "processed" || fileRow.row.leading === "plain"
                name: fileRow.row.leading === "processed" ? "audiotrack" : "music_note"
                size: 24
                color: fileRow.row.leading === "processed" ? AppTheme.primary : AppTheme.textSecondary
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 4
            AppText {
                objectName: "rowTitle"
                width: parent.width
                text: fileRow.row.fileName || ""
                elide: Text.ElideMiddle
                textStyle: AppTextStyles.bodyLarge.withWeight(600)
            }
            AppText {
                objectName: "rowSubtitle"
                width: parent.width
                text: fileRow.row.subtitle || ""
                elide: Text.ElideRight
                textStyle: fileRow.row.subtitleIsProgress === true ? AppTextStyles.bodySmall.withColor(AppTheme.primary)
                                                                    : AppTextStyles.bodySmall
            }
        }

        BusyIndicator {
            objectName: "rowSpinner"
            visible: fileRow.busy && !fileRow.reordering
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        RowLayout {
            visible: !fileRow.busy && !fileRow.reordering
            spacing: 2
            RowButton {
                objectName: "uploadButton"
                visible: fileRow.row.showCloud === true
                icon: "cloud_upload"
                tooltip: fileRow.row.uploadTooltip || ""
                tint: "#1CB0F6"
                active: fileRow.row.canUpload === true
                onClicked: fileRow.uploadRequested()
            }
            RowButton {
                objectName: "downloadButton"
                visible: fileRow.row.showCloud === true
                icon: "cloud_download"
                tooltip: fileRow.row.downloadTooltip || ""
                tint: AppTheme.primary
                active: fileRow.row.canDownload === true
                onClicked: fileRow.downloadRequested()
            }
            RowButton {
                objectName: "importSubtitleButton"
                icon: "subtitles"
                tooltip: "导入字幕"
                tint: "#1CB0F6"
                onClicked: fileRow.subtitleImport()
            }
            RowButton {
                objectName: "deleteFileButton"
                icon: "delete"
                tooltip: "删除"
                tint: AppTheme.error
                onClicked: fileRow.deleteRequested()
            }
            AppIcon { name: "arrow_forward_ios"; size: 16; color: AppTheme.textMuted }
        }
    }
}
