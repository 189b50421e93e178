#include "widgets/shared/system_file_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QWindow>
#include <qcoro/qcorosignal.h>

namespace sonavi {

namespace {

// Shows the dialog over the program's window (centred on it, native dialogs too) and answers the
// files chosen, none when it was cancelled or went away; the dialog is deleted from the event loop.
QCoro::Task<QStringList> answerOf(QPointer<QFileDialog> dialog) {
  dialog->setWindowModality(Qt::ApplicationModal);
  if (QWindow* window = QGuiApplication::focusWindow()) {
    dialog->winId();
    if (QWindow* own = dialog->windowHandle()) own->setTransientParent(window);
  }
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  QStringList chosen;
  if (dialog) {
    if (result == QDialog::Accepted) chosen = dialog->selectedFiles();
    dialog->deleteLater();
  }
  co_return chosen;
}

}  // namespace

bool SystemFilePicker::available() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QCoro::Task<QStringList> SystemFilePicker::pickFiles(FilePickRequest request) {
  // Owned here; deleted from the event loop once it has answered.
  QPointer<QFileDialog> dialog = new QFileDialog(nullptr, request.title, DialogFilePicker::startFolder(),
                                                 DialogFilePicker::nameFilter(request.filterLabel, request.extensions));
  dialog->setObjectName(QString::fromLatin1(kObjectName));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QStringList paths = co_await answerOf(dialog);
  DialogFilePicker::rememberFolderOf(paths);
  co_return paths;
}

QCoro::Task<QString> SystemFilePicker::pickSavePath(FileSaveRequest request) {
  QPointer<QFileDialog> dialog =
      new QFileDialog(nullptr, request.title, request.proposedPath,
                      DialogFilePicker::nameFilter(request.filterLabel, {request.extension}));
  dialog->setObjectName(QString::fromLatin1(kObjectName));
  // Asks before replacing a file that is there.
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(request.extension);
  const QStringList chosen = co_await answerOf(dialog);
  const QString path = chosen.isEmpty() ? QString() : chosen.first();
  co_return withExtension(path, request.extension);
}

std::unique_ptr<FilePicker> makeWindowFilePicker(DialogHost& host) {
  if (SystemFilePicker::available()) return std::make_unique<SystemFilePicker>();
  return std::make_unique<DialogFilePicker>(host);
}

}  // namespace sonavi
