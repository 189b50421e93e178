#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace sonavi {

class DialogHost;

// What the file picker is asked: a title, the extensions it accepts (without
// dots) and whether several files may be picked.
struct FilePickRequest {
  QString title;
  QString filterLabel;  // what the extensions stand for: "音频文件"
  QStringList extensions;
  bool multiple = false;
};

// Where one file is to be saved: a title, its kind and the proposed path.
struct FileSaveRequest {
  QString title;
  QString filterLabel;  // "Anki 卡组"
  QString extension;    // without the dot; added when the chosen name lacks it
  QString proposedPath;
};

// Lets the user pick local files. Screens hold one; tests give a scripted one.
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The picked files' local paths in the picker's order; empty when cancelled.
  virtual QCoro::Task<QStringList> pickFiles(FilePickRequest request) = 0;
  // The local path to save to (the dialog asked before replacing a file);
  // empty when cancelled. A picker that cannot save answers empty.
  virtual QCoro::Task<QString> pickSavePath(FileSaveRequest request);

  // The chosen path with the request's extension when it has none.
  static QString withExtension(const QString& path, const QString& extension);
};

// The window's picker: the system's file dialog, shown through the DialogHost
// as "FilePickerDialog". It opens where it was last used on this device
// (kept in the settings), else in the user's music folder, else at home.
class DialogFilePicker : public FilePicker {
 public:
  explicit DialogFilePicker(DialogHost& host) : _host(host) {}
  QCoro::Task<QStringList> pickFiles(FilePickRequest request) override;
  QCoro::Task<QString> pickSavePath(FileSaveRequest request) override;

  // "音频 (*.mp3 *.m4a)" for the dialog's name filter.
  static QString nameFilter(const QString& label, const QStringList& extensions);
  // The folder the dialog opens in: the one last used while it still
  // exists, else the music folder when there is one, else the home folder.
  static QString startFolder();
  // Keeps the folder of the first picked file for the next time.
  static void rememberFolderOf(const QStringList& pickedPaths);

 private:
  DialogHost& _host;
};

}  // namespace sonavi
