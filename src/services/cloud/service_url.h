#pragma once

#include <QString>
#include <QStringList>

namespace sonavi {

// The base URL of the learning service, shared by the API client and the
// dictionary client.
class ServiceUrl {
 public:
  // --service-url URL (or --service-url=URL) in the arguments, else
  // SONAVI_SERVICE_URL, else the built-in default.
  static QString fromArguments(const QStringList& arguments);
  static QString get();
  static void set(const QString& url);
};

}  // namespace sonavi
