#pragma once

#include <QObject>

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
class PaymentProvider : public QObject {
  Q_OBJECT

 public:
  explicit PaymentProvider(QObject* parent = nullptr);

 signals:
  void changed();
};

}  // namespace sonavi
