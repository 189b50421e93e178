/*
 * Builds the rows of the group list from storage and creates new groups. Both the constructor and
 * a successful creation go through reload, which rebuilds all rows and emits changed.
 */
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
  // Before storage is ready the list is simply empty; changed is still emitted.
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
  std::shared_ptr<Group> group;
  try {
    // Both ways of failing, an exception and a null group, end as false, and the rows then stay as
    // they were.
    group = StorageService::instance().createGroup(name);
  } catch (const std::exception& e) {
    qDebug().noquote() << "GroupManagerSheet.createGroup: " + QString::fromUtf8(e.what());
    return false;
  }
  if (!group) return false;
  qDebug().noquote() << "GroupManagerSheet.createGroup: " + group->id;
  // Reading everything again also brings in the new group's counts and its place in the order.
  reload();
  return true;
}

}  // namespace sonavi
