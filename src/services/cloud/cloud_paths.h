#pragma once

#include <QString>

namespace sonavi {

// Where the cloud services put what they fetch: downloaded audio under
// "sync/<folder>/<record id prefix>_<file>" and pronunciations under
// "word/", both inside the application documents directory.
class CloudPaths {
 public:
  static void setDocumentsDirectory(const QString& directory);
  static QString documentsDirectory();
  // A name from the service or a synchronised record, made safe to use as one
  // path component on every system (safePathComponent), so the path stays
  // inside its folder.
  static QString singleComponent(const QString& name);
};

}  // namespace sonavi
