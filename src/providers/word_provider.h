#pragma once

#include <QObject>

namespace sonavi {

// State holder created once by the window; emits changed() after every change.
class WordProvider : public QObject {
  Q_OBJECT

 public:
  explicit WordProvider(QObject* parent = nullptr);

 signals:
  void changed();
};

}  // namespace sonavi
