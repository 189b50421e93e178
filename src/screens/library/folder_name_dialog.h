#pragma once

#include <QString>
#include <QVariantMap>

namespace sonavi {

// The arguments of "FolderNameDialog" (FolderNameDialog.qml): the title, the
// field's hint and starting text, and the confirm button's text. The dialog
// answers with the field's text, never an empty one, or nothing when cancelled.
inline QVariantMap folderNameDialogArguments(const QString& title, const QString& hint, const QString& text,
                                             const QString& confirmText) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("hint"), hint},
          {QStringLiteral("text"), text},
          {QStringLiteral("confirmText"), confirmText}};
}

}  // namespace sonavi
