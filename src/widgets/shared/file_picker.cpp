/*
 * Asks the user for files through the dialog host and turns the answer into local paths. Both pick
 * methods pack their request into a property map, suspend until the FilePickerDialog view closes,
 * then accept either file URLs or plain paths. Opening files also reads and updates a remembered
 * folder in the settings; saving starts from the proposed path and leaves that folder alone.
 */
#include "widgets/shared/file_picker.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantList>
#include <exception>

#include "services/storage/storage_service.h"
#include "widgets/shared/dialog_host.h"

namespace sonavi {

QString DialogFilePicker::nameFilter(const QString& label, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

namespace {
// The keys are what the dialog view receives, so they must match the names it reads.
QVariantMap pickerArguments(const FilePickRequest& request) {
  return {{QStringLiteral("title"), request.title},
          {QStringLiteral("nameFilters"), QStringList{DialogFilePicker::nameFilter(request.filterLabel, request.extensions)}},
          {QStringLiteral("multiple"), request.multiple},
          {QStringLiteral("currentFolder"), QUrl::fromLocalFile(DialogFilePicker::startFolder())}};
}

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }
}  // namespace

// Settings are consulted only once the storage is initialized. A remembered folder that has since
// been removed is passed over, as are music locations that do not exist.
QString DialogFilePicker::startFolder() {
  StorageService& storage = StorageService::instance();
  if (storage.isInitialized()) {
    const auto settings = storage.getSettings();
    if (settings && settings->filePickerFolder && isFolder(*settings->filePickerFolder)) {
      return *settings->filePickerFolder;
    }
  }
  for (const QString& music : QStandardPaths::standardLocations(QStandardPaths::MusicLocation)) {
    if (isFolder(music)) return music;
  }
  return QDir::homePath();
}

void DialogFilePicker::rememberFolderOf(const QStringList& pickedPaths) {
  if (pickedPaths.isEmpty()) return;
  StorageService& storage = StorageService::instance();
  if (!storage.isInitialized()) return;
  const QString folder = QFileInfo(pickedPaths.constFirst()).absolutePath();
  // Remembering the folder is a convenience: an exception here is logged and swallowed so that
  // pickFiles() still returns the user's choice.
  try {
    auto settings = storage.getSettings();
    // Skips the write when nothing changed; a folder never set compares as different and is saved.
    if (!settings || settings->filePickerFolder == folder) return;
    settings->filePickerFolder = folder;
    storage.saveSettings(settings);
  } catch (const std::exception& error) {
    qDebug().noquote() << "DialogFilePicker.rememberFolder: " + QString::fromUtf8(error.what());
  }
}

QCoro::Task<QStringList> DialogFilePicker::pickFiles(FilePickRequest request) {
  const QString dialog = QStringLiteral("FilePickerDialog");
  const QVariantMap arguments = pickerArguments(request);
  const QVariant answer = co_await _host.showDialog(dialog, arguments);
  QStringList paths;
  // A dismissed dialog answers with an invalid QVariant, whose list is empty, so the result is
  // empty and the remembered folder stays as it was.
  for (const QVariant& item : answer.toList()) {
    const QUrl url = item.toUrl();
    const QString path = url.isLocalFile() ? url.toLocalFile() : item.toString();
    if (!path.isEmpty()) paths << path;
  }
  rememberFolderOf(paths);
  co_return paths;
}

QCoro::Task<QString> FilePicker::pickSavePath(FileSaveRequest) { co_return QString(); }

// Appends the extension unless the path already ends with it in any letter case: with "apkg",
// "deck.APKG" stays, while "deck.txt" becomes "deck.txt.apkg". An empty path stays empty, so a
// cancelled save is not mistaken for a file named ".apkg".
QString FilePicker::withExtension(const QString& path, const QString& extension) {
  if (path.isEmpty() || extension.isEmpty()) return path;
  if (path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) return path;
  return path + QLatin1Char('.') + extension;
}

QCoro::Task<QString> DialogFilePicker::pickSavePath(FileSaveRequest request) {
  const QString dialog = QStringLiteral("FilePickerDialog");
  const QVariantMap arguments{
      {QStringLiteral("title"), request.title},
      {QStringLiteral("nameFilters"), QStringList{nameFilter(request.filterLabel, {request.extension})}},
      {QStringLiteral("save"), true},
      {QStringLiteral("currentFolder"), QUrl::fromLocalFile(QFileInfo(request.proposedPath).path())},
      {QStringLiteral("selectedFile"), QUrl::fromLocalFile(request.proposedPath)}};
  const QVariant answer = co_await _host.showDialog(dialog, arguments);
  const QVariantList list = answer.toList();
  // The answer may be a list or a single value; a dismissed dialog falls through as an empty
  // string, which withExtension() returns unchanged.
  const QVariant item = list.isEmpty() ? answer : list.first();
  const QUrl url = item.toUrl();
  co_return withExtension(url.isLocalFile() ? url.toLocalFile() : item.toString(), request.extension);
}

}  // namespace sonavi
