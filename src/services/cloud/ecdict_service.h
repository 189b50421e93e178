#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ecdict_entry.h"
#include "services/cloud/http_client.h"

namespace sonavi {

// Dictionary lookups and spoken pronunciations. It has an HTTP client of its
// own: no login token, no time-zone header, and a 401 here leaves the login
// alone. Neither call ever fails; every problem gives nothing.
class EcdictService {
 public:
  static EcdictService& instance();

  QCoro::Task<std::optional<EcdictEntry>> queryWord(QString word);
  // The local path of the word's pronunciation, fetched once and kept.
  QCoro::Task<std::optional<QString>> getTtsAudio(QString word);

  static QString pronunciationPath(const QString& word);
  // Tests shorten the time-outs and point the client at their own server.
  HttpClient& http();

 private:
  EcdictService();
  HttpClient _http;
  bool _configured = false;
};

}  // namespace sonavi
