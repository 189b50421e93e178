#include "screens/review/group_manager_sheet.h"

#include <QDebug>
#include <QVariantMap>
#include <exception>

#include "models/group.h"
#include "screens/review/review_page.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"

namespace sonavi {

GroupManagerSheetState::GroupManagerSheetState(QObject* parent) : QObject(parent) { reload(); }

void GroupManagerSheetState::reload() {
  _rows.clear();
  StorageService& storage = StorageService::instance();
  if (storage.isInitialized()) {
    const QString current = ReviewPageState::currentGroupId();
    for (const auto& group : storage.getAllGroups()) {
      const auto stats = storage.getGroupStats(group->id);
      _rows.append(QVariantMap{
          {QStringLiteral("groupId"), group->id},
          {QStringLiteral("name"), group->name},
          {QStringLiteral("subtitle"), QStringLiteral("单词: %1 | 句子: %2").arg(stats.words).arg(stats.sentences)},
          {QStringLiteral("isDefault"), group->id == Group::kDefaultId},
          {QStringLiteral("isCurrent"), group->id == current},
      });
    }
  }
  emit changed();
}

bool GroupManagerSheetState::createGroup(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return false;
  StorageService& storage = StorageService::instance();
  const DateTime now = AppDateUtils::now();
  // Two groups made within one millisecond would share an id and the second
  // would overwrite the first: the next free millisecond is taken instead.
  std::int64_t millis = now.millis();
  while (storage.getGroup(QStringLiteral("group_%1").arg(millis))) ++millis;
  auto group = std::make_shared<Group>();
  group->id = QStringLiteral("group_%1").arg(millis);
  group->name = trimmed;
  group->createdAt = now;
  group->updatedAt = AppDateUtils::stampNow();
  group->isDefault = false;
  group->isDeleted = false;
  try {
    storage.addGroup(group);
  } catch (const std::exception& e) {
    qDebug().noquote() << "GroupManagerSheet.createGroup: " + QString::fromUtf8(e.what());
    return false;
  }
  qDebug().noquote() << "GroupManagerSheet.createGroup: " + group->id;
  reload();
  return true;
}

}  // namespace sonavi
