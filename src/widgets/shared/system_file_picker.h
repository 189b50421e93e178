#pragma once

#include <memory>

#include "widgets/shared/file_picker.h"

namespace sonavi {

class DialogHost;

// The window's file picker: the file dialog of the desktop (Windows' own;
// the GTK or KDE one where a platform theme provides it), else Qt's widget
// dialog. Unlike Qt Quick's own dialog of Qt 6.4 it selects several files
// with Ctrl and Shift, and Qt's translations cover all of its texts. It
// opens where DialogFilePicker would and remembers the folder the same way.
class SystemFilePicker : public FilePicker {
 public:
  QCoro::Task<QStringList> pickFiles(FilePickRequest request) override;
  QCoro::Task<QString> pickSavePath(FileSaveRequest request) override;

  // The dialog is made with this name, so that tests can find it.
  static constexpr const char* kObjectName = "systemFileDialog";
  // Whether the application can show it (it runs with widgets).
  static bool available();
};

// The picker a screen uses: SystemFilePicker where the application has
// widgets, the QML dialog through the host otherwise.
std::unique_ptr<FilePicker> makeWindowFilePicker(DialogHost& host);

}  // namespace sonavi
