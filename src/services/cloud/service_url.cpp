/*
 * Picks the service URL from the arguments, the environment or the built-in value, and holds the
 * one in use, which stays the built-in one until set is called.
 */
#include "services/cloud/service_url.h"

namespace sonavi {

namespace {
QString& current() {
  static QString url = QStringLiteral(SONAVI_SERVICE_URL);
  return url;
}
}  // namespace

QString ServiceUrl::fromArguments(const QStringList& arguments) {
  const QString flag = QStringLiteral("--service-url");
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    // A flag with no argument after it is passed over, leaving the choice to the environment or
    // the default.
    if (a == flag && i + 1 < arguments.size()) return arguments.at(i + 1);
    if (a.startsWith(flag + QLatin1Char('='))) return a.mid(flag.size() + 1);
  }
  const QString env = qEnvironmentVariable("SONAVI_SERVICE_URL");
  if (!env.isEmpty()) return env;
  return QStringLiteral(SONAVI_SERVICE_URL);
}

QString ServiceUrl::get() { return current(); }

void ServiceUrl::set(const QString& url) { current() = url; }

}  // namespace sonavi
