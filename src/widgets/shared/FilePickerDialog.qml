import QtQuick
import QtQuick.Dialogs

// The system's file dialog behind the FilePicker (the desktop's own where a
// platform theme provides one, Qt's otherwise, with Qt's texts in Chinese):
// answers with the picked files' URLs, or nothing when cancelled. With
// dialogData.save it asks where to save one file (dialogData.selectedFile
// proposes it) and answers that file's URL.
FileDialog {
    id: picker
    objectName: "filePickerDialog"
    property int requestId: -1
    property var host: null
    property var dialogData: ({})

    title: dialogData.title || ""
    nameFilters: dialogData.nameFilters || []
    fileMode: dialogData.save === true ? FileDialog.SaveFile
            : dialogData.multiple === true ? FileDialog.OpenFiles : FileDialog.OpenFile
    selectedFile: dialogData.selectedFile || ""
    // Where the state says: the folder last used, or the music folder.
    currentFolder: dialogData.currentFolder || ""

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
