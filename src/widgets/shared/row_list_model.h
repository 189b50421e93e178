#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

namespace sonavi {

// The rows of a list view, each a map with an "id", as a model that changes
// by rows: setRows() compares the new rows with the shown ones and removes,
// inserts, moves or updates only what differs. A delegate whose row did not
// change is kept, so a drag, a long press or the scroll position survives a
// rebuild of the screen's rows. Delegates read the map as `modelData`.
class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit RowListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(const QVariantList& rows);
  const QVariantList& rows() const { return _rows; }

 private:
  static QString _idOf(const QVariant& row);
  int _indexOf(const QString& id, int from) const;

  QVariantList _rows;
};

}  // namespace sonavi
