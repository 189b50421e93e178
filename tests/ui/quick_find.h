#pragma once

#include <QQuickItem>
#include <QString>

namespace sonavi::test {

// The first item below root (root included) with the given objectName.
inline QQuickItem* findIn(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* hit = findIn(child, name)) return hit;
  }
  return nullptr;
}

}  // namespace sonavi::test
