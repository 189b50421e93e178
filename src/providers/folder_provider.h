#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "models/folder.h"

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
//
// The folder operations of the library. It caches nothing: every read goes
// to the store. Writes complete before they return and throw on failure.
class FolderProvider : public QObject {
  Q_OBJECT

 public:
  explicit FolderProvider(QObject* parent = nullptr);

  // Non-deleted folders in the store's key order (ascending id).
  std::vector<std::shared_ptr<Folder>> folders() const;
  // A new folder named exactly `name` (not trimmed), numbered after the
  // folders that exist.
  std::shared_ptr<Folder> createFolder(const QString& name);
  // Renames the non-deleted folder `folderId`; throws std::runtime_error when it is missing.
  void renameFolder(const QString& folderId, const QString& name);
  // Deletes every file of the folder (their local copies where the app owns
  // them), its playback state, then the folder itself. Sentences stay.
  void deleteFolderWithContents(const QString& folderId);

 signals:
  void changed();
};

}  // namespace sonavi
