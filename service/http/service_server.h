// The HTTP side: one httplib::Server with the API routes, error answers in the contract's JSON
// form, the body-size limits, the fault hook and the /__test routes when enabled.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>

#include "accounts/account_service.h"
#include "dictionary/dictionary.h"
#include "http/fault_injector.h"
#include "http/guarded_server.h"
#include "objects/object_store.h"
#include "points/points_ledger.h"
#include "dictionary/pronunciation.h"
#include "recognition/recognition_service.h"
#include "service_config.h"
#include "recognition/shadowing_check.h"
#include "sync/sync_store.h"

namespace sonavi::service {

struct ServiceParts {
  const ServiceConfig& config;
  AccountService& accounts;
  ObjectStore& objects;
  SyncStore& sync;
  RecognitionService& recognition;
  Dictionary& dictionary;
  Pronunciation& pronunciation;
  PointsLedger& ledger;
  FaultInjector& faults;
  ShadowingCheck& shadowing;
};

class ServiceServer {
 public:
  explicit ServiceServer(ServiceParts parts);

  // Binds the listening socket; returns the port, or -1.
  int bind();
  // Serves until stop(); in-flight requests finish first.
  void run();
  void stop();

 private:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // The largest body a route reads.
  std::size_t _bodyLimit(const std::string& path) const;
  // Throws 403 unless a test route call carries the test token, or without a token set, comes from
  // this machine with a JSON body.
  void _checkTestCall(const httplib::Request& req) const;
  void _route(const std::string& method, const std::string& pattern, Handler handler);
  void _registerAccountRoutes();
  void _registerObjectRoutes();
  void _registerRecognitionRoutes();
  void _registerDictionaryRoutes();
  void _registerSyncRoutes();
  void _registerPointsRoutes();
  void _registerShadowingRoutes();
  void _registerTestRoutes();
  Session _session(const httplib::Request& req);

  ServiceParts _parts;
  GuardedServer _server;
};

}  // namespace sonavi::service
