#pragma once

#include <QObject>

namespace sonavi {

// Handed to a transfer so that a screen can stop it; cancelling is final.
class CancelToken : public QObject {
  Q_OBJECT

 public:
  explicit CancelToken(QObject* parent = nullptr) : QObject(parent) {}
  bool isCancelled() const { return _cancelled; }

 public slots:
  void cancel() {
    if (_cancelled) return;
    _cancelled = true;
    emit cancelled();
  }

 signals:
  void cancelled();

 private:
  bool _cancelled = false;
};

}  // namespace sonavi
