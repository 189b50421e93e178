/*
 * Serves variant maps under a single role and turns a complete new list into row-level changes.
 * setRows() drops unwanted ids, then settles the places from front to back, then trims the tail.
 * Every insert, removal or move of _rows sits between its begin and end call, which attached views
 * need to stay in step.
 */
#include "widgets/shared/row_list_model.h"

#include <QSet>

namespace sonavi {

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is itself a row and has no children.
  return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size()) return {};
  if (role == Qt::UserRole) return _rows.at(index.row());
  return {};
}

QHash<int, QByteArray> RowListModel::roleNames() const { return {{Qt::UserRole, QByteArrayLiteral("modelData")}}; }

QString RowListModel::_idOf(const QVariant& row) { return row.toMap().value(QStringLiteral("id")).toString(); }

int RowListModel::_indexOf(const QString& id, int from) const {
  for (int i = from; i < _rows.size(); ++i) {
    if (_idOf(_rows.at(i)) == id) return i;
  }
  return -1;
}

void RowListModel::setRows(const QVariantList& rows) {
  // Rows that are gone leave first, from the back so the indexes hold.
  QSet<QString> wanted;
  for (const QVariant& row : rows) wanted.insert(_idOf(row));
  for (int i = static_cast<int>(_rows.size()) - 1; i >= 0; --i) {
    if (wanted.contains(_idOf(_rows.at(i)))) continue;
    beginRemoveRows(QModelIndex(), i, i);
    _rows.removeAt(i);
    endRemoveRows();
  }
  // Then each place is filled in order: kept, moved up from further down, or new.
  for (int i = 0; i < rows.size(); ++i) {
    const QString id = _idOf(rows.at(i));
    // Places before i are settled, so the search starts at i. With A, B, C shown and C, A, B
    // wanted, C is found at 2 and moved to 0; A and B then already stand at 1 and 2.
    const int at = _indexOf(id, i);
    if (at < 0) {
      beginInsertRows(QModelIndex(), i, i);
      _rows.insert(i, rows.at(i));
      endInsertRows();
      continue;
    }
    if (at != i) {
      // Moves only go up (at > i), so i is both Qt's "insert before" row and the final index. A
      // downward move would need a destination one higher here.
      beginMoveRows(QModelIndex(), at, at, QModelIndex(), i);
      _rows.move(at, i);
      endMoveRows();
    }
    if (_rows.at(i) != rows.at(i)) {
      _rows[i] = rows.at(i);
      const QModelIndex changed = index(i);
      emit dataChanged(changed, changed, {Qt::UserRole});
    }
  }
  // Left over only when ids repeat.
  if (_rows.size() > rows.size()) {
    // With A, A shown and a single A wanted, the first pass keeps both, the loop settles place 0,
    // and row 1 is cut here.
    beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(_rows.size()) - 1);
    _rows.resize(rows.size());
    endRemoveRows();
  }
}

}  // namespace sonavi
