import QtQuick
import Sonavi

// The recording tools of the player's tool row: record this sentence (V),
// compare the original with the recording (C), and delete the recording.
Row {
    id: tools
    // The player's recording part.
    required property QtObject recording
    spacing: 4
    PlayerBarAction {
        objectName: "recordButton"
        icon: tools.recording.isRecording ? "stop" : "mic"
        iconColor: tools.recording.isRecording ? AppTheme.error : AppTheme.textSecondary
        tooltip: tools.recording.isRecording ? "停止录音（V）" : "录下我读这句（V）"
        onClicked: tools.recording.toggleRecording()
    }
    PlayerBarAction {
        objectName: "compareButton"
        icon: "headphones"
        tooltip: "原声与录音对比（C）"
        enabled: tools.recording.hasRecording && !tools.recording.isRecording
        onClicked: tools.recording.compareRecording()
    }
    PlayerBarAction {
        objectName: "deleteRecordingButton"
        icon: "delete"
        iconColor: AppTheme.error
        tooltip: enabled ? "删除这句的录音" : ""
        // Always in its place, shown only with a recording: the
        // buttons before it never move when a recording appears.
        enabled: tools.recording.hasRecording && !tools.recording.isRecording
        opacity: enabled ? 1 : 0
        onClicked: tools.recording.deleteRecording()
    }
}
