/*
 * Creates, renames and deletes library folders directly in the shared storage service. Each change
 * writes its records first and emits changed() last, so listeners that call folders() again see
 * the finished result, and a write that throws leaves before the signal.
 */
#include "providers/folder_provider.h"

#include <QDebug>
#include <QUuid>
#include <stdexcept>

#include "services/storage/storage_service.h"
#include "utils/date_utils.h"

namespace sonavi {

FolderProvider::FolderProvider(QObject* parent) : QObject(parent) {}

std::vector<std::shared_ptr<Folder>> FolderProvider::folders() const {
  return StorageService::instance().getAllFolders();
}

std::shared_ptr<Folder> FolderProvider::createFolder(const QString& name) {
  StorageService& storage = StorageService::instance();
  auto folder = std::make_shared<Folder>();
  folder->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  folder->name = name;
  folder->createdAt = AppDateUtils::now();
  // Counts the folders before this one is stored: with three present the new one gets 3, and the
  // very first gets 0.
  folder->sortOrder = static_cast<std::int64_t>(storage.getAllFolders().size());
  folder->updatedAt = AppDateUtils::stampNow();
  folder->isDeleted = false;
  storage.addFolder(folder);
  emit changed();
  return folder;
}

void FolderProvider::renameFolder(const QString& folderId, const QString& name) {
  StorageService& storage = StorageService::instance();
  std::shared_ptr<Folder> folder;
  for (const auto& candidate : storage.getAllFolders()) {
    if (candidate->id == folderId) {
      folder = candidate;
      break;
    }
  }
  if (!folder) throw std::runtime_error("FolderProvider.renameFolder: no folder " + folderId.toStdString());
  folder->name = name;
  // Derived from the previous stamp, so the rename counts as a later change even when this clock
  // runs behind.
  folder->updatedAt = AppDateUtils::changeTime(folder->updatedAt);
  storage.addFolder(folder);
  emit changed();
}

void FolderProvider::deleteFolderWithContents(const QString& folderId) {
  StorageService& storage = StorageService::instance();
  // Files and sentences are looked up through their parent's id, so contents go first and the
  // folder last.
  for (const auto& file : storage.getAudioFilesByFolder(folderId)) {
    // As when one file is deleted: its sentences leave the review pool with
    // it; the review log stays.
    for (const auto& sentence : storage.getSentencesByAudio(file->id)) storage.deleteSentence(sentence->id);
    storage.deleteAudioFile(file->id);
  }
  storage.deletePlaybackState(folderId);
  storage.deleteFolder(folderId);
  emit changed();
}

}  // namespace sonavi
