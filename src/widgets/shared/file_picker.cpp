/*
 * Picks files by showing a QML dialog through the host and turning its answer into local paths.
 * pickFiles() suspends until the dialog closes; nameFilter() builds the pattern text it is given.
 */
#include "widgets/shared/file_picker.h"

#include <QUrl>
#include <QVariantList>

#include "widgets/shared/dialog_host.h"

namespace sonavi {

QString DialogFilePicker::nameFilter(const QString& label, const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
  return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

namespace {
// The title serves twice, as the dialog's heading and as the filter's label.
QVariantMap pickerArguments(const FilePickRequest& request) {
  return {{QStringLiteral("title"), request.title},
          {QStringLiteral("nameFilters"), QStringList{DialogFilePicker::nameFilter(request.title, request.extensions)}},
          {QStringLiteral("multiple"), request.multiple}};
}
}  // namespace

QCoro::Task<QStringList> DialogFilePicker::pickFiles(FilePickRequest request) {
  const QVariant answer = co_await _host.showDialog(QStringLiteral("FilePickerDialog"), pickerArguments(request));
  QStringList paths;
  // A dismissed dialog answers with an invalid QVariant, whose list is empty, so the result is
  // empty too.
  for (const QVariant& item : answer.toList()) {
    const QUrl url = item.toUrl();
    // File URLs become local paths; anything else is kept as its own text.
    const QString path = url.isLocalFile() ? url.toLocalFile() : item.toString();
    if (!path.isEmpty()) paths << path;
  }
  co_return paths;
}

}  // namespace sonavi
