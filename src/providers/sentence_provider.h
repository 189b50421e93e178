#pragma once

#include <QObject>

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
class SentenceProvider : public QObject {
  Q_OBJECT

 public:
  explicit SentenceProvider(QObject* parent = nullptr);

 signals:
  void changed();
};

}  // namespace sonavi
