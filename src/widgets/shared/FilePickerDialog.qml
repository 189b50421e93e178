import QtQuick
import QtQuick.Dialogs

// The system's file dialog behind the FilePicker: answers with the picked
// files' URLs, or nothing when cancelled.
FileDialog {
    id: picker
    objectName: "filePickerDialog"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})

    title: dialogData.title || ""
    nameFilters: dialogData.nameFilters || []
    fileMode: dialogData.multiple === true ? FileDialog.OpenFiles : FileDialog.OpenFile

    function finish(value) {
        if (host) host.finish(requestId, value)
        picker.destroy()
    }
    onAccepted: {
        const urls = []
        for (let i = 0; i < selectedFiles.length; ++i) urls.push(selectedFiles[i])
        finish(urls)
    }
    onRejected: finish(undefined)
}
