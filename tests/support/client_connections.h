#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "services/cloud/api_client.h"

namespace sonavi::test {

// Closes the client's idle keep-alive connections. Call it before stopping a
// service the client talked to: the service would otherwise wait for them
// to time out (5 s).
inline void closeClientConnections() {
  ApiClient::instance().resetConnection();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace sonavi::test
