import QtQuick
import Sonavi

// What the recording does now: "录音中 2.3 秒", "对比：原声", "对比：我的录音".
Row {
    id: row
    objectName: "recordingStatusRow"
    // The player's recording part.
    required property QtObject recording
    visible: row.recording.recordingStatus !== ""
    spacing: 8
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: row.recording.isRecording ? "mic" : "headphones"
        size: 20
        color: row.recording.isRecording ? AppTheme.error : AppTheme.primaryDark
    }
    AppText {
        objectName: "recordingStatus"
        anchors.verticalCenter: parent.verticalCenter
        text: row.recording.recordingStatus
        textStyle: AppTextStyles.buttonSmall.withColor(row.recording.isRecording ? AppTheme.error : AppTheme.primaryDark)
    }
}
