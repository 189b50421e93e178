#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sonavi {

// The group manager sheet of the review tab: one row per review group with
// its word and sentence counts, the current group marked, and the creation
// of new groups. The sheet answers the chosen group's id; choosing does not
// happen here.
class GroupManagerSheetState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit GroupManagerSheetState(QObject* parent = nullptr);

  // One map per group, oldest first: groupId, name, subtitle
  // ("单词: n | 句子: m"), isDefault (filled folder icon), isCurrent (green,
  // check mark). A kept current id without a record marks no row.
  QVariantList rows() const { return _rows; }

  Q_INVOKABLE void reload();
  // Creates a group named by the trimmed text and shows it at the end of the
  // list; an empty name creates nothing and gives false. The new group does
  // not become the current one.
  Q_INVOKABLE bool createGroup(const QString& name);

 signals:
  void changed();

 private:
  QVariantList _rows;
};

}  // namespace sonavi
