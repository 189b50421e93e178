#pragma once

#include <QObject>

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
class BalanceProvider : public QObject {
  Q_OBJECT

 public:
  explicit BalanceProvider(QObject* parent = nullptr);

 signals:
  void changed();
};

}  // namespace sonavi
